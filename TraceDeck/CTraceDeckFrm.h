#pragma once
#include "IOmnitraceListOwner.h"
#include "core/CTraceDeckPaneKeys.h"
#include "core/ITraceDeckView.h"
#include "ui/ColorRef.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

class CDlgConvertLogProgress;
class CAsn1NasPane;
class CDlgFindOmnitrace;
class CDlgProgress;
class CDlgShowBookmark;
class CDlgLogSampleColor;
class CDocument;
class CNvmFilePane;
class CNvmImageBrowser;
class COmnitraceListCtrl;
class CQtFileDialogs;
class CSuePane;
class CTraceDeckController;
class CTraceDeckView;
class QDockWidget;
class QMenu;
class QMdiSubWindow;
class TraceDeckManager;

// One log viewer window (the frame in its main-window tab): status bar, the view's list, the
// three docking panes "ASN1/NAS", "Structure" and "Nvm List", and the controller that decides
// everything (CTraceDeckController); the frame shows what the controller tells it and
// forwards the user's commands.
//
// Start-up runs when the view is placed in the frame (AttachView): columns, list colours,
// the search dialog (hidden) over the controller's search, the controller's start, then the
// panes with their saved state. A pane saved visible or in
// auto-hide mode comes back shown; one in auto-hide mode is docked tabified with the pane
// before it (Qt has no auto-hide panes). The module toolbar is shown while the frame's tab is
// active. Teardown (destruction) saves the panes and the column layout, stops the controller
// and leaves the manager's frame list.
//
// Threading: the user-interface thread.
class CTraceDeckFrm : public QMainWindow, public ITraceDeckView, public IOmnitraceListOwner {
public:
    enum Pane { TextPane = 0, StructurePane = 1, NvmPane = 2 };

    explicit CTraceDeckFrm(TraceDeckManager& manager, QWidget* parent = nullptr);
    ~CTraceDeckFrm() override;

    // The view hands its list and document over: the frame starts up.
    void AttachView(CTraceDeckView& view);

    CTraceDeckController* Controller() const { return m_controller.get(); }
    COmnitraceListCtrl* List() const { return m_list; }
    CDocument* Document() const { return m_doc; }
    QDockWidget* PaneWidget(int pane) const;
    CSuePane* StructPane() const { return m_structPane; }
    // The pane came up in auto-hide mode (docked, tabified with its neighbour).
    bool IsPaneAutoHidden(int pane) const { return m_autoHidden[static_cast<size_t>(pane)]; }
    QString StatusText() const;
    // The frame's tab is the active one (the module toolbar is shown for it).
    bool IsActiveTab() const { return m_active; }

    // A command of the toolbar, the menus or the keys: dialogs and panes here, the rest in
    // the controller. A disabled command does nothing.
    void RunCommand(unsigned command);
    // Context menu 308 "Viewer Context Menu", its entries enabled by the controller's rules.
    QMenu* ContextMenu();
    void UpdateContextMenu();
    // The column menu is about to show: the OwnerName rule, then the shown columns checked.
    void PrepareColumnMenu(QMenu& menu);
    CDlgShowBookmark* BookmarkDialog() const { return m_bookmarkDlg; }
    CDlgLogSampleColor* ColorDialog() const { return m_colorDlg; }
    CDlgProgress* ProgressDialog() const;
    CAsn1NasPane* DecodedTextPane() const { return m_textPane; }
    // Ctrl+G: the go-to dialog, then the controller's Go To.
    void ShowGotoDialog();
    // Ctrl+F: the search dialog, placed over the window's lower right and shown.
    void OnFindMsg();
    CDlgFindOmnitrace* FindDialog() const { return m_findDlg; }
    // With flag set, the column "CurrentColumn" stands for in the search dialog.
    void SetFindColumn(const std::string& column, bool flag);
    // The export's progress window (hidden between exports).
    CDlgConvertLogProgress* ExportProgress() const { return m_exportProgress; }

    // ITraceDeckView
    std::shared_ptr<void> ClearList() override;
    void SetListRedraw(bool on) override;
    void AppendRows(std::vector<ListRow> rows) override;
    void MarkRow(int row) override;
    void SelectRow(int row, int scrollTo) override;
    void ShowLastRow() override;
    int TopVisibleRow() const override;
    int RowsPerPage() const override;
    void HideColumn(const std::string& name) override;
    void SetTitle(const std::string& title) override;
    void SetStatusText(const std::string& text) override;
    void SetBusyCursor(bool busy) override;
    void EnablersChanged() override;
    bool StartPageTimer(int milliseconds) override;
    void KillPageTimer() override;
    void ActivateFrame() override;
    void ApplyDisplayFont(const std::string& faceName, int size) override;
    void ClearStructurePane() override;
    std::string AskExportPath(int kind) override;
    bool AskExportColumns(CTextLogSavedJob& job) override;
    void ShowExportProgress(const std::string& path) override;
    int SelectedRow() const override;
    std::string CellText(int row, const std::string& header) const override;
    int ListColumnCount() const override;
    std::string ListHeaderText(int column) const override;
    std::string ListCellText(int row, int column) const override;
    void SelectCell(int row, int column) override;
    void UnmarkRow(int row) override;
    void ClearMarks() override;
    bool AskBookmarkDescription(std::string& description) override;
    void BookmarkStoreChanged(CBookmarkStore* store) override;
    void ShowProgress(int range) override;
    void SetProgress(int position) override;
    void CloseProgress() override;
    void HideProgress() override;
    bool IsTextPaneVisible() const override;
    bool IsStructPaneVisible() const override;
    void SetDecodedText(const std::string& text) override;
    void OpenStructure(const std::string& name, const uint8_t* data, int length) override;

    // IOmnitraceListOwner
    void OnHeaderChanged(const std::vector<HeaderItem>& header) override;
    void OnCellClicked(const std::string& columnText, int row) override;
    void OnShowMessage(uint64_t messageNo) override;
    void OnContextMenu(const QPoint& globalPos, int row) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadStartModule();
    void CreateFindDialog();
    // The search dialog's "Look in" entries and the results' columns: the shown columns.
    void FillLookIn();
    void CreatePanes();
    void ApplyListFont();
    void OnMDIActivate(bool active);
    void SaveState();
    bool OnKey(int key, Qt::KeyboardModifiers modifiers);
    void ShowBookmarks();
    void ShowTextPane();
    void ShowLogColors();
    void SavePageAsText();
    void OnStructCommand(int command);

    TraceDeckManager& m_manager;
    COmnitraceListCtrl* m_list = nullptr;
    CDocument* m_doc = nullptr;
    std::unique_ptr<CTraceDeckController> m_controller;
    std::unique_ptr<CNvmImageBrowser> m_nvmBrowser;
    std::unique_ptr<CQtFileDialogs> m_fileDialogs;
    CAsn1NasPane* m_textPane = nullptr;
    CSuePane* m_structPane = nullptr;
    CNvmFilePane* m_nvmPane = nullptr;
    CDlgConvertLogProgress* m_exportProgress = nullptr;
    std::array<bool, CTraceDeckPaneKeys::kPaneCount> m_autoHidden{};
    CDlgShowBookmark* m_bookmarkDlg = nullptr;
    CDlgFindOmnitrace* m_findDlg = nullptr;
    CDlgLogSampleColor* m_colorDlg = nullptr;
    QPointer<CDlgProgress> m_progress;
    QMenu* m_contextMenu = nullptr;
    QTimer m_pageTimer;
    QPointer<QMdiSubWindow> m_tab;
    bool m_active = false;
    bool m_started = false;
    bool m_tornDown = false;
};
