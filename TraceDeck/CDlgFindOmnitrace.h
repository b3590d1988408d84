#pragma once
#include "core/CFindDialogLogic.h"
#include "core/IFindDialogView.h"
#include "ui/CThemedDialog.h"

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
    // The columns the results window lists.
    void SetResultColumns(std::vector<std::string> columns) { m_resultColumns = std::move(columns); }
    void SetListFont(const QFont* font);

    void OnFindNext();
    void OnFindPrev();
    void OnStop();
    // F4 and F3 of the window.
    void QuickFind(int direction);

    QComboBox& KeywordBox() const { return *m_keyword; }
    QComboBox& ColumnBox() const { return *m_column; }
    QCheckBox& ListAllBox() const { return *m_listAll; }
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
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Pull();

    std::unique_ptr<CFindDialogLogic> m_logic;
    CDlgFoundResultList* m_results;
    std::vector<std::string> m_resultColumns;
    const QFont* m_listFont = nullptr;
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
