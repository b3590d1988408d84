/*
 * Runs a real main window against small test module libraries and checks what its commands,
 * dropped files, key presses and posted messages lead to. A test first calls StartFrame, which
 * loads the libraries, gives them probes and starts the window offline or online; it then sends
 * commands and compares the strings the probes recorded. Taking those strings empties the list, so
 * a check sees what came since the last look. The settings store is shared by the tests, so those
 * that depend on saved tabs first remove the Workspace branch.
 */
#include "CMainFrame.h"
#include "dump/CRamDumpDlg.h"
#include "CModuleHost.h"
#include "CSystemSession.h"
#include "CAutoSave.h"
#include "CImcBridge.h"
#include "CommandIds.h"
#include "MainFrameMessages.h"
#include "modules/TestModuleProbe.h"

#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "platform/CAppPaths.h"
#include "platform/CModuleLibrary.h"
#include "ui/CWindowMessageEvent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <DbTestSupport.h>
#include <ImcTestSupport.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <QPointer>

#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace {

// Values written here before StartFrame are what the window finds when it starts, which is how the
// tests plant saved tabs.
CXMLAdapter& Store()
{
    return CXMLAdapter::Instance(CXMLAdapter::DefaultFileName());
}

std::vector<ModuleRecord> TestModules()
{
    // The position of a row matters: a test below reaches PlotDesk as modules[3]. The last field
    // starts as null and is where StartFrame later finds the loaded library.
    return {
        {0, "TraceDeck", "libzirk_test_tracedeck.so", true, true, false, nullptr},
        {1, "Logger", "libzirk_test_logger.so", false, false, false, nullptr},
        {2, "CallflowDesk", "libzirk_test_callflowdesk.so", true, true, false, nullptr},
        {3, "PlotDesk", "libzirk_test_plotdesk.so", true, false, false, nullptr},
    };
}

// Counts the frame's Save Log File messages and keeps them from opening the save dialog.
class SaveCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Other events give a null pointer here and pass on to the window untouched, so the filter
        // can stay installed while keys are sent through it.
        auto* message = dynamic_cast<CWindowMessageEvent*>(event);
        if (!message || message->Message() != WM_MAINFRM_SAVE_LOG_FILE)
            return false;
        ++count;
        // Returning true ends the event's delivery, so the window does not act on the message it
        // was sent.
        return true;
    }
};

