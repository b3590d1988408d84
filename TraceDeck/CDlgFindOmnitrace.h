#pragma once
#include "core/CFindDialogLogic.h"
#include "core/IFindDialogView.h"
#include "ui/CThemedDialog.h"

#include <QFont>

#include <memory>
#include <string>
#include <vector>

class CColorButton;
class CDlgFoundResultList;
class CFindWorkflow;
class CSearchJob;
class CXMLAdapter;
class IFileDialogs;
class IFindFrame;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
struct TraceDeckServices;

// Dialog 316 "Search Dialog": keyword (with its history), "Look in", the four options, Find
// Previous, Find Next (also Enter), Stop and the search's progress. It shows its logic
// (CFindDialogLogic) and forwards to it; it owns the results window (dialog 315). Closing
// hides it.
//
// Threading: the user-interface thread.
class CDlgFindOmnitrace : public CThemedDialog, public IFindDialogView {
public:
    CDlgFindOmnitrace(const TraceDeckServices& services, CXMLAdapter& config, CSearchJob& job, CFindWorkflow& worker,
                      IFindFrame& frame, IFileDialogs& files, QWidget* parent = nullptr);
    ~CDlgFindOmnitrace() override;

    CFindDialogLogic& Logic() { return *m_logic; }
    CDlgFoundResultList& Results() const { return *m_results; }
    // "AllColumns", "CurrentColumn" and the catalogue's columns; the stored entry is selected.
    void SetLookIn(const std::vector<std::string>& columns);
    // The stored "Look in" entry when there is one so far down, else the first; a stored -1
    // selects none.
    void SelectStoredColumn();
    std::string GetSelectedColumnText() const;
    // The columns the results window lists from the next search on, with their widths.
    void SetResultColumns(std::vector<std::string> columns, std::vector<int> widths = {});
    // The log list's font: the results window's list takes it when it shows, and now when shown.
    void SetListFont(const QFont& font);
    // The window's Find command showed the dialog: the keyword box takes the focus with the
    // latest keyword selected.
    void FocusKeyword();

    void OnFindNext();
    void OnFindPrev();
    void OnStop();
    // F4 and F3 of the window.
    void QuickFind(int direction);

    QComboBox& KeywordBox() const { return *m_keyword; }
    QComboBox& ColumnBox() const { return *m_column; }
    QCheckBox& ListAllBox() const { return *m_listAll; }
    QCheckBox& WholeWordBox() const { return *m_wholeWord; }
    QCheckBox& RegexBox() const { return *m_useRegex; }
    CColorButton& NextButton() const { return *m_btnNext; }
    CColorButton& PrevButton() const { return *m_btnPrev; }
    CColorButton& StopButton() const { return *m_btnStop; }

    // IFindDialogView
    bool IsDialogShown() const override;
    void ShowDialog(bool show) override;
    void EnableControls(bool enable) override;
    void SetProgress(uint32_t position, uint32_t range, const std::string& text) override;
    void SetKeywords(const std::vector<std::string>& entries) override;
    void ShowResults() override;
    void ResultsReset() override;
    void ResultAdded(size_t position) override;

protected:
    // Enter on any control of the dialog is Find Next, never a focused button's own click.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Pull();
    // true: the key was Enter, taken as Find Next.
    bool OnEnter(const QKeyEvent& event);

    std::unique_ptr<CFindDialogLogic> m_logic;
    CDlgFoundResultList* m_results;
    std::vector<std::string> m_resultColumns;
    QFont m_listFont;
    bool m_hasListFont = false;
    QComboBox* m_keyword;
    QComboBox* m_column;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QCheckBox* m_useRegex;
    QCheckBox* m_listAll;
    CColorButton* m_btnPrev;
    CColorButton* m_btnNext;
    CColorButton* m_btnStop;
    QProgressBar* m_progress;
    QLabel* m_progressText;
};
