/*
 * Drives real main windows through start-up, window messages and shutdown, and checks the menus,
 * panes, icons, titles and trace lines that result. Start-up has two phases: Create builds the
 * window, then SetCmdLine and a round of event processing run the rest. Many tests keep the
 * fixture's window as the offline side and start a second one with "-c" and "-s" as the online
 * side, then send the same message to both. The settings store and the log are shared by the whole
 * process, so settings are put back and the log is closed and reopened to be read.
 */
#include "CDeviceStateImages.h"
#include "CMainFrame.h"
#include "COpenConfigDlg.h"
#include "CSaveWaitDlg.h"
#include "CSystemSession.h"
#include "CommandIds.h"
#include "MainFrameMessages.h"

#include "core/CLog.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "core/CXMLAdapter.h"
#include "platform/CAppPaths.h"
#include "platform/CNamedLock.h"
#include "platform/CTextCodec.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageEvent.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <DbTestSupport.h>
#include <ImcTestSupport.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// The texts of a menu's items, popups with their items in brackets.
std::string MenuText(const QMenu* menu)
{
    std::string out;
    for (QAction* a : menu->actions()) {
        if (!out.empty())
            out += "|";
        // A separator becomes a bare dash, so a break between groups reads "|-|", as in
        // "Options|-|E&xit".
        if (a->isSeparator())
            out += "-";
        else if (a->menu())
            out += a->text().toStdString() + "[" + MenuText(a->menu()) + "]";
        else
            out += a->text().toStdString();
    }
    return out;
}

// Gives the command ids kept in the actions' data, in order, with 0 for a separator. An action
// that carries no id would read as 0 too.
std::vector<int> Commands(const QWidget* w)
{
    std::vector<int> ids;
    for (QAction* a : w->actions())
        ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
}

// Runs the action on the modal dialog as soon as one is shown.
void WhenModal(std::function<void(QWidget*)> action)
{
    // On the heap because it must outlive this call: the dialog opens later and blocks in its own
    // event loop, where the timer still ticks. Call this before the step that opens the dialog.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, since the action may handle events while the dialog
            // is still modal and a further tick would run it twice. The timer is inside its own
            // signal here, so it is deleted later and not at once.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(10);
}

CXMLAdapter& Config()
{
    return CXMLAdapter::Instance(CXMLAdapter::DefaultFileName());
}

// A created main window with its own trace file.
class CMainFrameTest : public ::testing::Test {
protected:
    // The log is opened before Create so that the lines of Create land in it. The alias and the
    // mode are reset first because an earlier test may have left others in the shared store.
    void SetUp() override
    {
        ASSERT_TRUE(CLog::GetInstance().Init(m_log));
        Config().Remove("Common\\AliasName");
        Config().SetBool("Common\\IsOnline", false);
        ASSERT_TRUE(m_frame.Create());
        m_frame.show();
    }
    // Runs before the members are destroyed, so the log file is closed before its temporary folder
    // goes.
    void TearDown() override { CLog::GetInstance().Close(); }

    // Runs the second phase of start-up with these switches.
    void Start(std::vector<std::string> args, CMainFrame& frame)
    {
        // The window expects a whole command line, with the program's name in front of the
        // switches.
        args.insert(args.begin(), "ZIRK");
        frame.SetCmdLine(args);
        QCoreApplication::processEvents();
    }
    void Start(std::vector<std::string> args) { Start(std::move(args), m_frame); }

    // Closes the log so that its text is in the file, reads and converts it from UTF-16LE, then
    // opens it again so that the test can go on logging.
    std::string LogText()
    {
        CLog::GetInstance().Close();
        std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(m_log));
        CLog::GetInstance().Init(m_log);
        return text;
    }

    // The order of these members matters: the log path is built from the folder, and the window,
    // declared last, is destroyed first, while the folder still exists.
    zirktest::TempDir m_dir;
    std::string m_log = m_dir / "ZIRK.log";
    CMainFrame m_frame;
};