// A main window started in the given mode over the test modules, each with a probe.
class MainFrameCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both values outlast a single window, so they are put back to a known state before a test
        // makes its own.
        Store().Remove("Common\\AliasName");
        Store().SetBool("Common\\IsOnline", false);
    }
    void TearDown() override
    {
        // The window goes first because closing modules may still write to their probes. The
        // members are declared in an order that would give the same result, probes before frame,
        // and that order should be kept.
        m_frame.reset();
        m_probes.clear();
    }

    // Every row's file but those named missing must load.
    void StartFrame(bool online = false, std::vector<ModuleRecord> modules = TestModules(),
                    const std::set<std::string>& missing = {})
    {
        // The new window is built before the assignment destroys an old one. Tests that start
        // twice therefore reset m_frame themselves, so that two windows do not exist at once.
        m_frame = std::make_unique<CMainFrame>();
        m_frame->Modules().SetModuleFolder(ZIRK_TEST_MODULE_DIR);
        m_frame->Modules().SetModuleTable(std::move(modules));
        // A failed ASSERT leaves StartFrame but not the test that called it, which then goes on
        // with a window started only in part.
        ASSERT_TRUE(m_frame->Create());
        m_frame->show();
        // Loading comes before the command line is given, so the probes are already attached when
        // start-up reopens saved tabs. Without this order the requests made during start-up would
        // go unrecorded.
        m_frame->Modules().LoadAllModuleLibraries();
        for (const ModuleRecord& row : m_frame->Modules().Modules()) {
            if (missing.contains(row.file))
                continue;
            // A row whose library did not load gives a null entry, and the check below then names
            // its file.
            auto attach = reinterpret_cast<AttachProbeEntry>(row.library ? row.library->Export("ZirkTestAttachProbe")
                                                                         : nullptr);
            ASSERT_TRUE(attach) << row.file;
            // The map owns the probe and the library gets a plain pointer to it. On a second start
            // the old probe is replaced and the library pointed at the new one straight away, with
            // an empty list of events.
            m_probes[row.name] = std::make_unique<TestModuleProbe>();
            attach(m_probes[row.name].get());
        }
        // The switch -c asks for online and -b for offline; the check after the queued work has
        // run confirms that the window took the mode.
        m_frame->SetCmdLine({"ZIRK", online ? "-c" : "-b", "-s"});
        QCoreApplication::processEvents();
        ASSERT_EQ(m_frame->IsOnline(), online);
    }
    // The at() call throws for a module without a probe, such as one named missing at StartFrame.
    // Take swaps the list for an empty one rather than copying it.
    std::vector<std::string>& Events(const std::string& module) { return m_probes.at(module)->events; }
    // The calls a module's exports and views recorded since the last look.
    std::vector<std::string> Take(const std::string& module) { return std::exchange(Events(module), {}); }
    std::vector<std::string> TabTitles()
    {
        std::vector<std::string> titles;
        // Creation order makes the result follow the order of opening, whichever tab is in front
        // at the moment.
        for (QMdiSubWindow* tab : m_frame->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            titles.push_back(tab->windowTitle().toStdString());
        return titles;
    }
    std::string ActiveTab()
    {
        QMdiSubWindow* active = m_frame->MdiArea()->activeSubWindow();
        // With no active tab the answer is an empty string, which equals none of the titles the
        // tests expect.
        return active ? active->windowTitle().toStdString() : std::string();
    }

    // Declared first, so it is built before the window and destroyed after it, and can record
    // lines from the window's start to its end.
    TraceLogCapture m_trace;
    // The probes outlive the frame, whose closing unloads the modules.
    std::map<std::string, std::unique_ptr<TestModuleProbe>> m_probes;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameCommands, EnabledCommandsByMode)
{
    // The two flags are the expected enabled state in each mode. ID_VIEW_COMMAND with false and
    // true, for instance, must be there but greyed offline and usable online.
    const struct {
        int command;
        bool offline;
        bool online;
    } cases[] = {
        {ID_FILE_OPENLOGFILE, true, false},   {ID_FILE_OPENMULTILOG, true, false},  {ID_TOOLS_SDLOG, true, false},
        {ID_VIEW_COMMAND, false, true},       {ID_TOOLS_LOGCONTROL, false, true},   {ID_TOOLS_FILTERBYAT, false, true},
        {ID_HELP_ADDALIAS, false, true},      {ID_FILE_SAVELOGFILE, true, true},    {ID_VIEW_OMNITRACE, true, true},
        {ID_GRAPH_TXPOWER, true, true},       {ID_TOOLS_RAMDUMP, true, true},     {ID_APP_EXIT, true, true},
        {ID_DEVICE_CONNECTION, true, true},   {ID_TOOLS_DUMPMEMORY, true, true},
    };
    for (bool online : {false, true}) {
        StartFrame(online);
        for (const auto& c : cases) {
            QAction* action = m_frame->Action(c.command);
            // The table's flag cannot express this case: offline the action does not exist at all,
            // so it is checked for null and the enabled test is skipped.
            if (c.command == ID_DEVICE_CONNECTION && !online) {
                EXPECT_EQ(action, nullptr) << "the device toolbar is online's";
                continue;
            }
            ASSERT_NE(action, nullptr) << c.command;
            EXPECT_EQ(action->isEnabled(), online ? c.online : c.offline) << c.command << (online ? " online" : " offline");
        }
        m_frame.reset();
    }
}

