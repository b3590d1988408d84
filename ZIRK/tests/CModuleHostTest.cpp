/*
 * Drives a module host through shared libraries loaded from a test folder and checks what reaches
 * the main window: tabs, menus, panes, toolbars and log lines. A test fills the module table,
 * loads the libraries, attaches a probe to each loaded one, then opens modules by command or by
 * name. The probes count the calls into a module and record its events in order, so they can still
 * be read once the library is closed. Most tests share a fixture with a real main frame; the last
 * one puts the host on a bare window to show that the site interface is enough.
 */
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "CUserPane.h"
#include "CommandIds.h"
#include "IModuleSite.h"
#include "modules/TestModuleProbe.h"

#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CModuleLibrary.h"
#include "platform/CTextCodec.h"
#include "ui/CModuleManager.h"
#include "ui/CWindowMessageEvent.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kViewFile = "libzirk_test_view.so";
constexpr const char* kViewNoInitFile = "libzirk_test_view_noinit.so";
constexpr const char* kPaneFile = "libzirk_test_pane.so";

// The probe outlives the module's library, whose last words ("unload") it records.
TestModuleProbe* AttachProbe(const ModuleRecord& row)
{
    // A row whose library did not load, or one without this export, gives a null probe. Tests that
    // go on to use the probe therefore assert on it first.
    auto attach = reinterpret_cast<AttachProbeEntry>(row.library ? row.library->Export("ZirkTestAttachProbe") : nullptr);
    if (!attach)
        return nullptr;
    auto* probe = new TestModuleProbe;
    attach(probe);
    return probe;
}

// Joins the top-level entries with "|", so a bar holding &Log and &View reads "&Log|&View". Order
// and mnemonics are part of the comparison.
std::string MenuBarTexts(QMenuBar* bar)
{
    std::string out;
    for (QAction* entry : bar->actions())
        out += (out.empty() ? "" : "|") + entry->text().toStdString();
    return out;
}

// An absent event yields events.size(), which is greater than any real position. "A before B"
// therefore also holds when B never happened, so B needs its own check against size().
size_t IndexOf(const std::vector<std::string>& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) - events.begin();
}

// Widgets given to deleteLater() normally go when control returns to the event loop, which these
// tests do not run. Sending the deferred deletions by hand makes the result visible to the next
// line.
void DeleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Any window with a document area can host the modules.
class CPlainSite : public IModuleSite {
public:
    // setCentralWidget hands the area to the window, so m_area is a plain pointer that must not be
    // deleted here.
    CPlainSite() : m_area(new QMdiArea) { m_window.setCentralWidget(m_area); }
    QMainWindow& Window() override { return m_window; }
    QMdiArea* DocumentArea() override { return m_area; }
    bool IsOnline() const override { return m_online; }

    QMainWindow m_window;
    QMdiArea* m_area;
    // Read afresh through IsOnline(), so a test can switch the state between two calls on the same
    // host.
    bool m_online = false;
};