TEST_F(CMainFrameTest, MenusToolbarAndStatusBar)
{
    const QList<QAction*> menus = m_frame.menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(MenuText(menus[0]->menu()),
              "&Open Log File|Open Multi-Log files|&Save Log File|-|Options|-|E&xit\tAlt+F4");
    EXPECT_EQ(MenuText(menus[2]->menu()),
              "&SD Log|-|&RamDump|&Exception Info|Dump &Memory|&Log Control|&Filter By AT");
    EXPECT_EQ(MenuText(menus[3]->menu()), "Add Alias|Working Directory|-|&About ZIRK");
    // The View menu is compared in pieces: all that stands before "&Graph" must match exactly, the
    // long graph menus only by the fragments listed.
    const std::string view = MenuText(menus[1]->menu());
    EXPECT_EQ(view.substr(0, view.find("&Graph")), "&Omnitrace|&Callflow|&Audio|&Command|");
    EXPECT_NE(view.find("&Graph[PHY[UL[ulGrantNum|ulBler|"), std::string::npos) << view;
    EXPECT_NE(view.find("riNum_RI2|-|tb0GrantNum"), std::string::npos) << view;
    EXPECT_NE(view.find("tb1Ack2Nack]|PHY PSM STATE|HW TASK|TXPOWER]|PLAT[CACHE HIT|FREE MEM|"
                        "IDLETASK PERCENT|APM]|PS[UL|DL|RSRP&&SNR]|-|DATA THROUGHPUT]"),
              std::string::npos)
        << view;
    // The offsets count from zero: 8 is the ninth UL graph and 17 the eighteenth DL graph. The
    // casts give every element the type int, which the braced list needs to have a single type.
    for (int id : {ID_GRAPH_PHY_UL_FIRST + 8, ID_GRAPH_PHY_DL_FIRST + 17, int(ID_GRAPH_RSRP_SNR),
                   int(ID_GRAPH_DATA_THROUGHPUT), int(ID_TOOLS_FILTERBYAT)})
        ASSERT_NE(m_frame.Action(id), nullptr) << id;
    EXPECT_EQ(m_frame.Action(ID_GRAPH_PHY_DL_FIRST + 17)->text(), "tb1Ack2Nack");

    // The 0 stands for the separator ahead of the filter button.
    EXPECT_EQ(Commands(m_frame.StandardToolBar()),
              (std::vector<int>{ID_FILE_OPENLOGFILE, ID_FILE_SAVELOGFILE, ID_DATABASE_STATE, 0,
                                ID_FILTER_SHOWFILTERWINDOW}));
    EXPECT_EQ(m_frame.Action(ID_FILE_OPENLOGFILE)->toolTip(), "Open(CTRL+O)");
    EXPECT_EQ(m_frame.Action(ID_FILE_SAVELOGFILE)->statusTip(), "Save Log File");
    EXPECT_EQ(m_frame.OnlineToolBar(), nullptr) << "the device toolbar comes with online mode";

    // These are the texts after Create alone, before the mode is decided, compared blank for
    // blank: device 0's text ends in a space and device 1's does not. The list needs an entry for
    // each of the kPaneCount panes.
    const char* panes[] = {"Ready", "      0.0 kbps", "AutoSaving: ON", "Device 0 ", "Device 1"};
    for (int i = 0; i < CMainFrame::kPaneCount; ++i)
        EXPECT_EQ(m_frame.PaneText(i).toStdString(), panes[i]);

    EXPECT_EQ(m_frame.windowTitle().toStdString(), "ZIRK - V" ZIRK_TEST_VERSION);
    EXPECT_EQ(m_frame.MdiArea()->viewMode(), QMdiArea::TabbedView);
    // Before any report a device's status is -1.
    for (int device = 0; device < CMainFrame::kDeviceCount; ++device)
        EXPECT_EQ(m_frame.DeviceStatus(device), -1);
}