TEST_F(MainFrameCommands, DroppedFilesGoToTheLoggerOneAtATimeOffline)
{
    auto boxes = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(boxes);
    const std::string single = "Do not drag and drop multiple files, only one at a time.";
    // The calls column is what the Logger's probe must hold afterwards, and box tells whether the
    // text about a single file must appear. In "/logs.d/capture" the dot belongs to the folder, so
    // the file counts as having no extension and an empty path is handed on.
    const struct {
        const char* name;
        bool online;
        std::vector<std::string> files;
        std::vector<std::string> calls;
        bool box;
    } cases[] = {
        {"two files", false, {"/logs/a.otr", "/logs/b.otr"}, {}, true},
        {"one file without an extension", false, {"/logs.d/capture"}, {"drop ''"}, false},
        {"one log", false, {"/logs/a.otr"}, {"drop '/logs/a.otr'"}, false},
        {"online", true, {"/logs/a.otr"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartFrame(c.online);
        // Throws away boxes shown during start-up, so that the count below is about the drop.
        boxes->Take();
        m_frame->OnDropFiles(c.files);
        // Nothing was taken from the Logger since StartFrame, so this also requires that start-up
        // made no recorded call to it.
        EXPECT_EQ(Take("Logger"), c.calls);
        const auto shown = boxes->Take();
        // Counting the exact text lets unrelated boxes come in without failing the case.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), single), c.box ? 1 : 0);
        m_frame.reset();
    }
}

TEST_F(MainFrameCommands, PredefinedGraphsReachTheGraphViewersView)
{
    StartFrame();
    // The rows depend on their order, since they share one window. The second ID_GRAPH_TXPOWER
    // expects no request because the first one's graph is still open, with HW_TASK opened in
    // between so that another tab is in front.
    const struct {
        int command;
        std::vector<std::string> requests;
    } cases[] = {
        {ID_GRAPH_PHY_DL_FIRST + 4, {"+100 10001 riNum_RI1"}},
        {ID_GRAPH_RSRP_SNR, {"+100 20001 RSRP&SNR"}},
        {ID_GRAPH_TXPOWER, {"+100 10001 TXPOWER"}},
        {ID_GRAPH_HW_TASK, {"+100 10001 HW_TASK"}},
        {ID_GRAPH_TXPOWER, {}}, // open: brought to the front
        {ID_GRAPH_CACHE_HIT,
         {"+106 10001 CACHEHIT,I-Hitrate,F-Hitrate,P-Hitrate1,P-Hitrate2,P-Hitrate3,CP_I-Hitrate"}},
        {ID_GRAPH_APM, {"+107 10001 APM"}},
    };
    for (const auto& c : cases) {
        // Drops what the row before left behind, such as calls caused by its tab being activated.
        Take("PlotDesk");
        ASSERT_TRUE(m_frame->SendCommand(c.command)) << c.command;
        std::vector<std::string> requests = Take("PlotDesk");
        // Entries starting with '+' are the graph requests; other recorded calls are removed so
        // the comparison does not depend on them.
        std::erase_if(requests, [](const std::string& e) { return e[0] != '+'; });
        EXPECT_EQ(requests, c.requests) << c.command;
        if (c.requests.empty()) {
            EXPECT_EQ(ActiveTab(), "TXPOWER") << "the second TXPOWER brings the first one's tab to the front";
        }
    }
    const std::vector<std::string> titles = TabTitles();
    // One tab after two TXPOWER commands shows that the second did not open a copy.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "TXPOWER"), 1);
    const auto graphs = m_frame->Session()->Bridge().OpenGraphs();
    // The bridge lists a graph under the first name of its request: the long text beginning
    // "CACHEHIT,I-Hitrate" is found as CACHEHIT.
    EXPECT_NE(std::find(graphs.begin(), graphs.end(), "CACHEHIT"), graphs.end());

    // The graph viewer reports the graph closed: the next choice opens a new one.
    auto* closing = new CMsgClosingGraph("TXPOWER");
    // The message is reference counted, and the test gives up the reference it got from new once
    // the message is sent. Without this report the bridge would still count TXPOWER as open and
    // the next command would only bring its tab forward.
    closing->Send();
    closing->DecRef();
    Take("PlotDesk");
    ASSERT_TRUE(m_frame->SendCommand(ID_GRAPH_TXPOWER));
    const std::vector<std::string> reopened = Take("PlotDesk");
    EXPECT_NE(std::ranges::find(reopened, "+100 10001 TXPOWER"), reopened.end());

    // The throughput pane opens its graph online only.
    ASSERT_TRUE(m_frame->SendCommand(ID_INDICATOR_THROUGHPUT));
    // The command is handled, yet offline it must leave no trace at the graph viewer. The list was
    // emptied by the Take before it.
    EXPECT_TRUE(Take("PlotDesk").empty());
}

TEST_F(MainFrameCommands, OpenTabsAreSavedOnCloseAndReopenedAtTheNextStart)
{
    // Tabs saved by an earlier test would otherwise be reopened and change the titles compared
    // below.
    Store().Remove("Workspace");
    StartFrame();
    for (int command : {ID_VIEW_OMNITRACE, ID_GRAPH_TXPOWER, ID_VIEW_CALLFLOW})
        ASSERT_TRUE(m_frame->SendCommand(command));
    ASSERT_EQ(TabTitles(), (std::vector<std::string>{"TraceDeck", "TXPOWER", "CallflowDesk"}));
    // Documents never change the window's title.
    m_frame->setWindowTitle(QStringLiteral("CallflowDesk"));
    EXPECT_EQ(m_frame->windowTitle().toStdString(), m_frame->BaseTitle());
    // Closing writes the open tabs to the store's file while the window object still exists, so
    // the file can be read before the window is destroyed.
    m_frame->close();
    std::string file = zirktest::ReadFile(CXMLAdapter::DefaultFileName());
    // Line breaks and tabs are removed so that the search does not depend on how the file is
    // indented. The graph TXPOWER was the second tab, so it is left out and the numbers go from
    // Tab0 to Tab2.
    std::erase_if(file, [](char c) { return c == '\n' || c == '\t'; });
    EXPECT_NE(file.find("<Group0><Tab0 Name=\"TraceDeck\">false</Tab0><Tab2 Name=\"CallflowDesk\">false</Tab2></Group0>"),
              std::string::npos)
        << file;
    // An independent parser checks that the file is well-formed XML. Python raises an error on a
    // bad file and ends with a non-zero code, so the test needs python3 on the path.
    const std::string parse = "python3 -c \"import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])\" '" +
                              CXMLAdapter::DefaultFileName() + "'";
    EXPECT_EQ(std::system(parse.c_str()), 0);
    m_frame.reset();

    StartFrame();
    // The gap left by Tab1 does not stop the tabs after it from being reopened, and the graph does
    // not come back.
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"TraceDeck", "CallflowDesk"}));
}

