#pragma once
#include "ui/CWindowMessageMap.h"
#include "CFramePoster.h"
#include "CStyleResources.h"
#include "CSystemSession.h"
#include "CVisualStyleTable.h"
#include "IMainFrameMessages.h"
#include "IModuleSite.h"
#include "core/CModuleTable.h"
#include "ui/CMessageBoxNotifier.h"
#include "ui/IMainWindowHost.h"

#include <QFont>
#include <QMainWindow>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CATFilterDlg;
class CCustomizeDlg;
class CDocumentMenuButton;
class CMainToolBars;
class CModuleHost;
class COmnitraceFilterDlg;
class CRedcapATFilterDlg;
struct CAtFilterSite;
class CPredefinedGraphs;
class CSaveWaitDlg;
class CRamDumpDlg;
class CSueDataManager;
class CSuePane;
class INotifier;
class ILoggerControl;
class CXMLAdapter;
class QLabel;
class QMdiArea;
class QTabBar;

// The main window: tabbed documents, the menu bar, the standard and device toolbars and the
// status bar. Created in two phases: Create() builds the window and is handed the configuration
// store and the session (CSystemSession); SetCmdLine hands the switches to the session and posts
// the start-up message, whose handler runs the session's start order with the window's steps at
// their places (the data-source dialog, the online toolbar, the Logger module and the saved
// tabs); closing the window runs the session's shutdown, once, which closes the modules at
// their place in the order. Its message boxes go to the notifier it is handed. The session's posts arrive as typed messages (CFramePoster).
// It hosts the plug-in modules (CModuleHost, on this window as its site) and is their main
// window (IMainWindowHost). Its own window messages arrive typed (IMainFrameMessages).
// Its commands run through one guard (a throwing handler is logged and the command counts as
// unhandled); which of them are enabled, the predefined graphs and the saved tabs' record
// are ZIRKCore's (CMainCommands, CPredefinedGraphs, CSavedTabs). Its MDI sub-windows are the
// child frames of every document, the program's own included.
class CMainFrame : public QMainWindow,
                   public IMainWindowHost,
                   public IModuleSite,
                   public IMainFrameMessages,
                   private CSystemSession::IStartupWindow {
public:
    static constexpr int kPaneCount = 5;
    static constexpr int kDeviceCount = 3;
    static constexpr int kDefaultApplicationLook = 207;
    // The database-state button's images, by their numbers in the standard toolbar.
    static constexpr int kDatabaseUnknownImage = 2;
    static constexpr int kDatabaseMatchedImage = 4;
    static constexpr int kDatabaseUnmatchedImage = 5;

    // A window over the modules of the table: the shipped one unless a test extends it.
    explicit CMainFrame(std::vector<ModuleRow> modules = CModuleTable::Rows());
    ~CMainFrame() override;

    // Window creation; false when a bar could not be made or the configuration cannot be read.
    bool Create();
    void SetLogFolder(const std::string& folder);
    const std::string& LogFolder() const { return m_logFolder; }
    // The Logger the session makes and stops; set before Create (null: none linked).
    void SetLoggerControl(ILoggerControl* logger) { m_logger = logger; }
    // Null until Create has opened the configuration.
    CSystemSession* Session() { return m_session.get(); }
    // Reads the program's switches and posts the start-up message.
    void SetCmdLine(const std::vector<std::string>& args);

    bool IsOnline() const override { return m_online.load(); }
    const std::string& BaseTitle() const { return m_baseTitle; }
    int DeviceStatus(int device) const;

    QAction* Action(int command) const;
    QMdiArea* MdiArea() const { return m_mdiArea; }
    QToolBar* StandardToolBar() const { return m_standardBar; }
    QToolBar* OnlineToolBar() const { return m_onlineBar; }
    QString PaneText(int pane) const;
    int DatabaseImage() const { return m_databaseImage; }
    // The state icon (CDeviceStateImages::State) a device pane shows; -1 for none.
    int DevicePaneIcon(int device) const;
    void SetPaneText(int pane, const QString& text);
    QString PaneToolTip(int pane) const;
    // The save command's dialog: asks for the archive's path (a zip file named after the local
    // time by default) and hands it to the exporter; 1 when a save was queued, 0 when cancelled
    // or refused. announce: other modules hear of the save.
    int SaveLogAs(bool announce);
    // The dialogs of Tools > Log Control (online only), Log > Options and Log > Open Multi-Log
    // files (offline only), modal; each takes what it drives from the session.
    void OnLogControl();
    // Tools > Dump Memory: the heap analysis of a RAM dump.
    void OnDumpMemory();
    // Tools > Exception Info: the decoded exception-information dump (modal).
    void OnExceptionInfo();
    // Tools > RamDump (modal, on the data folder's RamDump/RamDumpData.bin when there is one).
    void OnRamDump();
    // The "RamDump" dialog on a dump that a capture just made, window-modal, not waited for;
    // it deletes itself when closed.
    CRamDumpDlg* OpenRamDump(const std::string& dumpPath);
    void OnOptions();
    void OnOpenMultiLog();
    // The save-wait dialog while one exists.
    CSaveWaitDlg* SaveWaitDialog() const { return m_saveWait.get(); }

    // Sends the command to its handler, as a menu item or a pane's double-click does; false
    // when the window has no such command or its handler failed.
    bool SendCommand(int command);
    // The font of the window's dialogs: the name and size given, or, with an empty name and
    // size 0, those of the configuration.
    void CreateUIFont(const std::string& name = {}, int size = 0);
    const QFont& UIFont() const { return m_uiFont; }
    // Files dropped on the window (the drop handler's work).
    void OnDropFiles(const std::vector<std::string>& files);
    // The record of the open tabs, written on close and read at start-up.
    void SaveTabbedView();
    bool RestoreTabbedView();

    // Tools > Filter By AT (online): the dialog of device 0's chip type, 200 the UE filter,
    // 100 the log filter; any other does nothing.
    void OnFilterByAt();
    // The two dialogs, made on first use and kept while their windows exist.
    void ShowLogFilterDlg();
    void ShowUeFilterDlg();
    CATFilterDlg* LogFilterDlg() const { return m_logFilterDlg.get(); }
    CRedcapATFilterDlg* UeFilterDlg() const { return m_ueFilterDlg.get(); }

    // Show Filter: opens the message filter window for the first trace-protocol slot (slot 0
    // online when there is none; nothing offline), or shows the one that exists again.
    void OnShowFilterWindow();
    COmnitraceFilterDlg* MessageFilterDlg() const { return m_messageFilterDlg.get(); }
    // View > Customize (126): the toolbar customisation dialog, modeless, made once and shown again.
    void OnViewCustomize();
    CCustomizeDlg* CustomizeDlg() const { return m_customizeDlg.get(); }
    // "&Windows..." (131): the windows dialog over the open documents, modal.
    void OnWindowManager();
    CMainToolBars& ToolBars() { return *m_toolBars; }
    CDocumentMenuButton* DocumentMenu() const { return m_documentMenu; }
    // Every command a toolbar button can stand for: the window's own and the modules' menus'.
    std::map<int, QAction*> CommandActions() const;
    // The toolbar area's context menu, "Customize..." at its end.
    QMenu* createPopupMenu() override;

    // "ZIRK - V<product version>".
    static std::string MakeBaseTitle();

    CModuleHost& Modules() { return *m_modules; }
    // Opens a folder in the desktop's file manager; false when there is no launcher (Help >
    // Working Directory then shows the path). The desktop's by default.
    using FolderOpener = std::function<bool(const std::string& folder)>;
    void SetFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }
    // The look read from the style table when the window was created.
    const CVisualStyleTable& VisualStyle() const { return m_visualStyle; }
    // What the structure pane is made over: the program's own structure data manager and the
    // notifier of its boxes. The pane itself is made hidden at start-up, after the Logger.
    void SetStructureSources(CSueDataManager& manager, INotifier& notifier);
    CSuePane* StructurePane() const { return m_structurePane; }

    // The module contract (WM_USER+101 to +105 and the application's templates).
    QObject* MessageTarget() override { return this; }
    QMenu* OnGetMainMenu() override;
    int OnToolBarRequest(QToolBar* toolbar, int request) override;
    int OnActivateTabbedView(QWidget* frame) override;
    int OnRegisterPane(const PANE_INFO& pane) override;
    int OnUnregisterPane(const std::string& name) override;
    void AddDocTemplate(CDocumentTemplate* tpl) override;
    QMdiArea* DocumentArea() override { return m_mdiArea; }
    // The module host's site: this window.
    QMainWindow& Window() override { return *this; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnApplicationLook(int look);
    void CreateMdiArea();
    void CreateStandardToolBar();
    void CreateStatusBar();
    void CreateCustomization();
    bool CreateOnlineToolBar();
    void ConnectCommands();
    void OnCommand(int command, std::function<void()> handler);
    bool RunCommand(int command);
    void UpdateCommandStates();
    bool OnShortcutRelease(QObject* watched, QEvent* event);
    void OnSaveLogCommand();
    void CallLoggerExport(const char* name);
    void OnDeviceConnection();
    void OnThroughputPane();
    void SetTitleText(const QString& title);
    void ShowActiveTabCloseButton();

    LRESULT OnStartup() override;
    LRESULT OnTitleSuffix(const std::string& suffix) override;
    LRESULT OnNewLogLoaded(CMessageRef<CMsgNewLogLoaded> message) override;
    LRESULT OnSyncMainTitle(CMessageRef<CMsgSyncMainTitle> message) override;
    LRESULT OnSyncSaveInfo(CMessageRef<CMsgSyncSaveInfo> message) override;
    LRESULT OnUpdateDeviceIndicator(int device, int status, int protocol) override;
    LRESULT OnLoadingDatabase(int change) override;
    void SetDevicePaneIcon(int pane, int state);
    LRESULT OnDatabaseState(int state) override;
    LRESULT OnAutoSaveState(bool on) override;
    LRESULT OnDatabaseFormat(int device, int chipType) override;
    LRESULT OnThroughput(unsigned bytes) override;
    LRESULT OnDevice2Connected() override;
    LRESULT OnDatabaseChanged(int device) override;
    LRESULT OnDisplayFont(CMessageRef<CMsgSetDispFontSize> message) override;
    CAtFilterSite FilterSite();
    LRESULT OnRamDumpFileReady(CMessageRef<CMsgRamDumpFileReady> message) override;
    LRESULT OnSaveLogFile() override;
    LRESULT OnOpenLogAndSaveCsv(CMessageRef<CMsgOpenLogAndSaveCSV> message) override;
    LRESULT OnNotifyShowSaveWaitDlg(int notice) override;
    LRESULT OnAutoSaveLog(CMessageRef<CMsgAutoSaveLog> message) override;
    LRESULT OnRPCSaveLog(int kind, CMessageRef<CMsgSaveLog> message) override;
    LRESULT SetSaveSizeAndFolder(CMessageRef<CMsgSetSavingSizeAndFolder> message) override;
    // CSystemSession::IStartupWindow: the window's steps of the start order.
    bool AskDataSource() override;
    bool ShowMode(bool online) override;
    void ShowAlias(const std::string& alias) override { OnTitleSuffix(alias); }
    void BeforeStart() override { UpdateCommandStates(); }
    void RunWindowSteps() override;
    LRESULT RunStartup();
    void LoadFrameModules();
    void CreateStructurePane();
    void Shutdown();
    void PostClose();
    void OnAppAbout();
    void OnAddAlias();
    void OnWorkingDirectory();

    static bool OpenWithDesktop(const std::string& folder);

    CWindowMessageMap m_messages;
    INotifier& m_notifier;
    CXMLAdapter* m_config = nullptr; // handed in by Create
    std::unique_ptr<CModuleHost> m_modules;
    FolderOpener m_openFolder = OpenWithDesktop;
    CSuePane* m_structurePane = nullptr;
    CSueDataManager* m_sueManager = nullptr;
    INotifier* m_sueNotifier = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_commands;
    bool m_commandFailed = false;
    std::unique_ptr<CPredefinedGraphs> m_graphs;
    QString m_title;
    QFont m_uiFont;
    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_standardBar = nullptr;
    QToolBar* m_onlineBar = nullptr;
    std::array<QLabel*, kPaneCount> m_panes{};
    std::string m_logFolder;
    std::string m_baseTitle;
    std::atomic<bool> m_online{false};
    ILoggerControl* m_logger = nullptr;
    std::unique_ptr<CSystemSession> m_session;
    std::unique_ptr<CFramePoster> m_poster;
    int m_loadingCount = 0;
    std::array<int, kPaneCount> m_paneIcons{-1, -1, -1, -1, -1};
    int m_databaseImage = kDatabaseUnknownImage;
    bool m_inStartup = false;
    bool m_closeAfterStartup = false;
    std::unique_ptr<CSaveWaitDlg> m_saveWait;
    std::unique_ptr<CATFilterDlg> m_logFilterDlg;
    std::unique_ptr<CRedcapATFilterDlg> m_ueFilterDlg;
    std::unique_ptr<COmnitraceFilterDlg> m_messageFilterDlg;
    CMessageBoxNotifier m_boxes;
    std::unique_ptr<CMainToolBars> m_toolBars;
    bool m_toolBarsRestored = false; // what was stored is written back only once it was read
    std::unique_ptr<CCustomizeDlg> m_customizeDlg;
    CDocumentMenuButton* m_documentMenu = nullptr;
    int m_applicationLook = kDefaultApplicationLook;
    CStyleResources m_styleResources;
    CVisualStyleTable m_visualStyle{m_styleResources};
};
