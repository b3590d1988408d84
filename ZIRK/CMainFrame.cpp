/*
 * Runs the main window: it builds the menu, toolbars, status panes and tabbed document area and
 * ties them to the process session and the module host. A command goes from its QAction through
 * RunCommand to the handler registered under its id, while notices from elsewhere arrive as
 * messages that event() dispatches. Create() opens the configuration and session, SetCmdLine()
 * then posts the start-up message, and start-up sets the mode and loads modules, tabs and
 * toolbars. Until Create() has succeeded m_session is empty, which is why so many methods test it.
 * Closing stores the layout before Shutdown() stops the session and modules.
 */
#include "CMainFrame.h"

#include "CATFilterDlg.h"
#include "CAboutDlg.h"
#include "CAddAliasDlg.h"
#include "CLoadMultiFileDlg.h"
#include "CLogControlDlg.h"
#include "dump/CDumpMemDlg.h"
#include "dump/CExceptInfoDumpDlg.h"
#include "dump/CRamDumpDlg.h"
#include "CLogControlRun.h"
#include "CMultiFileMerge.h"
#include "COptionsDlg.h"
#include "CBlueThemePalette.h"
#include "CCustomizeDlg.h"
#include "CDocumentMenuButton.h"
#include "CMainToolBars.h"
#include "CWindowsDlg.h"
#include "CDeviceStateImages.h"
#include "CMainCommands.h"
#include "CMainMenu.h"
#include "CMessageFilterEditor.h"
#include "CModuleHost.h"
#include "COmnitraceFilterDlg.h"
#include "COpenConfigDlg.h"
#include "CPredefinedGraphs.h"
#include "CSavedTabs.h"
#include "CSystemSession.h"
#include "CPaneCaptionTracker.h"
#include "CRedcapATFilterDlg.h"
#include "CSaveWaitDlg.h"
#include "CThroughputText.h"
#include "CToolbarImages.h"
#include "CUserSettings.h"
#include "CommandIds.h"
#include "ProductInfo.h"
#include "CSuePane.h"
#include "CSueTreeCtrl.h"

#include "common/CDocumentTemplate.h"
#include "core/CLog.h"
#include "ui/CMessageBoxNotifier.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "database/CBankWrapper.h"
#include "core/ImcMessages.h"
#include "platform/CAppPaths.h"
#include "trace/filter/CFilterMgr.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <ctime>
#include <exception>

namespace {

// Status-bar panes: the indicator each one stands for and the text it starts with.
struct Pane {
    int indicator;
    const char* text;
};
// The position in this table is the pane number used by SetPaneText and the message handlers: 1 is
// throughput, 2 auto-save, and device n sits in pane n + 3, so device 1 is pane 4. Moving a row
// means changing those numbers as well.
constexpr std::array<Pane, CMainFrame::kPaneCount> kPanes = {{
    {0, "Ready"},
    {ID_INDICATOR_THROUGHPUT, "      0.0 kbps"},
    {ID_INDICATOR_AUTOSAVE, "AutoSaving: ON"},
    {ID_INDICATOR_DEVICE0, "Device 0 "},
    {ID_STATE_DEVICE1, "Device 1"},
}};

using LoggerEntry = int (*)();
using CsvEntry = int (*)(const char*, const char*);

} // namespace

// Sets up what has to work before Create(): the title, the stored look number, the message
// bindings and the module host. The widgets and the session are left to Create().
CMainFrame::CMainFrame(std::vector<ModuleRow> modules)
    : m_notifier(CSystemSession::ProcessNotifier()),
      m_modules(std::make_unique<CModuleHost>(*this, std::move(modules)))
{
    m_applicationLook = CUserSettings::Open()->value("ApplicationLook", kDefaultApplicationLook).toInt();
    m_baseTitle = MakeBaseTitle();
    SetTitleText(QString::fromStdString(m_baseTitle));
    setAcceptDrops(true);
    IMainFrameMessages::BindMessages(m_messages, *this);
    IMainWindowHost::BindMessages(m_messages, *this);
    m_modules->SetMissingModuleNotice(
        [this](const std::string& text) { m_notifier.ShowMessage(text, "ZIRK", INotifier::Warning); });
}

CMainFrame::~CMainFrame()
{
    // A window that was never closed shuts down here; the modules end while their main
    // window is still whole (once: a closed window has ended them already).
    if (m_session) {
        Shutdown();
        // The link was given a plain pointer to m_poster, which is destroyed with this window, so
        // the link has to let go of it here.
        m_session->FrameLink().Detach();
    } else {
        m_modules->CloseModule();
    }
    IMainWindowHost::Detach(this);
    // The area is a child widget, and the base class deletes it after the members of this class
    // are gone. A subWindowActivated raised at that point would reach the destroyed m_modules, so
    // the connection is cut first.
    if (m_mdiArea)
        QObject::disconnect(m_mdiArea, nullptr, this, nullptr);
}

std::string CMainFrame::MakeBaseTitle()
{
    return std::string("ZIRK - V") + GetProductVersion();
}

// Builds the window in order of dependence: the palette before the widgets that use its colours,
// the document area before the document menu, and the actions of menu, toolbar and panes before
// they are connected. Returns false when the configuration cannot be opened; the widgets exist
// then, but the session, the poster and the graphs do not.
bool CMainFrame::Create()
{
    OnApplicationLook(m_applicationLook);
    CreateMdiArea();
    m_actions = CMainMenu::Build(menuBar(), m_modules->Table());
    m_modules->SetDefaultMenu(menuBar()->actions());
    CreateStandardToolBar();
    CreateStatusBar();
    CreateCustomization();
    // Has to follow the steps that fill m_actions, because it connects the actions found there at
    // this moment. The device button comes later and connects itself in CreateOnlineToolBar.
    ConnectCommands();
    UpdateCommandStates();
    restoreGeometry(CUserSettings::Open()->value("MainFrame/Geometry").toByteArray());

    try {
        m_config = &CSystemSession::OpenProcessConfig();
    } catch (const std::exception& e) {
        // A read error names the file and says why; anything else gets the file's name.
        const auto* read = dynamic_cast<const CXMLAdapter::ReadError*>(&e);
        const std::string why = read ? read->Reason() : CXMLAdapter::DefaultFileName() + ": " + e.what();
        ZLOG_ERROR("Cannot open the configuration: %s", why.c_str());
        m_notifier.ShowMessage(
            "The configuration file cannot be read:\n" + why + "\n\nRepair or remove it and start ZIRK again.", "ZIRK",
            INotifier::Error);
        return false;
    }
    m_session = CSystemSession::ForProcess(m_logger);
    // SetLogFolder may have been called before there was a session; the folder it kept is handed
    // over now.
    m_session->SetLogFolder(m_logFolder);
    m_poster = std::make_unique<CFramePoster>(this, *m_modules);
    m_session->FrameLink().Attach(m_poster.get());
    // Both dialogs hold a reference to the session's bank through FilterSite(), so the session
    // gets a way to destroy them while that bank still exists.
    m_session->SetFilterDialogsCloser([this] {
        m_logFilterDlg.reset();
        m_ueFilterDlg.reset();
    });
    m_session->AnnounceDevices();
    m_graphs = std::make_unique<CPredefinedGraphs>(m_session->Bridge());
    // Reads m_config, so it cannot run before the configuration is open.
    CreateUIFont();
    // Ctrl+S and Ctrl+O act on their key's release, wherever in the window the focus is.
    qApp->installEventFilter(this);
    IMainWindowHost::Attach(this);
    return true;
}