// A created main window whose module table holds the test modules.
class CModuleHostTest : public ::testing::Test {
protected:
    // The log is opened and the offline setting written before the frame is built, so both are in
    // place for whatever the frame does while starting. A failed assertion here skips the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(CLog::GetInstance().Init(m_log));
        CXMLAdapter::Instance(CXMLAdapter::DefaultFileName()).SetBool("Common\\IsOnline", false);
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Create());
        // Qt reports a child as visible only if its ancestors are, so the later isVisible() checks
        // on panes and toolbars need the frame shown.
        m_frame->show();
        Host().SetModuleFolder(ZIRK_TEST_MODULE_DIR);
    }
    void TearDown() override
    {
        // The frame goes first, while the log is still open to take what is written during its
        // shutdown.
        m_frame.reset();
        CLog::GetInstance().Close();
    }

    CModuleHost& Host() { return m_frame->Modules(); }
    // Loads the table's files and gives each loaded module a probe.
    std::vector<TestModuleProbe*> Load(std::vector<ModuleRecord> rows)
    {
        Host().SetModuleTable(std::move(rows));
        Host().LoadAllModuleLibraries();
        // One entry per table row, in row order, with null for a file that did not load. probes[1]
        // thus belongs to the second row even if the first one failed.
        std::vector<TestModuleProbe*> probes;
        for (const ModuleRecord& row : Host().Modules())
            probes.push_back(AttachProbe(row));
        return probes;
    }
    std::string LogText()
    {
        // Closing the log first puts everything written so far into the file. The UTF-16 text is
        // converted so tests can search it with plain literals, and the log is opened again for
        // the rest of the test.
        CLog::GetInstance().Close();
        std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(m_log));
        CLog::GetInstance().Init(m_log);
        return text;
    }
    // The handler's answer comes back as the return value, so pointers passed in w and l need to
    // live only for the call.
    LRESULT Send(unsigned message, WPARAM w, LPARAM l) { return SendWindowMessage(m_frame.get(), message, w, l); }

    zirktest::TempDir m_dir;
    // Members are initialised in declaration order, so m_dir has to stay above this line.
    std::string m_log = m_dir / "ZIRK.log";
    std::unique_ptr<CMainFrame> m_frame;
};

// Runs each case on the same frame, with a fresh table and probe. This works because a case ends
// with CloseModule, leaving no document behind to upset the next count.
TEST_F(CModuleHostTest, InitOnceLoadPaneEveryTimeTermAtTheEnd)
{
    struct Case {
        const char* file;
        bool reuse;
        int opens;
        int inits;
        size_t documents;
        std::vector<bool> viewOpened; // per open
        bool sameView;                // the second open returned the first one's view
    };
    // For example, the fourth row opens a module twice without reuse: Init runs once, two
    // documents exist and the two views differ. With reuse, the second row ends with one document
    // and the same view twice.
    const Case cases[] = {
        {kViewFile, true, 1, 1, 1, {true}, false},
        {kViewFile, true, 2, 1, 1, {true, true}, true},
        {kViewFile, false, 1, 1, 1, {true}, false},
        {kViewFile, false, 2, 1, 2, {true, true}, false},
        // Without Init the template comes with the first LoadPane, after the view was wanted.
        {kViewNoInitFile, true, 1, 0, 0, {false}, false},
        {kViewNoInitFile, true, 2, 0, 1, {false, true}, false},
        {kViewNoInitFile, false, 1, 0, 0, {false}, false},
        {kViewNoInitFile, false, 2, 0, 1, {false, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.reuse ? " reusing its view, " : " with a view, ") +
                     std::to_string(c.opens) + " open(s)");
        // One side is made a std::string so that the characters are compared, not the two
        // pointers.
        const std::string name = c.file == std::string(kViewFile) ? "TestView" : "TestViewNoInit";
        TestModuleProbe* probe = Load({{0, name, c.file, true, c.reuse, false, nullptr}}).front();
        ASSERT_NE(probe, nullptr);
        std::vector<QWidget*> views;
        for (int i = 0; i < c.opens; ++i) {
            // Commands count up from kFirstModuleCommand by table row, so this one names the only
            // row. The answer is 1 even when no view could be opened yet, which is why the view is
            // checked separately.
            EXPECT_EQ(Host().LoadingModule(CModuleHost::kFirstModuleCommand), 1);
            views.push_back(Host().LastOpenedView());
            EXPECT_EQ(views.back() != nullptr, c.viewOpened[i]) << "open " << i;
        }
        EXPECT_EQ(probe->init, c.inits);
        EXPECT_EQ(probe->loadPane, c.opens);
        EXPECT_EQ(probe->term, 0);
        EXPECT_EQ(static_cast<size_t>(m_frame->MdiArea()->subWindowList().size()), c.documents);
        // Comparing the views makes sense only if the first open gave one; in the rows without
        // Init, views[0] is null.
        if (c.opens == 2 && c.viewOpened[0]) {
            EXPECT_EQ(views[0] == views[1], c.sameView);
        }
        if (views.back()) {
            EXPECT_EQ(Host().ModuleOfView(views.back()), name);
        }
        EXPECT_EQ(Host().HasOpenView(name), views.back() != nullptr);
        EXPECT_FALSE(Host().HasOpenView("CallflowDesk"));

        // From here on the pointers in views are stale, while the probe stays readable because it
        // was allocated by the test, not by the module.
        EXPECT_EQ(Host().CloseModule(), 1);
        EXPECT_FALSE(Host().HasOpenView(name)) << "gone with its view";
        EXPECT_EQ(probe->term, 1);
        EXPECT_TRUE(m_frame->MdiArea()->subWindowList().empty());
        EXPECT_EQ(probe->events.back(), "unload");
        // The row itself stays in the table after closing; only its library is released.
        EXPECT_FALSE(Host().Modules().front().library);
    }
}