TEST_F(MainFrameCommands, RestoredGroupsAndAGraphWithItsSeries)
{
    Store().Remove("Workspace");
    Store().SetText("Workspace\\TabbedView\\MyGroup\\Tab0", "false");
    Store().SetNodeAttribute("Workspace\\TabbedView\\MyGroup\\Tab0", "Name", "TraceDeck");
    // The tab in the group named Tabs is not expected back, while those in MyGroup and Group0 are.
    Store().SetText("Workspace\\TabbedView\\Tabs\\Tab0", "false");
    Store().SetNodeAttribute("Workspace\\TabbedView\\Tabs\\Tab0", "Name", "CallflowDesk");
    Store().SetText("Workspace\\TabbedView\\Group0\\Tab0", "false");
    Store().SetNodeAttribute("Workspace\\TabbedView\\Group0\\Tab0", "Name", "PlotDesk");
    // The Series child is what makes a PlotDesk tab reopen as a graph; Tab1 below has none and is
    // passed over. The ampersand also checks that such a name survives the store.
    Store().SetText("Workspace\\TabbedView\\Group0\\Tab0\\Series", "RSRP&SNR");
    Store().SetText("Workspace\\TabbedView\\Group0\\Tab1", "false");
    Store().SetNodeAttribute("Workspace\\TabbedView\\Group0\\Tab1", "Name", "PlotDesk");
    StartFrame();
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"TraceDeck", "RSRP&SNR"}));
    std::vector<std::string> requests = Take("PlotDesk");
    std::erase_if(requests, [](const std::string& e) { return e[0] != '+'; });
    // A restored graph carries 0 as its second number, where the same graph opened by its command
    // carries 20001.
    EXPECT_EQ(requests, (std::vector<std::string>{"+100 0 RSRP&SNR"})) << "the tab without a series opens nothing";
    EXPECT_EQ(m_frame->Session()->Bridge().OpenGraphs(), (std::vector<std::string>{"RSRP&SNR"}));
    Store().Remove("Workspace");
}