void CMainFrame::OnApplicationLook(int look)
{
    // The look number is kept and written back; the one theme is always installed.
    m_applicationLook = look;
    // Override cursors are stacked, so this one has to be matched by the restore at the end of the
    // method.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_visualStyle.SelectStyle();
    const int depth = QGuiApplication::primaryScreen()->depth();
    m_visualStyle.OnUpdateSystemColors(depth);
    CBlueThemePalette::Install(m_visualStyle.Style(), m_visualStyle.StyleImagesUsable(depth));
    new CPaneCaptionTracker(*this);
    CUserSettings::Open()->setValue("ApplicationLook", look);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::CreateMdiArea()
{
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setDocumentMode(true);
    m_mdiArea->setTabShape(QTabWidget::Rounded);
    m_mdiArea->setTabsMovable(true);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setBackground(CBlueThemePalette::DocumentArea(m_visualStyle.Style(), m_mdiArea->background()));
    setCentralWidget(m_mdiArea);
    // The tab bar is an internal child of the area and is reached by searching for it. Without
    // this setting the tabs may stretch to fill the row.
    if (QTabBar* tabs = m_mdiArea->findChild<QTabBar*>())
        tabs->setExpanding(false);
    // Qt also emits this signal with a null window when no document is active any more, and that
    // null is passed on to UpdateFrameMenu.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        ShowActiveTabCloseButton();
        m_modules->UpdateFrameMenu(active);
    });
}

// Leaves the close button visible on the current tab and hides it on the others: with three tabs
// and the second one current, index 1 shows its button while 0 and 2 do not. The style decides on
// which side the button sits, so both are tried, and a side without one gives null.
void CMainFrame::ShowActiveTabCloseButton()
{
    QTabBar* tabs = m_mdiArea->findChild<QTabBar*>();
    if (!tabs)
        return;
    for (int i = 0; i < tabs->count(); ++i) {
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (QWidget* button = tabs->tabButton(i, side))
                button->setVisible(i == tabs->currentIndex());
        }
    }
}

void CMainFrame::CreateStandardToolBar()
{
    m_standardBar = new QToolBar(QStringLiteral("Standard"), this);
    m_standardBar->setObjectName(QStringLiteral("StandardToolBar"));
    m_standardBar->setIconSize(QSize(CToolbarImages::kWidth, CToolbarImages::kHeight));
    m_standardBar->setContentsMargins(1, 1, 1, 1);

    // These two commands get their actions here. The open and save actions looked up in the loop
    // below must already exist from the menu build, since operator[] gives a null pointer for an
    // absent id.
    m_actions[ID_DATABASE_STATE] = new QAction(QStringLiteral("Database state"), this);
    m_actions[ID_FILTER_SHOWFILTERWINDOW] = new QAction(QStringLiteral("Show Filter"), this);
    m_actions[ID_DATABASE_STATE]->setData(ID_DATABASE_STATE);
    m_actions[ID_FILTER_SHOWFILTERWINDOW]->setData(ID_FILTER_SHOWFILTERWINDOW);

    struct Button {
        int command;
        CToolbarImages::Image image;
        const char* tip;
        const char* description;
    };
    const Button buttons[] = {
        {ID_FILE_OPENLOGFILE, CToolbarImages::OpenFolder, "Open(CTRL+O)", "Open Log File"},
        {ID_FILE_SAVELOGFILE, CToolbarImages::Archive, "Save(CTRL+S)", "Save Log File"},
        {ID_DATABASE_STATE, CToolbarImages::DatabaseUnknown, "Database state", ""},
        {0, {}, nullptr, nullptr},
        {ID_FILTER_SHOWFILTERWINDOW, CToolbarImages::FilterPlus, "Show Filter", ""},
    };
    for (const Button& b : buttons) {
        // Command 0 marks the separator row, whose other fields are not read.
        if (!b.command) {
            m_standardBar->addSeparator();
            continue;
        }
        QAction* action = m_actions[b.command];
        action->setIcon(CToolbarImages::Icon(b.image));
        action->setToolTip(QString::fromUtf8(b.tip));
        action->setStatusTip(QString::fromUtf8(b.description));
        m_standardBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_standardBar);
}

bool CMainFrame::CreateOnlineToolBar()
{
    m_onlineBar = new QToolBar(QStringLiteral("Device"), this);
    m_onlineBar->setObjectName(QStringLiteral("DeviceToolBar"));
    m_onlineBar->setIconSize(QSize(CToolbarImages::kWidth, CToolbarImages::kHeight));
    m_onlineBar->setContentsMargins(1, 1, 1, 1);
    m_onlineBar->setAllowedAreas(Qt::TopToolBarArea);
    auto* connect = new QAction(CToolbarImages::Icon(CToolbarImages::Plug),
                                QStringLiteral("Device Communication"), this);
    connect->setData(ID_DEVICE_CONNECTION);
    connect->setToolTip(QStringLiteral("Device Communication"));
    m_actions[ID_DEVICE_CONNECTION] = connect;
    // ConnectCommands ran in Create(), before this action existed, so the connection is made here.
    // The handler itself is already registered under the same id.
    QObject::connect(connect, &QAction::triggered, this, [this] { RunCommand(ID_DEVICE_CONNECTION); });
    m_onlineBar->addAction(connect);
    m_toolBars->SetDevice(m_onlineBar);
    // One row: the device toolbar first, then the standard toolbar.
    insertToolBar(m_standardBar, m_onlineBar);
    return true;
}

// The toolbars as the user arranges them, the customisation and windows commands, and the
// document menu at the right of the tab row.
void CMainFrame::CreateCustomization()
{
    m_actions[ID_VIEW_CUSTOMIZE] = new QAction(QStringLiteral("Customize..."), this);
    m_actions[ID_WINDOW_MANAGER] = new QAction(QStringLiteral("&Windows..."), this);
    for (int command : {ID_VIEW_CUSTOMIZE, ID_WINDOW_MANAGER})
        m_actions[command]->setData(command);
    // The callback gathers the commands anew at each call, because modules bring further document
    // menus after this point.
    m_toolBars = std::make_unique<CMainToolBars>(*this, [this] { return CommandActions(); });
    m_toolBars->SetStandard(m_standardBar);
    m_documentMenu = new CDocumentMenuButton(*m_mdiArea, m_actions[ID_WINDOW_MANAGER]);
}