TEST_F(CMainFrameTest, OfflineStart)
{
    // Set to online after Create, so the offline result below can come only from the switches, and
    // the false found in the file must have been written by this start.
    Config().SetBool("Common\\IsOnline", true);
    // With "-C" and "-b" together the window ends offline. Switches are given in capital and small
    // letters across these tests.
    Start({"-C", "-b", "-s"});
    EXPECT_FALSE(m_frame.IsOnline());
    // Without this wait the file could still hold the old value when it is read.
    ASSERT_TRUE(Config().WaitFlushed()) << "the switch is written on the store's own thread";
    EXPECT_NE(zirktest::ReadFile(CXMLAdapter::DefaultFileName()).find("<IsOnline>false</IsOnline>"),
              std::string::npos)
        << "the switch is flushed to the file";
    EXPECT_EQ(m_frame.OnlineToolBar(), nullptr);
    EXPECT_EQ(m_frame.PaneText(1), "");
    EXPECT_FALSE(m_frame.Action(ID_HELP_ADDALIAS)->isEnabled());
    EXPECT_TRUE(m_frame.Action(ID_APP_ABOUT)->isEnabled());
    EXPECT_TRUE(m_frame.Action(ID_FILE_SAVELOGFILE)->isEnabled());
    EXPECT_EQ(m_frame.windowTitle().toStdString(), m_frame.BaseTitle());
    EXPECT_TRUE(m_frame.isVisible());
}

TEST_F(CMainFrameTest, OnlineStartWithAliasAndASecondOnlineInstance)
{
    // Set after Create, which shows that the alias enters the title in the second phase. SetUp
    // removes it again before the next test of this fixture.
    Config().SetText("Common\\AliasName", "bench 7");
    Start({"-c", "-S"});
    ASSERT_TRUE(m_frame.IsOnline());
    ASSERT_NE(m_frame.OnlineToolBar(), nullptr);
    EXPECT_EQ(Commands(m_frame.OnlineToolBar()), std::vector<int>{ID_DEVICE_CONNECTION});
    EXPECT_EQ(m_frame.Action(ID_DEVICE_CONNECTION)->toolTip(), "Device Communication");
    // A further round of events lets the new toolbar be laid out; the positions compared below are
    // not settled before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_frame.toolBarArea(m_frame.OnlineToolBar()), Qt::TopToolBarArea);
    EXPECT_LT(m_frame.OnlineToolBar()->x(), m_frame.StandardToolBar()->x()) << "device toolbar first";
    EXPECT_EQ(m_frame.OnlineToolBar()->y(), m_frame.StandardToolBar()->y()) << "one row";
    EXPECT_EQ(m_frame.windowTitle().toStdString(), m_frame.BaseTitle() + " - bench 7");
    EXPECT_TRUE(m_frame.Action(ID_HELP_ADDALIAS)->isEnabled());
    EXPECT_EQ(m_frame.PaneText(1), "      0.0 kbps");

    // Lives beside the first window in the same process, so the refusal has to work between two
    // windows and not just between two programs.
    CMainFrame second;
    ASSERT_TRUE(second.Create());
    second.show();
    // Only "-s" is given, so no switch asks for the online mode here.
    Start({"-s"}, second);
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.isVisible()) << "the second online instance closes";
    EXPECT_NE(LogText().find("Another ZIRK Online instance is running in current directory."),
              std::string::npos);
    EXPECT_TRUE(m_frame.isVisible());
}

TEST_F(CMainFrameTest, DataSourceDialogDecidesTheMode)
{
    // OK on "Select From Local Files".
    WhenModal([](QWidget* modal) {
        auto* dialog = dynamic_cast<COpenConfigDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->LocalFiles()->click();
        dialog->OkButton()->click();
    });
    // The stored mode is online, so ending offline shows that the choice in the dialog wins.
    Config().SetBool("Common\\IsOnline", true);
    // Without "-s" the data-source dialog comes up.
    Start({});
    EXPECT_FALSE(m_frame.IsOnline());
    EXPECT_TRUE(m_frame.isVisible());

    // Closing the dialog closes the program.
    CMainFrame other;
    ASSERT_TRUE(other.Create());
    other.show();
    WhenModal([](QWidget* modal) { modal->close(); });
    // Although "-c" asks for online, closing the dialog ends start-up before the mode is taken
    // over.
    Start({"-c"}, other);
    QCoreApplication::processEvents();
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(other.IsOnline()) << "nothing of the start-up ran";
    EXPECT_EQ(other.OnlineToolBar(), nullptr);
}