// A command whose module file this installation lacks names the file in one box, each time it
// is asked for; the start-up's loads and the saved tabs' reopening stay silent.
TEST_F(MainFrameCommands, AMissingModuleFileIsToldOncePerCommand)
{
    auto boxes = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(boxes);
    Store().Remove("Workspace");
    // A saved tab of a module whose file is absent, there to show that reopening it at start-up
    // raises no box about the module.
    Store().SetText("Workspace\\TabbedView\\Group0\\Tab0", "false");
    Store().SetNodeAttribute("Workspace\\TabbedView\\Group0\\Tab0", "Name", "Audio");
    std::vector<ModuleRecord> modules = TestModules();
    // Row 3 is PlotDesk. Its name stays and its file is changed to one that is not in the folder,
    // so graph commands still find the row but cannot load it.
    modules[3].file = "libPlotDesk.so";
    modules.push_back({4, "Audio", "libAudioBench.so", true, false, false, nullptr});
    modules.push_back({5, "Command", "libCommand.so", true, false, false, nullptr});
    // The three files are listed as missing so that StartFrame does not demand a probe from them.
    StartFrame(false, modules, {"libPlotDesk.so", "libAudioBench.so", "libCommand.so"});
    // The start-up's boxes are about this test program's folder, which holds no database.
    for (const std::string& text : boxes->Take())
        EXPECT_EQ(text.find(".so"), std::string::npos) << "start-up and saved tabs tell no module: " << text;
    EXPECT_NE(m_trace.Text().find("Load libAudioBench.so failed."), std::string::npos) << "logged all the same";

    // ID_VIEW_AUDIO comes twice to show that the box is repeated, not shown once per run.
    // ID_VIEW_COMMAND is disabled offline in the menu, but sent directly it still runs and tells
    // its file. The last row has its module present and must stay silent.
    const struct {
        int command;
        std::vector<std::string> shown;
    } cases[] = {
        {ID_VIEW_AUDIO, {"libAudioBench.so is not installed"}},
        {ID_VIEW_AUDIO, {"libAudioBench.so is not installed"}},
        {ID_VIEW_COMMAND, {"libCommand.so is not installed"}},
        {ID_GRAPH_RSRP_SNR, {"libPlotDesk.so is not installed"}},
        {ID_VIEW_OMNITRACE, {}},
    };
    for (const auto& c : cases) {
        // The command counts as handled even when its module cannot be loaded.
        ASSERT_TRUE(m_frame->SendCommand(c.command)) << c.command;
        // The start-up's database boxes may still come in late under load: only the module's count.
        std::vector<std::string> shown = boxes->Take();
        std::erase_if(shown, [](const std::string& text) { return text.find(".so") == std::string::npos; });
        EXPECT_EQ(shown, c.shown) << c.command;
    }
    Store().Remove("Workspace");
}

TEST_F(MainFrameCommands, WorkingDirectoryWithoutALauncherShowsThePath)
{
    auto boxes = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(boxes);
    StartFrame();
    boxes->Take(); // the start-up's, of this test program's folder without a database
    for (const bool launcher : {true, false}) {
        std::vector<std::string> opened;
        // Stands in for the system's file manager. The lambda refers to variables of this loop
        // pass, so the command must not be sent again once the loop has ended.
        m_frame->SetFolderOpener([&](const std::string& folder) {
            opened.push_back(folder);
            return launcher;
        });
        ASSERT_TRUE(m_frame->SendCommand(ID_HELP_WORKINGDIRECTORY));
        EXPECT_EQ(opened, std::vector<std::string>{CAppPaths::DataDir()});
        // The start-up's database boxes may still come in late under load: only the command's.
        std::vector<std::string> shown = boxes->Take();
        std::erase_if(shown, [](const std::string& text) { return text.find("Working directory") == std::string::npos; });
        // If the opener reports success nothing is shown; if it reports failure the same path must
        // appear in a box.
        EXPECT_EQ(shown, launcher ? std::vector<std::string>{}
                                  : std::vector<std::string>{"Working directory:\n" + CAppPaths::DataDir()});
    }
}

TEST_F(MainFrameCommands, AThrowingCommandIsLoggedAndTheNextOneRuns)
{
    StartFrame();
    // The flag makes the Logger's export throw while the command runs. It is cleared before the
    // next command, which must then work as usual.
    m_probes.at("Logger")->throwInExport = true;
    EXPECT_FALSE(m_frame->SendCommand(ID_TOOLS_SDLOG)) << "unhandled";
    m_probes.at("Logger")->throwInExport = false;
    EXPECT_TRUE(m_frame->SendCommand(ID_DATABASE_STATE));
    // OpenSDLog is in the list although it threw, so the call was recorded before the exception.
    // GetActiveDlg comes from the command after it.
    EXPECT_EQ(Take("Logger"), (std::vector<std::string>{"OpenSDLog", "GetActiveDlg"}));
    // The log line holds the command's number, so renumbering ID_TOOLS_SDLOG means changing this
    // text too.
    EXPECT_NE(m_trace.Text().find("Exception OnCmdMsg(ID=33059, Code=0, pExtra=0, Target=0)"), std::string::npos);
}