// Joins the window's own actions with those in the shared menus of the document templates. emplace
// keeps an entry that is already there, so the window's action wins over a document's action with
// the same id, and among templates the first one scanned wins.
std::map<int, QAction*> CMainFrame::CommandActions() const
{
    std::map<int, QAction*> actions = m_actions;
    for (const CDocumentTemplate* tpl : m_modules->DocTemplates()) {
        if (!tpl->SharedMenu())
            continue;
        for (const CMainMenu::Category& menu : CMainMenu::Scan(tpl->SharedMenu()->actions())) {
            for (QAction* action : menu.commands)
                actions.emplace(CMainMenu::CommandOf(action), action);
        }
    }
    return actions;
}

// Qt asks for this menu when a toolbar or dock area is right-clicked. The base returns null when
// it has no toolbar or pane to list; the new menu then still offers Customize.
QMenu* CMainFrame::createPopupMenu()
{
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(Action(ID_VIEW_CUSTOMIZE));
    return menu;
}

void CMainFrame::OnViewCustomize()
{
    // The dialog is built at the first request and then kept, so later requests bring the same one
    // to the front. It reads the menu bar through a callback and so sees the menus as they are
    // when it asks.
    if (!m_customizeDlg) {
        m_customizeDlg = std::make_unique<CCustomizeDlg>(
            *m_toolBars, [this] { return CMainMenu::Scan(menuBar()->actions()); }, m_boxes, this);
    }
    m_customizeDlg->show();
    m_customizeDlg->raise();
    m_customizeDlg->activateWindow();
}

void CMainFrame::OnWindowManager()
{
    CWindowsDlg dialog(*m_mdiArea, this);
    dialog.exec();
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    for (int i = 0; i < kPaneCount; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kPanes[i].text), bar);
        label->setObjectName(QStringLiteral("Pane%1").arg(kPanes[i].indicator));
        // Pane 0 takes the free width on the left, where a temporary status message may cover it.
        // The others are permanent widgets at the right and stay visible.
        if (i == 0) {
            bar->addWidget(label, 1);
        } else {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // This is a lower limit taken from the starting text plus 8 pixels, so a shorter text
            // later does not shrink the pane.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 8);
            bar->addPermanentWidget(label);
        }
        m_panes[i] = label;
        // The pane's identifier is a command too: a double-click sends it (pane 0 has none).
        const int command = kPanes[i].indicator;
        if (command != 0) {
            // A pane whose id has no action yet gets one here, so ConnectCommands and
            // UpdateCommandStates treat it like a menu command.
            if (!Action(command)) {
                m_actions[command] = new QAction(label->text().trimmed(), this);
                m_actions[command]->setData(command);
            }
            label->installEventFilter(this);
        }
    }
}

// Installed on the application as well as on the pane labels, so it also sees events meant for
// other windows and widgets and has to compare the watched object. A double-click on a command
// pane is consumed; key releases travel on even after they have started a command.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        OnShortcutRelease(watched, event);
        return false; // the key goes on as usual
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 1; i < kPaneCount; ++i) {
            if (watched == m_panes[i]) {
                SendCommand(kPanes[i].indicator);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Emits the signal itself because trigger() does nothing on a disabled action. RunCommand runs
// inside the emit and reports an exception through m_commandFailed, so the flag is cleared before
// and read straight after. False means an unknown id or a handler that threw; an action without a
// registered handler still gives true.
bool CMainFrame::SendCommand(int command)
{
    QAction* action = Action(command);
    if (!action)
        return false;
    // A sent command reaches its handler whatever the state its menu item or button shows.
    m_commandFailed = false;
    emit action->triggered(action->isChecked());
    return !m_commandFailed;
}

// Looks the handler up by id and runs it through the module host. Exceptions stop here, because
// they must not pass through Qt's signal delivery and event loop.
bool CMainFrame::RunCommand(int command)
{
    const auto it = m_commands.find(command);
    if (it == m_commands.end())
        return false;
    // A failing command is logged and left unhandled; the window carries on.
    try {
        m_modules->RunUserRequest(it->second);
        return true;
    } catch (const std::exception& e) {
        ZLOG_AS(LL_ERROR, "CMainFrame::OnCmdMsg", "%s", e.what());
    } catch (...) {
    }
    // Both catch blocks lead here. A std::exception therefore leaves two entries, its own text and
    // then the command id, while another kind of exception leaves just this one.
    ZLOG_AS(LL_ERROR, "CMainFrame::OnCmdMsg", "Exception OnCmdMsg(ID=%u, Code=%d, pExtra=%u, Target=%u)",
            static_cast<unsigned>(command), 0, 0u, 0u);
    m_commandFailed = true;
    return false;
}

void CMainFrame::OnCommand(int command, std::function<void()> handler)
{
    // Registering an id again replaces its handler, so in ConnectCommands the later registration
    // wins.
    m_commands[command] = std::move(handler);
}

bool CMainFrame::OnShortcutRelease(QObject* watched, QEvent* event)
{
    const auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers are those at the moment the letter is released: letting go of Ctrl before S
    // does nothing. Auto-repeat also produces release events while the key is held, and these are
    // skipped.
    if (key->isAutoRepeat() || !(key->modifiers() & Qt::ControlModifier))
        return false;
    // The event climbs from the focus widget to its parents: act on its first delivery only.
    auto* widget = qobject_cast<QWidget*>(watched);
    // The expected receiver is the focus widget when it lies in this window, and otherwise the
    // window itself. Widgets of a separate dialog have another window() and are turned away, so
    // Ctrl+S there does not save the log.
    QWidget* focus = QApplication::focusWidget();
    if (!widget || widget->window() != this || widget != (focus && focus->window() == this ? focus : this))
        return false;
    if (key->key() == Qt::Key_S)
        return SendCommand(ID_FILE_SAVELOGFILE);
    if (key->key() == Qt::Key_O)
        return SendCommand(ID_FILE_OPENLOGFILE);
    return false;
}

QString CMainFrame::PaneText(int pane) const
{
    return pane >= 0 && pane < kPaneCount ? m_panes[pane]->text() : QString();
}

QString CMainFrame::PaneToolTip(int pane) const
{
    // A pane number outside the table gives an empty text instead of reaching past the array.
    return pane >= 0 && pane < kPaneCount ? m_panes[pane]->toolTip() : QString();
}

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < kPaneCount)
        m_panes[pane]->setText(text);
}