TEST_F(CMainFrameTest, ThroughputOnlineOnly)
{
    // The fixture's window was created but not started; it answers -1 and its pane keeps the first
    // text.
    EXPECT_EQ(SendWindowMessage(&m_frame, WM_MAINFRM_THROUGHPUT, 128), -1) << "offline";
    EXPECT_EQ(m_frame.PaneText(1), "      0.0 kbps");

    CMainFrame online;
    ASSERT_TRUE(online.Create());
    online.show();
    Start({"-c", "-s"}, online);
    ASSERT_TRUE(online.IsOnline());
    // A pane's label is found by its object name, "Pane" followed by its command id.
    QLabel* pane = online.findChild<QLabel*>(QStringLiteral("Pane%1").arg(ID_INDICATOR_THROUGHPUT));
    ASSERT_NE(pane, nullptr);
    // 131200 bytes are 1049600 bits; divided by 1024 * 1024 that is 1.00, whereas a million as
    // divisor would give 1.05. Zero changes both the unit and the colour back.
    for (auto [bytes, text, colour] : {std::tuple{131200u, "1.00 Mbps", "8ab4f8"}, std::tuple{0u, "0.0 Kbps", "8d8d8d"}}) {
        EXPECT_EQ(SendWindowMessage(&online, WM_MAINFRM_THROUGHPUT, bytes), 0);
        EXPECT_EQ(online.PaneText(1).toStdString(), text);
        EXPECT_NE(pane->styleSheet().toStdString().find(colour), std::string::npos) << pane->styleSheet().toStdString();
    }
}

TEST_F(CMainFrameTest, OverlappingLoadsAndAStatusTip)
{
    // The loads are counted: +1, +1, -1 leaves one running, so the text stays until the second -1
    // brings "Ready". In the last pair a menu tip has replaced the loading text when the load
    // ends, and the tip is kept.
    const struct {
        int change;
        const char* tip; // shown in pane 0 before the change, as the menus do
        const char* pane;
    } steps[] = {
        {+1, nullptr, "Loading database..."}, {+1, nullptr, "Loading database..."},
        {-1, nullptr, "Loading database..."}, {-1, nullptr, "Ready"},
        {+1, nullptr, "Loading database..."}, {-1, "Open Log File", "Open Log File"},
    };
    for (const auto& s : steps) {
        if (s.tip)
            m_frame.SetPaneText(0, s.tip);
        // The change travels as the signed last argument; the one before it is unused here and 0.
        SendWindowMessage(&m_frame, WM_MAINFRM_LOADING_DATABASE, 0, s.change);
        EXPECT_EQ(m_frame.PaneText(0).toStdString(), s.pane);
    }
}

TEST_F(CMainFrameTest, DatabaseStateImageAndTheUnmatchedBoxOnlineOnce)
{
    // Held by a shared pointer so that the test can read the boxes that the scope diverts to it.
    auto boxes = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(boxes);
    const std::string unmatched = "Database is unmatched, please select corrected database file and update it.";
    CMainFrame online;
    ASSERT_TRUE(online.Create());
    Start({"-c", "-s"}, online);
    // Only this box counts: a database load of an earlier test's frame may still end with its own.
    auto unmatchedBoxes = [&] {
        const auto shown = boxes->Take();
        return std::count(shown.begin(), shown.end(), unmatched);
    };
    // Throws away what was recorded during start-up, so that the first step counts from zero.
    unmatchedBoxes();
    // The steps build on each other: state 1 twice in a row shows the box once, and after 0 and 7
    // in between a new 1 shows it again. State 7, which is neither 0 nor 1, gets image 2.
    const struct {
        int state;
        int image;
        long offlineBoxes, onlineBoxes;
    } steps[] = {{1, 5, 0, 1}, {1, 5, 0, 0}, {0, 4, 0, 0}, {7, 2, 0, 0}, {1, 5, 0, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.state);
        SendWindowMessage(&m_frame, WM_MAINFRM_DATABASE_STATE, s.state);
        EXPECT_EQ(m_frame.DatabaseImage(), s.image);
        // Both windows report to the same recorder, so the offline window's boxes are taken before
        // the online window gets the message.
        EXPECT_EQ(unmatchedBoxes(), s.offlineBoxes);
        SendWindowMessage(&online, WM_MAINFRM_DATABASE_STATE, s.state);
        EXPECT_EQ(online.DatabaseImage(), s.image);
        EXPECT_EQ(unmatchedBoxes(), s.onlineBoxes);
    }
}