TEST_F(CModuleHostTest, ModulesAreFoundByNameWithoutCaseAndMissingFilesAreLogged)
{
    Load({{0, "TestView", kViewFile, true, true, false, nullptr},
          {3, "Missing", "libzirk_missing.so", true, false, false, nullptr}});
    EXPECT_FALSE(Host().Modules()[1].library) << "left for its first use";
    EXPECT_EQ(LogText().find("libzirk_missing.so"), std::string::npos) << "no line at the first try";

    // Letter case does not matter in a name. The zeros below have different causes: a name not in
    // the table, a command beyond its two rows, and a known row whose file cannot be loaded.
    EXPECT_EQ(Host().LoadingModuleByName("testview"), 1);
    EXPECT_EQ(Host().LoadingModuleByName("TESTVIEW"), 1);
    EXPECT_EQ(Host().LoadingModuleByName("Nothing"), 0);
    EXPECT_EQ(Host().LoadingModule(CModuleHost::kFirstModuleCommand + 9), 0);
    EXPECT_EQ(Host().LoadingModuleByName("missing"), 0);

    // Only fixed pieces of each line are searched for; the address after "pInit:0x", for instance,
    // differs between runs.
    const std::string log = LogText();
    for (const char* line :
         {"CMainFrame::LoadingModule(", "Init Module TestView ...", "Finished  Module TestView, pInit:0x",
          "Open TestView  View", "Finished Open TestView View", "Load libzirk_missing.so failed. Code:2"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A user's request tells the files it could not load in one box at its end: a missing file is
// not installed, one that is there but no library cannot be loaded, with the loader's reason.
TEST_F(CModuleHostTest, ARequestTellsItsUnloadableFilesOnceAtItsEnd)
{
    zirktest::TempDir folder;
    // The file exists but holds plain text, so the loader rejects it for another reason than an
    // absent file.
    zirktest::WriteFile(folder / "libBroken.so", "not a library");
    Host().SetModuleFolder(folder.Path());
    Host().SetModuleTable({{3, "Broken", "libBroken.so", true, false, false, nullptr},
                           {4, "Missing", "libMissing.so", true, false, false, nullptr}});
    std::vector<std::string> boxes;
    // The callback stands in for the message box and collects each text, so the number of boxes
    // can be counted.
    Host().SetMissingModuleNotice([&](const std::string& text) { boxes.push_back(text); });

    EXPECT_EQ(Host().LoadingModuleByName("Missing"), 0);
    EXPECT_TRUE(boxes.empty()) << "outside a request only logged";
    // The inner request ends without a box because the outer one is still running. Failures are
    // told in the order they first occurred: Missing fails in the inner request, then Broken, then
    // Missing again, so Missing leads the text.
    Host().RunUserRequest([&] {
        Host().RunUserRequest([&] { Host().LoadingModuleByName("Missing"); });
        EXPECT_TRUE(boxes.empty()) << "told when the outermost request ends";
        Host().LoadingModuleByName("Broken");
        Host().LoadingModuleByName("Missing");
    });
    ASSERT_EQ(boxes.size(), 1u);
    const std::string start = "libMissing.so is not installed\nlibBroken.so cannot be loaded: ";
    // rfind with position 0 tests for a prefix. The rest is the loader's own wording, so only its
    // presence is checked.
    EXPECT_EQ(boxes[0].rfind(start, 0), 0u) << boxes[0];
    EXPECT_GT(boxes[0].size(), start.size()) << "with the loader's reason";
}

TEST_F(CModuleHostTest, ModuleMenuIsShownWhileItsDocumentIsActive)
{
    Load({{0, "TestView", kViewFile, true, false, false, nullptr}});
    const std::string mainMenu = "&Log|&View|&Tools|&Help";
    EXPECT_EQ(MenuBarTexts(m_frame->menuBar()), mainMenu);

    ASSERT_EQ(Host().LoadingModuleByName("TestView"), 1);
    QMdiSubWindow* moduleTab = m_frame->MdiArea()->activeSubWindow();
    ASSERT_NE(moduleTab, nullptr);
    EXPECT_EQ(moduleTab->windowTitle(), "TestView");
    // The module's Trace and Bookmarks entries are merged between Log and View; the main window's
    // own entries stay.
    EXPECT_EQ(MenuBarTexts(m_frame->menuBar()), "&Log|&Trace|&Bookmarks|&View|&Tools|&Help");

    QMdiSubWindow* plain = m_frame->MdiArea()->addSubWindow(new QLabel("plain"));
    plain->show();
    m_frame->MdiArea()->setActiveSubWindow(plain);
    EXPECT_EQ(MenuBarTexts(m_frame->menuBar()), mainMenu) << "a tab of no module";
    m_frame->MdiArea()->setActiveSubWindow(moduleTab);
    EXPECT_EQ(MenuBarTexts(m_frame->menuBar()), "&Log|&Trace|&Bookmarks|&View|&Tools|&Help");

    // The shared popups are the main window's own: its commands still work from there.
    EXPECT_EQ(m_frame->menuBar()->actions()[0]->menu(), m_frame->OnGetMainMenu()->actions()[0]->menu());

    moduleTab->close();
    plain->close();
    // Closing only schedules the tabs for deletion. Without this step their documents could still
    // be listed below.
    DeleteClosedWindows();
    EXPECT_EQ(MenuBarTexts(m_frame->menuBar()), mainMenu);
    // The template outlives its documents and can open new ones; it goes only when the module is
    // unloaded.
    ASSERT_EQ(Host().DocTemplates().size(), 1u);
    EXPECT_TRUE(Host().DocTemplates()[0]->GetDocuments().empty()) << "the closed tab took its document";
}

TEST_F(CModuleHostTest, SamePaneNameGivesOneDock)
{
    TestModuleProbe* probe = Load({{5, "TestPane", kPaneFile, false, false, false, nullptr}}).front();
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(Host().LoadingModuleByName("TestPane"), 1);
    ASSERT_EQ(Host().LoadingModuleByName("TestPane"), 1);
    // LoadPane runs on each request, so the module registers the same pane name twice; the second
    // registration must find the existing dock instead of adding one.
    EXPECT_EQ(probe->loadPane, 2);
    EXPECT_EQ(probe->registerPaneResult, 1);
    EXPECT_EQ(m_frame->findChildren<CUserPane*>().size(), 1);

    CUserPane* pane = Host().FindUserPane("Test Pane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->PaneId(), CModuleHost::kFirstPaneId);
    EXPECT_EQ(pane->windowTitle(), "Test Pane");
    EXPECT_EQ(m_frame->dockWidgetArea(pane), Qt::RightDockWidgetArea);
    // A QPointer turns null when its widget is deleted, which lets the test see later that
    // unregistering the pane left the window alive.
    QPointer<QWidget> window = pane->HostedWnd();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "TestPaneWindow");
    EXPECT_EQ(pane->Scroller().ContentWidth(), window->width() + CUserPane::kContentMargin);

    // A hidden pane is shown again by the next request for it.
    pane->hide();
    ASSERT_EQ(Host().LoadingModuleByName("TestPane"), 1);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(m_frame->findChildren<CUserPane*>().size(), 1);

    CModuleManager manager;
    // The manager answers 1 for success and 0 for failure, whereas the message sent directly
    // answers -1 when the pane is unknown.
    EXPECT_EQ(manager.UnregisterPane("No Such Pane"), 0);
    EXPECT_EQ(Send(WM_MAINFRM_UNREGISTER_PANE, 0, reinterpret_cast<LPARAM>("No Such Pane")), -1);
    EXPECT_NE(LogText().find("Pane No Such Pane is not registered or has been removed."), std::string::npos);

    EXPECT_EQ(manager.UnregisterPane("Test Pane"), 1);
    EXPECT_EQ(Host().FindUserPane("Test Pane"), nullptr);
    EXPECT_TRUE(m_frame->findChildren<CUserPane*>().empty());
    ASSERT_NE(window, nullptr) << "the window is the module's";
    EXPECT_EQ(window->parent(), nullptr);
    EXPECT_EQ(Send(WM_MAINFRM_UNREGISTER_PANE, 0, reinterpret_cast<LPARAM>("Test Pane")), -1) << "removed already";

    ASSERT_EQ(Host().LoadingModuleByName("TestPane"), 1);
    ASSERT_NE(Host().FindUserPane("Test Pane"), nullptr);
    EXPECT_EQ(Host().FindUserPane("Test Pane")->PaneId(), CModuleHost::kFirstPaneId + 1) << "ids are not reused";

    // Only the name is filled in. The request is answered with 1 and no dock is made, unlike the 0
    // of a successful registration.
    PANE_INFO empty;
    empty.name = "Nothing To Host";
    EXPECT_EQ(Send(WM_MAINFRM_REGISTER_PANE, reinterpret_cast<WPARAM>(&empty), 0), 1);
    EXPECT_EQ(Host().FindUserPane("Nothing To Host"), nullptr);
}

TEST_F(CModuleHostTest, ModuleToolbarsJoinTheTopRow)
{
    Load({{0, "TestView", kViewFile, true, true, false, nullptr}});
    ASSERT_EQ(Host().LoadingModuleByName("TestView"), 1);
    ASSERT_EQ(Host().ModuleToolBars().size(), 1u);
    QToolBar* toolbar = Host().ModuleToolBars()[0];
    // Toolbar positions are settled by the layout, so pending events are handled before x() and
    // y() are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(toolbar->parentWidget(), m_frame.get());
    EXPECT_EQ(m_frame->toolBarArea(toolbar), Qt::TopToolBarArea);
    EXPECT_EQ(toolbar->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(toolbar->y(), m_frame->StandardToolBar()->y()) << "one row";
    EXPECT_GT(toolbar->x(), m_frame->StandardToolBar()->x()) << "beside the standard toolbar";

    // A toolbar that was not registered is refused for every request, and a registered one is
    // refused for an unknown request number such as 7.
    QToolBar stranger;
    for (int request : {TOOLBAR_REMOVE, TOOLBAR_SHOW, TOOLBAR_HIDE})
        EXPECT_EQ(Send(WM_MAINFRM_TOOLBAR, reinterpret_cast<WPARAM>(&stranger), request), -1) << request;
    EXPECT_EQ(Send(WM_MAINFRM_TOOLBAR, reinterpret_cast<WPARAM>(toolbar), 7), -1);

    CModuleManager manager;
    manager.ShowToolBar(toolbar, 0);
    EXPECT_FALSE(toolbar->isVisible());
    manager.ShowToolBar(toolbar, 1);
    EXPECT_TRUE(toolbar->isVisible());
    // Unregistering takes the toolbar off the list and out of the window without deleting it, so
    // the pointer can still be used below, where the host no longer knows it.
    manager.UnRegisterToolBar(toolbar);
    EXPECT_TRUE(Host().ModuleToolBars().empty());
    EXPECT_EQ(toolbar->parent(), nullptr) << "the toolbar is the module's again";
    EXPECT_EQ(Send(WM_MAINFRM_TOOLBAR, reinterpret_cast<WPARAM>(toolbar), TOOLBAR_HIDE), -1);
}

TEST_F(CModuleHostTest, FramesAndViewsAreActivatedByTheirTabs)
{
    Load({{3, "TestView", kViewFile, true, false, false, nullptr}});
    ASSERT_EQ(Host().LoadingModuleByName("TestView"), 1);
    QWidget* first = Host().LastOpenedView();
    ASSERT_EQ(Host().LoadingModuleByName("TestView"), 1);
    QMdiSubWindow* firstTab = CDocumentTemplate::ParentFrame(first);
    ASSERT_NE(firstTab, nullptr);
    // The second open made its own tab the active one. If the first were active already, the
    // activation below would prove nothing.
    ASSERT_NE(m_frame->MdiArea()->activeSubWindow(), firstTab);

    QLabel stranger;
    EXPECT_EQ(Send(WM_MAINFRM_ACTIVATE_FRAME, 0, reinterpret_cast<LPARAM>(&stranger)), -1);
    // The manager is given the widget inside the tab, not the tab, and the host finds the
    // surrounding subwindow.
    CModuleManager().ActivateFrame(firstTab->widget());
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow(), firstTab);
    EXPECT_NE(LogText().find("CMainFrame::OnActivateTabbedView("), std::string::npos);

    // Views by a part of their document's title.
    CDocumentTemplate* tpl = Host().DocTemplates().at(0);
    CDocument* second = tpl->GetDocuments().at(1);
    second->SetTitle("TestView capture 2");
    // The answer is 1 whether or not a title matches, so the active tab tells the difference: it
    // stays put for "no such title" and moves for "capture", which is part of "TestView capture
    // 2".
    EXPECT_EQ(Host().ActivateModuleViews("testview", "no such title"), 1);
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow(), firstTab);
    EXPECT_EQ(Host().ActivateModuleViews("testview", "capture"), 1);
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow(), CDocumentTemplate::ParentFrame(second->GetFirstView()));
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow()->windowTitle(), "TestView capture 2");
}