QAction* CMainFrame::Action(int command) const
{
    // Uses find and not operator[], so asking for an unknown id does not leave a null action in
    // the map that other methods walk through.
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

int CMainFrame::DeviceStatus(int device) const
{
    // Without a session the answer is -1, the value that OnUpdateDeviceIndicator shows as
    // disabled.
    return m_session ? m_session->DeviceStatus(device) : -1;
}

void CMainFrame::SetLogFolder(const std::string& folder)
{
    m_logFolder = folder;
    if (m_session)
        m_session->SetLogFolder(folder);
}

// One handler per command; which of them are enabled is CMainCommands' table.
void CMainFrame::ConnectCommands()
{
    // Goes through closeEvent, so leaving by the menu stores the same settings as closing the
    // window.
    OnCommand(ID_APP_EXIT, [this] { close(); });
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_HELP_ADDALIAS, [this] { OnAddAlias(); });
    OnCommand(ID_HELP_WORKINGDIRECTORY, [this] { OnWorkingDirectory(); });
    OnCommand(ID_FILE_OPENLOGFILE, [this] { m_modules->OnImportLog(); });
    OnCommand(ID_FILE_SAVELOGFILE, [this] { OnSaveLogCommand(); });
    OnCommand(ID_TOOLS_SDLOG, [this] { CallLoggerExport("OpenSDLog"); });
    OnCommand(ID_DATABASE_STATE, [this] { CallLoggerExport("GetActiveDlg"); });
    // Modules with a view command get a handler that loads them by name. The name is copied into
    // the handler, which therefore does not depend on the table row staying in place.
    for (const ModuleRow& module : m_modules->Table()) {
        if (module.viewCommand)
            OnCommand(module.viewCommand, [this, name = std::string(module.name)] { m_modules->LoadingModuleByName(name); });
    }
    OnCommand(ID_TOOLS_FILTERBYAT, [this] { OnFilterByAt(); });
    OnCommand(ID_FILTER_SHOWFILTERWINDOW, [this] { OnShowFilterWindow(); });
    OnCommand(ID_TOOLS_LOGCONTROL, [this] { OnLogControl(); });
    OnCommand(ID_TOOLS_DUMPMEMORY, [this] { OnDumpMemory(); });
    OnCommand(ID_TOOLS_EXCEPTIONINFO, [this] { OnExceptionInfo(); });
    OnCommand(ID_TOOLS_RAMDUMP, [this] { OnRamDump(); });
    OnCommand(ID_OPTIONS, [this] { OnOptions(); });
    OnCommand(ID_FILE_OPENMULTILOG, [this] { OnOpenMultiLog(); });
    OnCommand(ID_DEVICE_CONNECTION, [this] { OnDeviceConnection(); });
    OnCommand(ID_INDICATOR_THROUGHPUT, [this] { OnThroughputPane(); });
    OnCommand(ID_VIEW_CUSTOMIZE, [this] { OnViewCustomize(); });
    OnCommand(ID_WINDOW_MANAGER, [this] { OnWindowManager(); });
    // m_graphs is created later in Create(), once the session exists, so the test belongs inside
    // the handler and not around its registration.
    for (int command : CPredefinedGraphs::MenuCommands()) {
        OnCommand(command, [this, command] {
            if (m_graphs)
                m_graphs->Open(*CPredefinedGraphs::ForCommand(command), *m_modules);
        });
    }
    // The action is tied to its id and not to the handler. RunCommand looks the handler up when
    // the action fires, so one registered or replaced later still takes effect.
    for (auto& [command, action] : m_actions)
        connect(action, &QAction::triggered, this, [this, id = command] { RunCommand(id); });
}

void CMainFrame::UpdateCommandStates()
{
    // The table gives the ids enabled for the present mode and modules; an action whose id is not
    // among them is disabled. This governs menu items and buttons, while SendCommand passes over
    // it.
    const std::set<int> enabled = CMainCommands::Enabled(IsOnline(), m_modules->Table());
    for (auto& [command, action] : m_actions)
        action->setEnabled(enabled.contains(command));
}

void CMainFrame::OnSaveLogCommand()
{
    if (m_session && m_session->IsDumping()) {
        m_notifier.ShowMessage("Ramdump in process, retry it later please.", "ZIRK", INotifier::Warning);
        return;
    }
    // Posted and not called, so the command has finished by the time OnSaveLogFile opens its file
    // dialog.
    IMainFrameMessages::PostSaveLogFile(this);
}

LRESULT CMainFrame::OnSaveLogFile()
{
    SaveLogAs(IsOnline());
    return 0;
}

// Calls a function that the Logger module exports under this name, and does nothing when the
// lookup gives null. The cast is unchecked by the compiler: a name passed here must belong to a
// function that takes no arguments and returns int.
void CMainFrame::CallLoggerExport(const char* name)
{
    if (auto entry = reinterpret_cast<LoggerEntry>(m_modules->ModuleExport("Logger", name)))
        entry();
}

void CMainFrame::OnDeviceConnection()
{
    if (!m_session || !m_session->ActiveDevDlg()) {
        m_notifier.ShowMessage("Communications.dll is missing", "ZIRK", INotifier::Error);
        return;
    }
    ZLOG_AS(LL_INFO, "CMainFrame::OnDeviceConnection", "Open connectdevice dialog");
}

void CMainFrame::OnThroughputPane()
{
    if (IsOnline() && m_graphs)
        m_graphs->OpenPredefinedGraph("DATA_THROUGHPUT", CPredefinedGraphs::kOneByOne, *m_modules);
}

// Needs m_config from Create(). The font is assigned into the member m_uiFont because the message
// filter dialog was given the address of that object.
void CMainFrame::CreateUIFont(const std::string& name, int size)
{
    const CMainCommands::UiFont font = CMainCommands::MakeUiFont(*m_config, name, size);
    // A family this system lacks falls back to Qt's choice (DejaVu Sans here).
    m_uiFont = QFont(QString::fromStdString(font.name));
    // Qt accepts a pixel size above 0 only; otherwise the font keeps its default size.
    if (font.size > 0)
        m_uiFont.setPixelSize(font.size);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt would not deliver the drop that follows.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    // A URL that is not a local file gives an empty string, yet still adds an entry, so it counts
    // when DroppedFile judges how many files were dropped.
    for (const QUrl& url : event->mimeData()->urls())
        files.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    OnDropFiles(files);
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& files)
{
    activateWindow();
    // Whether the drop may be opened depends on the files and on the mode. A result other than
    // TooMany or Open ends here without a notice.
    const CMainCommands::DropResult drop = CMainCommands::DroppedFile(files, IsOnline());
    if (drop.what == CMainCommands::Drop::TooMany) {
        m_notifier.ShowMessage("Do not drag and drop multiple files, only one at a time.", "ZIRK",
                                       INotifier::Warning);
    } else if (drop.what == CMainCommands::Drop::Open) {
        m_modules->OnOpenDragDropFiles(drop.path);
    }
}

LRESULT CMainFrame::OnRamDumpFileReady(CMessageRef<CMsgRamDumpFileReady> message)
{
    if (!message)
        return 0;
    // The next save takes the dump along; the dump dialog comes with the dump tools.
    if (m_session && m_session->AutoSave())
        m_session->AutoSave()->AddExtraFile(message->m_path);
    ZLOG_AS(LL_NOTICE, "CMainFrame::OnRamDumpFileReady", "RAM dump file ready: %s", message->m_path.c_str());
    // OpenRamDump does not wait for its dialog to close, so this handler returns while the dialog
    // is still up.
    OpenRamDump(message->m_path);
    return 0;
}