TEST_F(MainFrameCommands, ShortcutsRunOncePerKeyPressOnRelease)
{
    StartFrame();
    SaveCounter saves;
    m_frame->installEventFilter(&saves);
    // A test window may not have the focus, in which case the keys go to the main window itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.get();
    // Sends the event directly and waits for its handling, which is why an event on the stack will
    // do. The last argument marks it as an automatic repeat.
    auto key = [target](QEvent::Type type, int code, bool repeat) {
        QKeyEvent event(type, code, Qt::ControlModifier, QString(), repeat);
        QApplication::sendEvent(target, &event);
    };
    key(QEvent::KeyPress, Qt::Key_S, false);
    EXPECT_EQ(saves.count, 0) << "nothing on the press";
    for (int i = 0; i < 5; ++i) { // held down: the system repeats release and press
        key(QEvent::KeyRelease, Qt::Key_S, true);
        key(QEvent::KeyPress, Qt::Key_S, true);
    }
    // This is the one release that is not a repeat, so of the six releases sent it alone may
    // count.
    key(QEvent::KeyRelease, Qt::Key_S, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(saves.count, 1);

    key(QEvent::KeyPress, Qt::Key_O, false);
    key(QEvent::KeyRelease, Qt::Key_O, false);
    // The exact list also shows that Ctrl+S made no recorded call to the Logger.
    EXPECT_EQ(Take("Logger"), (std::vector<std::string>{"ImportLog"}));
}

TEST_F(MainFrameCommands, RemoteCsvRequestsWithAPathThatCannotBeWritten)
{
    StartFrame();
    zirktest::TempDir dir;
    // A plain file used as if it were a folder gives a path that cannot be created, whatever
    // rights the test runs with.
    zirktest::WriteFile(dir / "plain", "a file, not a folder");
    const struct {
        const char* name;
        std::string csv;
        bool answered; // 6066 at once, nothing sent on
    } cases[] = {
        {"no path", "", true},
        {"below a file", dir / "plain/a.csv", true},
        {"a missing folder below a writable one", dir / "new/a.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so messages of one request are not counted for the next. It
        // listens for both the answer and the request passed on.
        zirktest::ImcProbe probe({IMC_IPC_ACTION_DONE, IMC_IPC_SAVE_CSV_ONLY});
        auto* request = new CMsgOpenLogAndSaveCSV;
        request->m_logFile = dir / "a.otr";
        request->m_csvFile = c.csv;
        request->Post();
        request->DecRef();
        // Post only queues the message, so the hub is drained first; the window's own events run
        // after it, since the delivery may have queued work there.
        ASSERT_TRUE(zirktest::DrainImcHub());
        QCoreApplication::processEvents();
        const auto seen = probe.All();
        if (c.answered) {
            // The size is asserted before the first message is read, as an empty list has no
            // element 0.
            ASSERT_EQ(seen.size(), 1u);
            const auto* done = dynamic_cast<const CMsgIpcActionDone*>(seen[0].message);
            ASSERT_NE(done, nullptr);
            EXPECT_EQ(done->m_action, "OpenLogAndSaveCSVFile");
            EXPECT_NE(done->m_result.find("cannot save csv"), std::string::npos) << done->m_result;
            EXPECT_TRUE(Take("Logger").empty());
        } else {
            EXPECT_TRUE(seen.empty());
            // The probe writes both paths in one string, log first and csv second. A folder that
            // does not exist yet is no reason to refuse the request.
            EXPECT_EQ(Take("Logger"), (std::vector<std::string>{"csv " + (dir / "a.otr") + " " + c.csv}));
        }
    }
}

TEST_F(MainFrameCommands, ADeliveredRamDumpJoinsTheNextSaveAndOpensRamDump)
{
    StartFrame();
    auto* ready = new CMsgRamDumpFileReady("/dumps/RamDumpData.bin");
    ready->Post();
    ready->DecRef();
    ASSERT_TRUE(zirktest::DrainImcHub());
    QCoreApplication::processEvents();
    // The path is held for the next save, whether or not the user does anything in the dialog that
    // opens.
    EXPECT_EQ(m_frame->Session()->AutoSave()->ExtraFiles(), (std::vector<std::string>{"/dumps/RamDumpData.bin"}));
    const QList<CRamDumpDlg*> dialogs = m_frame->findChildren<CRamDumpDlg*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_EQ(dialogs[0]->DumpEdit()->text(), QStringLiteral("/dumps/RamDumpData.bin"));
    // QPointer turns null when its object is deleted, whereas the plain pointer in the list would
    // be left dangling.
    QPointer<CRamDumpDlg> dialog = dialogs[0];
    // The deletion happens later, from the event loop, so the test waits for it up to five seconds
    // instead of checking at once.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)); // it deletes itself
}

} // namespace
