#pragma once
#include "core/BookmarkRequest.h"
#include "core/CFoundCsvSaver.h"
#include "ui/CThemedDialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CColorButton;
class CFoundResults;
class CFoundResultsModel;
class IFileDialogs;
class INotifier;
class QLabel;
class QTableView;

// Dialog 315 "Find  Results": the hits of a collecting search (CFoundResults) in a list that
// renders only the rows on screen, with their count. A double click goes to a hit through the
// owner's handler; Bookmark One and Bookmark All hand the rows to the owner's bookmark handler;
// Save As writes them as CSV ("Found_<local time>.csv" proposed) on a thread of its own, with a
// wait cursor, the window staying usable. Never smaller than 800 x 500.
//
// Threading: the user-interface thread.
class CDlgFoundResultList : public CThemedDialog {
public:
    static constexpr COLORREF kListBack = 0x1E1E1E;
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 500;

    CDlgFoundResultList(CFoundResults& results, INotifier& notifier, IFileDialogs& files,
                        const WorkerSinkFactory& sinks, QWidget* parent = nullptr);
    ~CDlgFoundResultList() override;

    void SetGotoHandler(std::function<void(uint64_t)> onGoto) { m_onGoto = std::move(onGoto); }
    // false: the store refused.
    void SetBookmarkHandler(std::function<bool(std::vector<BookmarkRequest>)> add)
    {
        m_addBookmarks = std::move(add);
    }
    // The log list's font (null: the default one) for the list and its rows' height.
    void SetListFont(const QFont* font);
    // The widths of the columns, in order, from the next reset of the results on.
    void SetColumnWidths(std::vector<int> widths) { m_widths = std::move(widths); }

    // The results were emptied or took new columns; a row was added at this position (the
    // list announces a burst's rows together).
    void ResultsReset();
    void ResultAdded(size_t position);
    void OnDoubleClick();
    void OnBookmarkOne();
    void OnBookmarkAll();
    void OnSaveAs();
    bool IsSaving() const { return m_saver.IsBusy(); }

    QTableView& List() const { return *m_list; }
    CFoundResultsModel& Model() const { return *m_model; }
    QLabel& CountLabel() const { return *m_count; }
    CColorButton& SaveButton() const { return *m_btnSave; }
    CColorButton& BookmarkAllButton() const { return *m_btnBookmarkAll; }
    CColorButton& BookmarkOneButton() const { return *m_btnBookmarkOne; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitColumns();
    std::vector<size_t> SelectedRows();
    void Bookmark(const std::vector<size_t>& rows);
    void Box(const std::string& text);

    CFoundResults& m_results;
    INotifier& m_notifier;
    IFileDialogs& m_files;
    CFoundCsvSaver m_saver;
    std::vector<int> m_widths;
    std::function<void(uint64_t)> m_onGoto;
    std::function<bool(std::vector<BookmarkRequest>)> m_addBookmarks;
    QTableView* m_list;
    CFoundResultsModel* m_model;
    CColorButton* m_btnBookmarkAll;
    CColorButton* m_btnBookmarkOne;
    CColorButton* m_btnSave;
    QLabel* m_countTitle;
    QLabel* m_count;
};