LRESULT CMainFrame::OnOpenLogAndSaveCsv(CMessageRef<CMsgOpenLogAndSaveCSV> message)
{
    constexpr const char* kFunction = "CMainFrame::OnNotifyRecvOpenLogAndSaveCsv";
    if (!message)
        return 0;
    // The conversion runs offline and with the Logger loaded. If either condition fails, the same
    // notice is logged and the request is dropped.
    if (IsOnline() || !m_modules->IsModuleLoaded("Logger")) {
        ZLOG_AS(LL_NOTICE, kFunction, "not run open load save csv file.");
        return 0;
    }
    if (auto entry = reinterpret_cast<CsvEntry>(m_modules->ModuleExport("Logger", "OnOpenLogAndSaveCsv"))) {
        entry(message->m_logFile.c_str(), message->m_csvFile.c_str());
        ZLOG_AS(LL_NOTICE, kFunction, "Open log %s, save csv as %s", message->m_logFile.c_str(),
                message->m_csvFile.c_str());
    }
    return 0;
}

void CMainFrame::SaveTabbedView()
{
    if (!m_session)
        return; // no configuration store
    // With no document open the method ends below and leaves the stored tabs as they were.
    const QList<QMdiSubWindow*> frames = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (frames.isEmpty())
        return;
    // One tab group: the area's tab order is its creation order, which moving a tab updates.
    std::vector<std::string> tabs;
    for (const QMdiSubWindow* frame : frames)
        tabs.push_back(m_modules->ModuleOfFrame(frame));
    // The store takes a list of tab groups; the outer braces wrap the one group there is.
    CSavedTabs::Save(m_session->Config(), {tabs});
}

bool CMainFrame::RestoreTabbedView()
{
    if (!m_session)
        return false;
    CSavedTabs::Restore(m_session->Config(), *m_modules, m_session->Bridge());
    return true;
}

void CMainFrame::SetTitleText(const QString& title)
{
    // Has to be set before the window title: the title change raises an event, and event() would
    // put the old title back if m_title still held it.
    m_title = title;
    setWindowTitle(title);
}

void CMainFrame::SetCmdLine(const std::vector<std::string>& args)
{
    // The session gets the arguments before the start-up message is posted, so start-up finds them
    // applied. Without a session the message is still posted, and RunStartup answers it with -1.
    if (m_session)
        m_session->ApplyCommandLine(args);
    IMainFrameMessages::PostStartup(this);
}

bool CMainFrame::event(QEvent* event)
{
    if (m_messages.Dispatch(event))
        return true;
    // The base class handles the event first. Putting the title back below raises one more title
    // event, which changes nothing because the two titles are equal by then.
    const bool handled = QMainWindow::event(event);
    // Documents never change the window's title.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != m_title)
        setWindowTitle(m_title);
    return handled;
}