TEST_F(CMainFrameTest, DeviceIndicatorsOnlineOnly)
{
    CMainFrame online;
    ASSERT_TRUE(online.Create());
    online.show();
    Start({"-c", "-s"}, online);
    ASSERT_TRUE(online.IsOnline());
    const int none = -1;
    // The rows depend on their order: status 7 must leave the icon set by the row before it. It
    // still returns 1, since the result tells only whether the device number is valid; device 2 is
    // not, and gives 0.
    const struct {
        int device, status;
        LRESULT result;
        int icon; // online; offline there is never one
        const char* line;
    } reports[] = {
        {0, 1, 1, CDeviceStateImages::Connected, "Device 0 Status Changed to CONNECTED"},
        {1, -1, 1, CDeviceStateImages::Disabled, "Device 1 Status Changed to DISABLED"},
        {0, 0, 1, CDeviceStateImages::Disconnected, "Device 0 Status Changed to DISCONNECTED"},
        {1, 2, 1, CDeviceStateImages::Disconnected, "Device 1 Status Changed to DISCONNECTED"},
        {1, 7, 1, CDeviceStateImages::Disconnected, nullptr}, // unknown: unchanged
        {2, 1, 0, none, "Invalid Deivce Number: 2"},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(testing::Message() << r.device << " " << r.status);
        // Both windows return the same result for a report, but only the online one may show an
        // icon.
        for (CMainFrame* frame : {&m_frame, &online}) {
            // Two values share the one LPARAM; the status has to survive this as a signed number,
            // since -1 is one of the reports.
            const LPARAM packed = IMainFrameMessages::PackStatus(r.status, 1);
            EXPECT_EQ(SendWindowMessage(frame, WM_MAINFRM_DEVICE_INDICATOR, r.device, packed), r.result);
            EXPECT_EQ(frame->DevicePaneIcon(r.device), frame == &online ? r.icon : none);
        }
        // The row with the unknown status names no line, and a null pointer must not be passed to
        // find.
        if (r.line) {
            EXPECT_NE(LogText().find(r.line), std::string::npos);
        }
    }
}

TEST_F(CMainFrameTest, AutoSavePaneOnlineOnly)
{
    CMainFrame online;
    ASSERT_TRUE(online.Create());
    Start({"-c", "-s"}, online);
    ASSERT_TRUE(online.IsOnline());
    // Switched on, off and on again, so that each text is seen to replace the other. The wording
    // differs from the "AutoSaving: ON" that stands in the pane before start-up.
    for (auto [on, text] : {std::pair{1, "AutoSave: ON"}, std::pair{0, "AutoSave: OFF"}, std::pair{1, "AutoSave: ON"}}) {
        EXPECT_EQ(SendWindowMessage(&online, WM_MAINFRM_AUTOSAVE_STATE, on), 0);
        EXPECT_EQ(online.PaneText(2).toStdString(), text);
        SendWindowMessage(&m_frame, WM_MAINFRM_AUTOSAVE_STATE, on);
        EXPECT_EQ(m_frame.PaneText(2).toStdString(), "") << "offline";
    }
}

// IMC 6050 through WM_USER+209 switches the session's timer and then the status pane.
TEST_F(CMainFrameTest, AutoSaveRequestSwitchesTheTimer)
{
    CMainFrame online;
    ASSERT_TRUE(online.Create());
    Start({"-c", "-s"}, online);
    ASSERT_NE(online.Session()->AutoSave(), nullptr);
    // The repeated 1 checks that a second request to switch on leaves the timer running.
    for (int enable : {1, 1, 0}) {
        auto* request = new CMsgAutoSaveLog(enable, 100, m_dir / "auto");
        IMainFrameMessages::PostImc(&online, WM_MAINFRM_AUTOSAVE_LOG, request);
        // Gives up the test's own reference while the request is still waiting to be handled; the
        // posted message has to hold one of its own until then.
        request->DecRef();
        // The pane changes in a step that follows the timer's, so events are processed twice
        // before both are checked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(online.Session()->AutoSave()->TimerRunning(), enable == 1);
        EXPECT_EQ(online.PaneText(2).toStdString(), enable ? "AutoSave: ON" : "AutoSave: OFF");
    }
    // The folder from the request is still there after the last one switched the timer off.
    EXPECT_EQ(online.Session()->AutoSave()->Folder(), std::string(m_dir / "auto"));
}