TEST_F(CModuleHostTest, UnloadingRunsTermThenDeletesTheModulesWidgetsThenClosesTheLibrary)
{
    std::vector<TestModuleProbe*> probes = Load({{0, "TestView", kViewFile, true, true, false, nullptr},
                                                 {5, "TestPane", kPaneFile, false, false, false, nullptr},
                                                 {2, "NeverOpened", kViewNoInitFile, true, true, false, nullptr}});
    ASSERT_EQ(Host().LoadingModuleByName("TestView"), 1);
    ASSERT_EQ(Host().LoadingModuleByName("TestPane"), 1);
    // The exception must stay inside this module's Term step: its widgets are still deleted, its
    // library is still closed, and the next module still gets its own Term.
    probes[0]->throwInTerm = true;

    EXPECT_EQ(Host().CloseModule(), 1);
    const std::vector<std::string>& view = probes[0]->events;
    // The widgets' destructors are code in the library, so they have to run before it is unloaded;
    // running one afterwards would jump into unmapped memory.
    EXPECT_LT(IndexOf(view, "Term"), IndexOf(view, "~View"));
    EXPECT_LT(IndexOf(view, "Term"), IndexOf(view, "~Stray")) << "what the module left behind";
    EXPECT_LT(IndexOf(view, "~View"), IndexOf(view, "unload"));
    // Needed beside the order check above, which would also pass if ~Stray had not been recorded.
    EXPECT_LT(IndexOf(view, "~Stray"), view.size());
    EXPECT_EQ(view.back(), "unload");

    const std::vector<std::string>& pane = probes[1]->events;
    EXPECT_EQ(probes[1]->term, 1) << "a throwing Term does not stop the others";
    EXPECT_LT(IndexOf(pane, "Term"), IndexOf(pane, "~PaneWindow"));
    EXPECT_EQ(pane.back(), "unload");

    EXPECT_EQ(probes[2]->events, std::vector<std::string>{"unload"}) << "loaded, never initialised: no Term";
    EXPECT_TRUE(m_frame->findChildren<CUserPane*>().empty());
    EXPECT_TRUE(Host().ModuleToolBars().empty());
    EXPECT_TRUE(Host().DocTemplates().empty());

    const std::string log = LogText();
    for (const char* line : {"Terminating TestView", "Quit TestView throw exception", "Terminating TestPane",
                             "FreeLibrary libzirk_test_view.so ...", "FreeLibrary libzirk_test_view_noinit.so ...",
                             "CloseModule end."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("Terminating NeverOpened"), std::string::npos);
}

TEST_F(CModuleHostTest, LogImportGoesToTheLoggerModuleOffline)
{
    TestModuleProbe* probe = Load({{1, "Logger", kViewFile, false, false, false, nullptr}}).front();
    ASSERT_NE(probe, nullptr);
    // A disabled QAction ignores trigger(), so it is enabled here to make sure the request reaches
    // the host.
    m_frame->Action(ID_FILE_OPENLOGFILE)->setEnabled(true);
    m_frame->Action(ID_FILE_OPENLOGFILE)->trigger();
    EXPECT_EQ(probe->importLog, 1);
}

TEST(CModuleHostSiteTest, PanesDockInTheSitesWindowAndTheLogImportIsOfferedOnlyOffline)
{
    // Declared before the host so that it is destroyed after it, and filled only once the library
    // is loaded and can export the attach function.
    std::unique_ptr<TestModuleProbe> probe; // outlives the module, which notes its unloading
    CPlainSite site;
    CModuleHost host(site);
    host.SetModuleFolder(ZIRK_TEST_MODULE_DIR);
    host.SetModuleTable({{1, "Logger", kViewFile, false, false, false, nullptr}});
    host.LoadAllModuleLibraries();
    probe.reset(AttachProbe(host.Modules().front()));
    ASSERT_NE(probe, nullptr);

    host.OnImportLog();
    EXPECT_EQ(probe->importLog, 1);
    // Only the site's answer changes; the same call now leaves the count at 1.
    site.m_online = true;
    host.OnImportLog();
    EXPECT_EQ(probe->importLog, 1) << "online there is no log to import";

    // Declared after the host, so it is destroyed before it. The pane must therefore be
    // unregistered within the test, which takes the window out of the dock and leaves it without a
    // parent.
    auto window = std::make_unique<QLabel>(QStringLiteral("pane")); // the module's: the pane gives it back
    PANE_INFO pane;
    pane.window = window.get();
    pane.name = "Site Pane";
    pane.alignment = PANE_ALIGN_BOTTOM;
    // Called directly, the host answers 0 for success, both here and when unregistering.
    EXPECT_EQ(host.OnRegisterPane(pane), 0);
    CUserPane* dock = host.FindUserPane("Site Pane");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->parentWidget(), &site.m_window);
    EXPECT_EQ(site.m_window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_EQ(host.OnUnregisterPane("Site Pane"), 0);
    EXPECT_TRUE(site.m_window.findChildren<CUserPane*>().empty());
    EXPECT_EQ(window->parent(), nullptr);

    EXPECT_EQ(host.CloseModule(), 1);
    EXPECT_EQ(probe->events.back(), "unload");
}
} // namespace