// Queued, so the method that asks for the close returns before closeEvent takes the session and
// modules down.
void CMainFrame::PostClose()
{
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

LRESULT CMainFrame::OnStartup()
{
    // A close asked for while start-up runs (a signal while a box is up) waits for its end.
    m_inStartup = true;
    const LRESULT result = RunStartup();
    // Cleared before a queued close is handled. While the flag is set closeEvent refuses to close,
    // so a close handled too early would only be noted again.
    m_inStartup = false;
    if (m_closeAfterStartup)
        PostClose();
    return result;
}

LRESULT CMainFrame::RunStartup()
{
    if (!m_session)
        return -1;
    setUpdatesEnabled(false);
    // Updates are switched back on by the destructor, so the window paints again whichever return
    // is taken or if an exception leaves the method.
    struct Unlock {
        QWidget* w;
        ~Unlock() { w->setUpdatesEnabled(true); }
    } unlock{this};

    // Cancelled and refused count as handled: they return 0 and queue the close. Failed returns
    // -1, as a window without a session does, and queues no close here.
    switch (m_session->RunStartup(*this)) {
    case CSystemSession::Startup::done:
        return 0;
    case CSystemSession::Startup::cancelled:
        PostClose();
        return 0;
    case CSystemSession::Startup::refused:
        m_notifier.ShowMessage(CSystemSession::kAnotherOnlineInstance, "ZIRK", INotifier::Warning);
        PostClose();
        return 0;
    case CSystemSession::Startup::failed:
        break;
    }
    return -1;
}

bool CMainFrame::AskDataSource()
{
    COpenConfigDlg dialog(this);
    return dialog.exec() == QDialog::Accepted;
}

// Records the mode and shapes the window for it. Offline the throughput pane is emptied and stays
// so, since OnThroughput writes nothing then; online the device toolbar is added.
bool CMainFrame::ShowMode(bool online)
{
    m_online = online;
    if (!online) {
        SetPaneText(1, QString());
        return true;
    }
    return CreateOnlineToolBar();
}

void CMainFrame::RunWindowSteps()
{
    // The modules come first because the saved tabs are opened again through the module host.
    LoadFrameModules();
    RestoreTabbedView();
    // The modules' menus are there now: their commands on stored toolbars are known.
    m_toolBars->Restore(*CUserSettings::Open());
    // Tells closeEvent that the toolbars now show the user's arrangement. A window closed before
    // this point must not overwrite the stored one with the defaults.
    m_toolBarsRestored = true;
}

void CMainFrame::LoadFrameModules()
{
    // Without the device link neither the Logger nor the structure pane is loaded; the user gets
    // the message and start-up goes on. The session is used untested here, so this belongs to
    // start-up, where RunStartup has checked it.
    if (m_session->DeviceLinkMissing()) {
        m_notifier.ShowMessage("Communications.dll is missing", "ZIRK", INotifier::Error);
        return;
    }
    m_modules->LoadingModuleByName("Logger");
    CreateStructurePane();
}

// Keeps the addresses of both objects, so they have to outlive their use by the window. Has to be
// called before start-up loads the modules, because CreateStructurePane does nothing while either
// is missing.
void CMainFrame::SetStructureSources(CSueDataManager& manager, INotifier& notifier)
{
    m_sueManager = &manager;
    m_sueNotifier = &notifier;
}

// Hidden and docked on the right; it shows hexadecimal values in the window's font.
void CMainFrame::CreateStructurePane()
{
    if (m_structurePane || !m_sueManager || !m_sueNotifier)
        return;
    m_structurePane = new CSuePane(*m_sueManager, *m_sueNotifier, this);
    m_structurePane->setWindowTitle(QStringLiteral("ZIRK"));
    m_structurePane->setObjectName(QStringLiteral("Pane439"));
    m_structurePane->SetHexDisplay(true);
    // The font goes in first because the row height is then worked out from it.
    m_structurePane->Tree().setFont(font());
    m_structurePane->Tree().ApplyFontRowHeight();
    addDockWidget(Qt::RightDockWidgetArea, m_structurePane);
    m_structurePane->hide();
}

// Stops the session and gives it two callbacks, one that ends the modules and one that announces
// the automatic save. A closed window comes here from closeEvent and again from the destructor, so
// Stop has to accept being repeated.
void CMainFrame::Shutdown()
{
    if (m_session)
        m_session->Stop([this] { m_modules->CloseModule(); },
                        [this] {
                            SetPaneText(2, QStringLiteral("AutoSaving..."));
                            // Paints at once. An ordinary update would wait for the event loop,
                            // which is not reached again while Stop is at work.
                            m_panes[2]->repaint();
                        });
}

LRESULT CMainFrame::OnNewLogLoaded(CMessageRef<CMsgNewLogLoaded> message)
{
    if (!message)
        return 0;
    const std::string name = FileUtils::GetNameInPath(message->m_logFile);
    SetTitleText(m_title + QStringLiteral(" - ") + QString::fromStdString(name));
    return 0;
}

LRESULT CMainFrame::OnSyncMainTitle(CMessageRef<CMsgSyncMainTitle> message)
{
    // The text stands before the base title here, while OnTitleSuffix puts its text behind it.
    // Both begin again from m_baseTitle, so what earlier messages added disappears.
    if (message)
        SetTitleText(QString::fromStdString(message->m_text + " - " + m_baseTitle));
    return 0;
}

LRESULT CMainFrame::OnUpdateDeviceIndicator(int device, int status, int /*protocol*/)
{
    constexpr const char* kFunction = "CMainFrame::OnUpdateDeviceIndicator";
    // Device 0 belongs to pane 3, device 1 to pane 4. A number whose pane would lie outside the
    // table is logged and answered with 0; otherwise the result is 1, also offline, where the pane
    // is left alone.
    if (device < 0 || device + 3 >= kPaneCount) {
        ZLOG_AS(LL_WARNING, kFunction, "Invalid Deivce Number: %d", device);
        return 0;
    }
    if (IsOnline()) {
        // 1 shows connected, -1 disabled, and both 0 and 2 disconnected. Other values leave the
        // icon and the tool tip unchanged.
        if (status == 1) {
            SetDevicePaneIcon(device + 3, CDeviceStateImages::Connected);
            ZLOG_AS(LL_INFO, kFunction, "Device %d Status Changed to CONNECTED", device);
        } else if (status == -1) {
            SetDevicePaneIcon(device + 3, CDeviceStateImages::Disabled);
            ZLOG_AS(LL_INFO, kFunction, "Device %d Status Changed to DISABLED", device);
        } else if (status == 0 || status == 2) {
            SetDevicePaneIcon(device + 3, CDeviceStateImages::Disconnected);
            ZLOG_AS(LL_INFO, kFunction, "Device %d Status Changed to DISCONNECTED", device);
        }
        // Why a device that should be there is not: its port, as the session found it.
        if (status >= -1 && status <= 2)
            m_panes[device + 3]->setToolTip(m_session ? QString::fromStdString(m_session->PortProblem(device)) : QString());
    }
    return 1;
}

// The first call for a pane creates its icon label and makes room for it; later calls find it by
// its object name and change the picture. The pane number is not checked here, so the caller has
// to keep it in range.
void CMainFrame::SetDevicePaneIcon(int pane, int state)
{
    QLabel* label = m_panes[pane];
    auto* icon = label->findChild<QLabel*>(QStringLiteral("StateIcon"));
    if (!icon) {
        // The icon sits left of the pane's text, as a status pane's icon does.
        icon = new QLabel(label);
        icon->setObjectName(QStringLiteral("StateIcon"));
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(2, 0, 0, 0);
        row->addWidget(icon, 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addStretch();
        // The label draws its own text under the layout, so the text is moved right by the icon
        // size plus 4 pixels, and the minimum width grows by the same amount.
        label->setIndent(CDeviceStateImages::kSize + 4);
        label->setMinimumWidth(label->minimumWidth() + CDeviceStateImages::kSize + 4);
    }
    icon->setPixmap(CDeviceStateImages::Pixmap(static_cast<CDeviceStateImages::State>(state)));
    m_paneIcons[static_cast<size_t>(pane)] = state;
}

int CMainFrame::DevicePaneIcon(int device) const
{
    // A device without a pane gives -1.
    return device >= 0 && device + 3 < kPaneCount ? m_paneIcons[static_cast<size_t>(device + 3)] : -1;
}

LRESULT CMainFrame::OnLoadingDatabase(int change)
{
    static const QString loading = QStringLiteral("Loading database...");
    // Counts overlapping loads. Two of them give +1, +1, -1, -1: the count goes 1, 2, 1, 0, the
    // text appears at the first step and stays until the last one brings back "Ready".
    m_loadingCount += change;
    if (m_loadingCount == 1)
        SetPaneText(0, loading);
    else if (m_loadingCount < 1 && PaneText(0) == loading) // a status tip shown meanwhile stays
        SetPaneText(0, QStringLiteral("Ready"));
    return 0;
}

LRESULT CMainFrame::OnDatabaseState(int state)
{
    // State 0 is matched and 1 unmatched; another value falls back to unknown.
    int image = kDatabaseUnknownImage;
    CToolbarImages::Image icon = CToolbarImages::DatabaseUnknown;
    if (state == 0) {
        image = kDatabaseMatchedImage;
        icon = CToolbarImages::DatabaseMatched;
    } else if (state == 1) {
        image = kDatabaseUnmatchedImage;
        icon = CToolbarImages::DatabaseUnmatched;
    }
    // A repeated state stops here, so the warning below appears when the state changes to
    // unmatched and not again with each message that confirms it.
    if (image == m_databaseImage)
        return 0;
    m_databaseImage = image;
    Action(ID_DATABASE_STATE)->setIcon(CToolbarImages::Icon(icon));
    if (image == kDatabaseUnmatchedImage && IsOnline())
        m_notifier.ShowMessage("Database is unmatched, please select corrected database file and update it.",
                                       "ZIRK", INotifier::Warning);
    return 0;
}

LRESULT CMainFrame::OnDatabaseFormat(int device, int chipType)
{
    if (m_session)
        m_session->SetDbNewFormat(device, chipType);
    return 0;
}

LRESULT CMainFrame::OnAutoSaveState(bool on)
{
    SetPaneText(2, IsOnline() ? QString::fromLatin1(on ? "AutoSave: ON" : "AutoSave: OFF") : QString());
    return 0;
}

LRESULT CMainFrame::OnNotifyShowSaveWaitDlg(int notice)
{
    try {
        // Notice 1 shows the waiting window, creating it if needed, and restarts it if it is
        // already up. Notice 2 stops its timer and destroys it, and does nothing when there is
        // none.
        if (notice == 1) {
            if (!m_saveWait)
                m_saveWait = std::make_unique<CSaveWaitDlg>(this);
            m_saveWait->show();
            m_saveWait->Restart();
        } else if (notice == 2 && m_saveWait) {
            m_saveWait->StopTimer();
            m_saveWait->hide();
            m_saveWait.reset();
        }
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, "CMainFrame::OnNotifyShowSaveWaitDlg", "Save wait log error:%d (%s)", errno, e.what());
    }
    return 0;
}

LRESULT CMainFrame::OnAutoSaveLog(CMessageRef<CMsgAutoSaveLog> message)
{
    if (!message || !m_session || !m_session->AutoSave())
        return 0;
    // The state sent to the status pane is the one the auto-saver reports back, which need not be
    // the one the message asked for.
    const bool on = m_session->AutoSave()->OnAutoSaveLog(message->m_enable, message->m_size, message->m_folder);
    IMainFrameMessages::PostAutoSaveState(this, on);
    return 0;
}

LRESULT CMainFrame::OnRPCSaveLog(int kind, CMessageRef<CMsgSaveLog> message)
{
    // A missing message does not cancel the save; it goes ahead with an empty path.
    if (m_session && m_session->AutoSave())
        m_session->AutoSave()->RemoteSave(kind, message ? message->m_path : std::string());
    return 0;
}

LRESULT CMainFrame::SetSaveSizeAndFolder(CMessageRef<CMsgSetSavingSizeAndFolder> message)
{
    if (message && m_session && m_session->AutoSave())
        m_session->AutoSave()->SetSaveSizeAndFolder(message->m_fileSize, message->m_folder);
    return 0;
}

// Suggests a name made from the current time and returns what SaveAs returns. Without an
// auto-saver, or when the user cancels the file dialog, the result is 0.
int CMainFrame::SaveLogAs(bool announce)
{
    if (!m_session || !m_session->AutoSave())
        return 0;
    const QString name = QString::fromStdString(CExporter::DefaultFileName(std::time(nullptr)));
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), name, QStringLiteral("Zip Files (*.zip)"));
    if (path.isEmpty())
        return 0;
    return m_session->AutoSave()->SaveAs(path.toStdString(), announce);
}