// WM_USER+200: 1 shows the one save-wait dialog and restarts its sweep, 2 ends it.
TEST_F(CMainFrameTest, SaveWaitDialogFollowsTheNotices)
{
    EXPECT_EQ(SendWindowMessage(&m_frame, WM_MAINFRM_SAVE_WAIT, 2), 0) << "nothing to hide";
    SendWindowMessage(&m_frame, WM_MAINFRM_SAVE_WAIT, 1);
    CSaveWaitDlg* dialog = m_frame.SaveWaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Saving...");
    EXPECT_EQ(std::make_pair(dialog->Bar()->minimum(), dialog->Bar()->maximum()), std::make_pair(0, 255));
    EXPECT_TRUE(dialog->TimerRunning());
    // Each step adds 20 in a single byte: 240 + 20 = 260, and 260 - 256 = 4. The loop handles no
    // events, so the dialog's own timer cannot add steps in between.
    std::vector<int> values;
    for (int i = 0; i < 13; ++i) {
        dialog->Step();
        values.push_back(dialog->Bar()->value());
    }
    EXPECT_EQ(values, (std::vector<int>{20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 4})) << "one byte";
    // A repeated notice sets the bar back from 4 to 0 and keeps the dialog already shown.
    SendWindowMessage(&m_frame, WM_MAINFRM_SAVE_WAIT, 1);
    EXPECT_EQ(m_frame.SaveWaitDialog(), dialog) << "the same dialog";
    EXPECT_EQ(dialog->Bar()->value(), 0);
    SendWindowMessage(&m_frame, WM_MAINFRM_SAVE_WAIT, 2);
    // From here on the pointer kept in dialog must not be used.
    EXPECT_EQ(m_frame.SaveWaitDialog(), nullptr);
}

// Exit online with auto-save and save-on-exit on but no folder: the pane says so, nothing is saved.
TEST_F(CMainFrameTest, ExitWithAutoSaveButNoFolderOnlyShowsAutoSaving)
{
    // Set before the window starts, so that start-up and exit both see these values.
    Config().SetBool("Common\\AutoSave", true);
    Config().SetBool("Common\\AutoSaveOnExit", true);
    Config().SetText("Common\\AutoSaveFolder", "");
    {
        // The inner block destroys the window before the log is read, so that everything it writes
        // up to its end is in the text.
        CMainFrame online;
        ASSERT_TRUE(online.Create());
        Start({"-c", "-s"}, online);
        online.close();
        EXPECT_EQ(online.PaneText(2).toStdString(), "AutoSaving...");
    }
    // The log is read first, then both switches are turned off again: SetUp does not reset them
    // and the next test would inherit them.
    const std::string log = LogText();
    Config().SetBool("Common\\AutoSave", false);
    Config().SetBool("Common\\AutoSaveOnExit", false);
    EXPECT_NE(log.find("auto-save settings"), std::string::npos);
    EXPECT_EQ(log.find("Save log on exit..."), std::string::npos);
}

