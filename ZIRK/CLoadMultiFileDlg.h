#pragma once
#include "IMultiFileMergeView.h"

#include "ui/CThemedDialog.h"
#include "ui/CWindowMessageMap.h"

#include <functional>
#include <string>
#include <vector>

class CColorButton;
class CListColor;
class CMultiFileMerge;
class INotifier;
class QCheckBox;
class QLineEdit;
class QToolButton;

// "Load Multi-File": the engineer picks raw dumps or logs, puts them in order and merges them
// into one file (CMultiFileMerge, which owns the list and the merge thread); offline the result
// is opened as a log. While the merge runs the dialog shows the wait cursor and takes no input;
// its end arrives as a window message.
class CLoadMultiFileDlg : public CThemedDialog, public IMultiFileMergeView {
public:
    static constexpr unsigned WM_MULTI_FILE_MERGED = WM_USER + 224;
    // Asks for the files of one Add; an empty list when cancelled.
    using FileChooser = std::function<std::vector<std::string>(QWidget* parent)>;
    // Opens the result as a log (the Logger's OnOpenDragDropFiles).
    using LogOpener = std::function<void(const std::string& path)>;

    // online: the result is made but not opened.
    CLoadMultiFileDlg(CMultiFileMerge& merge, INotifier& notifier, bool online, LogOpener open,
                      QWidget* parent = nullptr);
    ~CLoadMultiFileDlg() override;

    // The file dialog of Add; tests put their own choice in its place.
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    void PostMergeDone(bool merged, const std::string& target, const std::string& error) override;

    CListColor* List() const { return m_list; }
    CColorButton* AddButton() const { return m_add; }
    CColorButton* DeleteButton() const { return m_delete; }
    CColorButton* UpButton() const { return m_up; }
    CColorButton* DownButton() const { return m_down; }
    CColorButton* ClearButton() const { return m_clear; }
    CColorButton* OkButton() const { return m_ok; }
    QCheckBox* SaveAsBox() const { return m_saveAs; }
    QLineEdit* SaveAsEdit() const { return m_path; }
    bool IsMerging() const { return m_merging; }
    // The file handed on by the last OK.
    const std::string& Target() const { return m_target; }

    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void OnAdd();
    void OnMove(bool up);
    void OnDelete();
    void OnClear();
    void OnOK();
    void OnBrowse();
    void OnMerged(bool merged);
    void Refill(int selected);
    int SelectedRow() const;
    void Finish();
    void SetMerging(bool merging);

    CMultiFileMerge& m_merge;
    INotifier& m_notifier;
    bool m_online;
    LogOpener m_open;
    FileChooser m_chooser;
    CWindowMessageMap m_messages;
    std::string m_target;
    bool m_merging = false;
    CListColor* m_list = nullptr;
    CColorButton* m_add = nullptr;
    CColorButton* m_delete = nullptr;
    CColorButton* m_up = nullptr;
    CColorButton* m_down = nullptr;
    CColorButton* m_clear = nullptr;
    CColorButton* m_ok = nullptr;
    QCheckBox* m_saveAs = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_browse = nullptr;
};