LRESULT CMainFrame::OnThroughput(unsigned bytes)
{
    if (!IsOnline())
        return -1;
    SetPaneText(1, QString::fromStdString(CThroughputText::Text(bytes)));
    // The colour number is written as six hexadecimal digits with leading zeros, as the style
    // sheet needs: 255 becomes #0000ff.
    m_panes[1]->setStyleSheet(QStringLiteral("color: #%1;").arg(CThroughputText::Colour(bytes), 6, 16, QLatin1Char('0')));
    return 0;
}

// Drops the session's ASN.1 data, unless a CallflowDesk view is open. In that case the data stays
// until a later message finds the view closed.
LRESULT CMainFrame::OnSyncSaveInfo(CMessageRef<CMsgSyncSaveInfo>)
{
    // The signalling view still shows the stored payloads.
    if (m_modules->HasOpenView("CallflowDesk"))
        return 0;
    if (m_session)
        m_session->ClearAsn1Data();
    return 0;
}

LRESULT CMainFrame::OnTitleSuffix(const std::string& suffix)
{
    std::string title = m_baseTitle;
    if (!suffix.empty())
        title += " - " + suffix;
    SetTitleText(QString::fromStdString(title));
    return 0;
}

void CMainFrame::OnAppAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnAddAlias()
{
    CAddAliasDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnLogControl()
{
    std::unique_ptr<CLogControlRun> run = m_session && IsOnline() ? m_session->NewLogControlRun() : nullptr;
    if (!run)
        return;
    CMessageBoxNotifier notifier;
    // The run is declared before the dialog and so is destroyed after it. That order matters,
    // because the dialog's destructor still calls Close on the run.
    CLogControlDlg dialog(*run, notifier, this);
    dialog.exec();
}

void CMainFrame::OnDumpMemory()
{
    CMessageBoxNotifier notifier;
    CDumpMemDlg dialog(CMainCommands::MakeUiFont(CXMLAdapter::Instance()).size, notifier, this);
    dialog.exec();
}

void CMainFrame::OnExceptionInfo()
{
    CMessageBoxNotifier notifier;
    // The lambda looks the bank up when the dialog asks for the names, so a bank that is not there
    // gives false and not a null access.
    CExceptInfoDumpDlg dialog(CMainCommands::MakeUiFont(CXMLAdapter::Instance()).size, notifier,
                              [](CExceptInfoDecoder::Enums& members) {
                                  const CBankWrapper* bank = CBankWrapper::Instance(0);
                                  return bank && bank->GetEnumByName(CExceptInfoDecoder::kEnumName, members);
                              },
                              this);
    dialog.exec();
}

namespace {

CT32ScriptWriter::Folders T32Folders()
{
    // The values are filled in by position, so their order has to follow the members of Folders.
    return {CAppPaths::ProgramDir(), CAppPaths::DataDir(), CAppPaths::SearchDirs()};
}

} // namespace

void CMainFrame::OnRamDump()
{
    CMessageBoxNotifier notifier;
    const CT32ScriptWriter::Folders folders = T32Folders();
    CRamDumpDlg dialog(CXMLAdapter::Instance(), folders, notifier,
                       CRamDumpController::InitialDumpPath(folders.dataDir), this);
    dialog.exec();
}

// Opens the dialog without blocking, unlike OnRamDump, which waits in exec(). The dialog deletes
// itself when closed, so the returned pointer is good until then. It gets m_notifier because a
// local notifier would be gone as soon as this method returns.
CRamDumpDlg* CMainFrame::OpenRamDump(const std::string& dumpPath)
{
    auto* dialog = new CRamDumpDlg(CXMLAdapter::Instance(), T32Folders(), m_notifier, dumpPath, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void CMainFrame::OnOptions()
{
    if (!m_session)
        return;
    COptionsSettings settings = m_session->OptionsSettings();
    CMessageBoxNotifier notifier;
    COptionsDlg dialog(settings, notifier, this);
    dialog.exec();
}

void CMainFrame::OnOpenMultiLog()
{
    if (!m_session)
        return;
    // Owned here and declared before the dialog, which keeps a reference to it, so the merge
    // object is destroyed after the dialog.
    const std::unique_ptr<CMultiFileMerge> merge = m_session->NewMultiFileMerge();
    CMessageBoxNotifier notifier;
    CLoadMultiFileDlg dialog(*merge, notifier, IsOnline(),
                             [this](const std::string& path) { m_modules->OnOpenDragDropFiles(path); }, this);
    dialog.exec();
}

bool CMainFrame::OpenWithDesktop(const std::string& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void CMainFrame::OnWorkingDirectory()
{
    const std::string folder = CAppPaths::DataDir();
    // Without a desktop launcher the folder cannot be opened: the user gets its path instead.
    if (!m_openFolder(folder))
        m_notifier.ShowMessage("Working directory:\n" + folder, "ZIRK", INotifier::Information);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close during start-up is refused but remembered; OnStartup asks for it again once start-up
    // has ended.
    if (m_inStartup) {
        m_closeAfterStartup = true;
        event->ignore();
        return;
    }
    const auto settings = CUserSettings::Open();
    settings->setValue("MainFrame/Geometry", saveGeometry());
    settings->setValue("ApplicationLook", m_applicationLook);
    if (m_toolBarsRestored)
        m_toolBars->Save(*settings);
    // Has to come before Shutdown, because closing the modules can take away the document frames
    // from which the tab list is made.
    SaveTabbedView();
    Shutdown();
    QMainWindow::closeEvent(event);
}

QMenu* CMainFrame::OnGetMainMenu()
{
    // This and the forwards down to AddDocTemplate hand the request straight to the module host
    // and return its answer unchanged.
    return m_modules->OnGetMainMenu();
}

int CMainFrame::OnToolBarRequest(QToolBar* toolbar, int request)
{
    return m_modules->OnToolBarRequest(toolbar, request);
}

int CMainFrame::OnActivateTabbedView(QWidget* frame)
{
    return m_modules->OnActivateTabbedView(frame);
}

int CMainFrame::OnRegisterPane(const PANE_INFO& pane)
{
    return m_modules->OnRegisterPane(pane);
}

int CMainFrame::OnUnregisterPane(const std::string& name)
{
    return m_modules->OnUnregisterPane(name);
}

void CMainFrame::AddDocTemplate(CDocumentTemplate* tpl)
{
    m_modules->AddDocTemplate(tpl);
}

// Gathers what an AT filter dialog needs from the window: the filter, a way to warn, a way to load
// the Command module and the lookup of enum members. The caller must have checked m_session. The
// callbacks keep references to the session's bank and to this window, so the dialogs must not
// outlive either.
CAtFilterSite CMainFrame::FilterSite()
{
    CBankWrapper& bank = m_session->Bank();
    return CAtFilterSite{
        m_session->AtFilter(),
        [&notifier = m_notifier](const std::string& text) { notifier.ShowMessage(text, "ZIRK", INotifier::Warning); },
        [this] { m_modules->RunUserRequest([this] { m_modules->LoadingModuleByName("Command"); }); },
        [&bank](const std::string& name, std::map<std::string, uint32_t>& members) {
            return bank.GetEnumByName(name, members);
        }};
}

void CMainFrame::OnFilterByAt()
{
    if (!m_session || !IsOnline())
        return;
    // The data format of the loaded database picks the dialog: CHIP_MV400 leads to the UE filter
    // and CHIP_MV220 to the log filter. With another format the command does nothing.
    const auto chip = m_session->Bank().CheckDataFormat();
    if (chip == CHIP_MV400)
        ShowUeFilterDlg();
    else if (chip == CHIP_MV220)
        ShowLogFilterDlg();
}

void CMainFrame::ShowLogFilterDlg()
{
    if (!m_session)
        return;
    if (!m_logFilterDlg)
        m_logFilterDlg = std::make_unique<CATFilterDlg>(FilterSite(), this);
    m_logFilterDlg->show();
    m_logFilterDlg->raise();
    // The dialog is kept between uses, so its state is read again at each showing and not just
    // when it is created.
    m_logFilterDlg->ReadAndShowState();
}

void CMainFrame::ShowUeFilterDlg()
{
    if (!m_session)
        return;
    const bool first = !m_ueFilterDlg;
    if (first)
        m_ueFilterDlg = std::make_unique<CRedcapATFilterDlg>(FilterSite(), this);
    // Centres the dialog on the window. With the window's centre at (800, 500) and a dialog of 400
    // by 300, whose own centre is (199, 149), the corner goes to (601, 351).
    m_ueFilterDlg->move(geometry().center() - m_ueFilterDlg->rect().center());
    m_ueFilterDlg->show();
    m_ueFilterDlg->raise();
    if (first)
        m_ueFilterDlg->Open();
}

void CMainFrame::OnShowFilterWindow()
{
    if (!m_session)
        return;
    // A failure while finding the filter or building the dialog is logged here, and the window
    // carries on.
    try {
        CMessageFilterEditor::Target target =
            CMessageFilterEditor::FindTarget(m_session->Filters(), m_session->Devices(), IsOnline());
        if (target.what == CMessageFilterEditor::Target::What::None)
            return;
        if (target.what == CMessageFilterEditor::Target::What::NoFilter) {
            m_notifier.ShowMessage("Get default filters failed when creating filter dialog!", "ZIRK",
                                           INotifier::Error);
            return;
        }
        // Made again for both paths below, so a kept dialog also takes up the current font when it
        // is shown.
        CreateUIFont();
        // An existing dialog is shown again with the filter set it already holds; the target found
        // above is used for a new one.
        if (m_messageFilterDlg) {
            m_messageFilterDlg->show();
            m_messageFilterDlg->raise();
            m_messageFilterDlg->ApplyUiFont(m_uiFont);
            return;
        }
        // The filter set is moved into the editor, so target.set must not be used after this line.
        auto editor = std::make_unique<CMessageFilterEditor>(m_session->Bank(), std::move(target.set), target.slot);
        auto show = [&notifier = m_notifier](const std::string& text, const std::string& caption, INotifier::Icon icon) {
            notifier.ShowMessage(text, caption, icon);
        };
        m_messageFilterDlg = std::make_unique<COmnitraceFilterDlg>(std::move(editor), show, &m_uiFont, this);
        m_messageFilterDlg->show();
    } catch (const std::exception&) {
        ZLOG_WARNING("Open filter failed, error: %d", errno);
    }
}

LRESULT CMainFrame::OnDatabaseChanged(int device)
{
    if (m_session)
        m_session->Filters().RefreshFilterPane(device, 0);
    if (m_messageFilterDlg) {
        // The dialog was built on the bank and filter set of the earlier database. It is destroyed
        // and not refreshed, so the next Show Filter command builds one from the new data.
        m_messageFilterDlg->close();
        m_messageFilterDlg.reset();
    }
    return 0;
}

LRESULT CMainFrame::OnDisplayFont(CMessageRef<CMsgSetDispFontSize> message)
{
    // A hidden dialog is passed over, because OnShowFilterWindow makes the font anew and applies
    // it before the dialog is used again.
    if (m_messageFilterDlg && m_messageFilterDlg->isVisible()) {
        CreateUIFont(message->m_fontFace, message->m_size);
        m_messageFilterDlg->ApplyUiFont(m_uiFont);
    }
    return 0;
}

LRESULT CMainFrame::OnDevice2Connected()
{
    // A hidden dialog needs no refresh, since ShowLogFilterDlg reads the state when it shows it.
    if (m_logFilterDlg && m_logFilterDlg->isVisible())
        m_logFilterDlg->ReadAndShowState();
    return 0;
}