TEST_F(CMainFrameTest, DoubleClickOnAPaneSendsItsCommand)
{
    std::vector<int> sent;
    // Listens to the four commands the panes may send; an action that fired twice would appear
    // twice in the list.
    for (int command : {ID_INDICATOR_THROUGHPUT, ID_INDICATOR_AUTOSAVE, ID_INDICATOR_DEVICE0, ID_STATE_DEVICE1}) {
        ASSERT_NE(m_frame.Action(command), nullptr) << command;
        QObject::connect(m_frame.Action(command), &QAction::triggered, [&sent, command] { sent.push_back(command); });
    }
    // The pattern picks the labels named "Pane" and a number and passes over other labels in the
    // status bar. The message pane is among them and is double-clicked too, but must send nothing.
    for (QLabel* pane : m_frame.statusBar()->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Pane\\d+$"))))
        QTest::mouseDClick(pane, Qt::LeftButton);
    // Sorted because the order in which the labels are found does not matter; the expected list is
    // therefore in order of command id and not of place in the bar.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<int>{ID_INDICATOR_DEVICE0, ID_INDICATOR_AUTOSAVE, ID_STATE_DEVICE1, ID_INDICATOR_THROUGHPUT}))
        << "each pane but the message pane, once";
}

TEST_F(CMainFrameTest, DevicePaneToolTipNamesAMissingPort)
{
    CMainFrame online;
    ASSERT_TRUE(online.Create());
    Start({"-c", "-s"}, online);
    ASSERT_TRUE(online.IsOnline());
    const std::string section = "Communications\\Device_1_Settings\\";
    Config().SetInt(section + "Enabled", 1);
    Config().SetText(section + "COMName", "/dev/pts/zirk-no-such-port");
    // Tells the session first and then the window, and returns the tip of pane 4, which belongs to
    // device 1.
    const auto report = [&](int status) {
        online.Session()->OnDeviceStatus(1, status, 0, 0);
        SendWindowMessage(&online, WM_MAINFRM_DEVICE_INDICATOR, 1, IMainFrameMessages::PackStatus(status, 0));
        return online.PaneToolTip(4).toStdString();
    };
    EXPECT_EQ(report(0), "Port /dev/pts/zirk-no-such-port is missing");
    EXPECT_EQ(online.DevicePaneIcon(1), CDeviceStateImages::Disconnected) << "no box, the icon stays";
    // The configured port does not exist now either, yet a connected report clears the tip.
    EXPECT_EQ(report(1), "") << "connected after all";
    // The store outlives this test, so the device is disabled and its port name removed again.
    Config().SetInt(section + "Enabled", 0);
    Config().Remove(section + "COMName");
    // Waits until the message hub is empty, so that nothing sent here reaches a later test.
    ASSERT_TRUE(zirktest::DrainImcHub());
}

TEST_F(CMainFrameTest, TitleSuffixMessage)
{
    const std::string suffix = "lab|A";
    // The message carries a pointer to the string. This works because sending returns only after
    // the window has handled it; a posted message could find the string gone.
    EXPECT_EQ(SendWindowMessage(&m_frame, WM_MAINFRM_TITLE_SUFFIX, 0, reinterpret_cast<LPARAM>(&suffix)), 0);
    EXPECT_EQ(m_frame.windowTitle().toStdString(), m_frame.BaseTitle() + " - lab|A");
    const std::string empty;
    // An empty suffix takes away the " - " as well and leaves the bare title.
    SendWindowMessage(&m_frame, WM_MAINFRM_TITLE_SUFFIX, 0, reinterpret_cast<LPARAM>(&empty));
    EXPECT_EQ(m_frame.windowTitle().toStdString(), m_frame.BaseTitle());
}

TEST_F(CMainFrameTest, OnlyTheActiveTabHasACloseButton)
{
    for (const char* title : {"one", "two", "three"}) {
        QMdiSubWindow* sub = m_frame.MdiArea()->addSubWindow(new QLabel(title));
        sub->setWindowTitle(title);
        sub->show();
    }
    QTabBar* tabs = m_frame.MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    // Goes from the first tab to the last, so the button must both appear on the new tab and
    // vanish from the old one.
    for (int active : {0, 2}) {
        m_frame.MdiArea()->setActiveSubWindow(m_frame.MdiArea()->subWindowList()[active]);
        QCoreApplication::processEvents();
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* close = tabs->tabButton(i, QTabBar::RightSide);
            // The style decides on which side of a tab the close button sits, so the left is tried
            // when the right has none.
            if (!close)
                close = tabs->tabButton(i, QTabBar::LeftSide);
            ASSERT_NE(close, nullptr);
            // A widget counts as visible only inside a shown window, which is why SetUp has to
            // show the frame. Tabs and windows are both in order of creation, so their indexes
            // agree.
            EXPECT_EQ(close->isVisible(), i == active) << "tab " << i << " with " << active << " active";
        }
    }
}

// Closing runs the shutdown once, in order, whatever the start-up got to; the modules close
// once, at their place in it, and a run that loaded no database remembers no chip type.
TEST(CMainFrameShutdownTest, OnceAndInOrder)
{
    // Steps must each appear once and in this order; absent lines must not appear at all. The
    // cancelled case shuts down as offline in spite of "-c", because the mode was not yet taken
    // over, while the refused instance had already become online.
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool cancelDialog;
        bool anotherOnline;
        std::vector<std::string> steps;
        std::vector<std::string> absent;
    } cases[] = {
        {"offline",
         {"ZIRK", "-b", "-s"},
         false,
         false,
         {"start-up done (offline)", "shutdown (offline)", "stopping the error report", "IMC unregistration",
          "closing the modules", "CloseModule end.", "shutdown done"},
         {"automatic deletion off", "chip type"}},
        {"online",
         {"ZIRK", "-c", "-s"},
         false,
         false,
         {"start-up done (online)", "shutdown (online)", "automatic deletion off", "stopping the error report",
          "IMC unregistration", "closing the modules", "CloseModule end.", "shutdown done"},
         {}},
        {"cancelled data-source dialog",
         {"ZIRK", "-c"},
         true,
         false,
         {"shutdown (offline)", "IMC unregistration", "closing the modules", "CloseModule end.", "shutdown done"},
         {"IMC registration", "stopping the error report", "chip type"}},
        {"refused second online instance",
         {"ZIRK", "-c", "-s"},
         false,
         true,
         {"Another ZIRK Online instance", "shutdown (online)", "IMC unregistration", "closing the modules",
          "CloseModule end.", "shutdown done"},
         {"IMC registration", "stopping the error report", "chip type"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names the same lock file as the session does. Only the last case takes it, to stand for
        // another online instance in this data folder.
        CNamedLock other(CSystemSession::OnlineLockPath(CAppPaths::DataDir()));
        if (c.anotherOnline) {
            ASSERT_TRUE(other.try_lock());
        }
        std::string log;
        {
            // The capture encloses the window's whole life, so lines written by its destructor
            // count as well.
            TraceLogCapture capture;
            {
                CMainFrame frame;
                ASSERT_TRUE(frame.Create());
                frame.show();
                if (c.cancelDialog)
                    WhenModal([](QWidget* modal) { modal->close(); });
                frame.SetCmdLine(c.args);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                // In the last two cases start-up has already closed the window, so this is a
                // second close; the check for a single occurrence below shows that the shutdown is
                // not run again.
                frame.close();
                EXPECT_FALSE(frame.isVisible());
            }
            log = capture.Text();
        }
        if (c.anotherOnline)
            other.unlock();
        // Each step's position is compared with that of the step before it, starting from 0, the
        // beginning of the log.
        size_t last = 0;
        for (const std::string& step : c.steps) {
            const size_t at = log.find(step);
            ASSERT_NE(at, std::string::npos) << step << "\n" << log;
            // Searches on from one character past the first find, so any further occurrence fails
            // the test.
            EXPECT_EQ(log.find(step, at + 1), std::string::npos) << "once: " << step;
            EXPECT_GE(at, last) << "in order: " << step;
            last = at;
        }
        for (const std::string& line : c.absent)
            EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
}

TEST(CMainFrameCreateTest, AnnouncesEveryDeviceAsDisabled)
{
    // Made before the window, so that it is already listening when Create announces the devices.
    zirktest::ImcProbe probe({IMC_DEVICE_CHANGED});
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    // The announcements do not have to be there when Create returns, so the test waits for three;
    // the size check below then refuses a fourth that has come by then.
    ASSERT_TRUE(probe.WaitFor(3));
    const auto seen = probe.All();
    ASSERT_EQ(seen.size(), 3u);
    for (int device = 0; device < 3; ++device) {
        // The cast relies on the probe being asked for this one message id only.
        const auto* msg = static_cast<const CMsgDeviceChanged*>(seen[device].message);
        EXPECT_EQ(msg->m_device, device);
        EXPECT_EQ(msg->m_status, -1);
        EXPECT_EQ(msg->m_protocolType, 1);
        EXPECT_EQ(msg->m_linkValue, 0);
    }
}

} // namespace
