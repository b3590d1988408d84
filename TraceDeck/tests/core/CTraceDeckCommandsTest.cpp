// The log viewer's commands: the enabling rules, the key map, row navigation and the position
// text as tables; bookmarking, the same-message scan, Add to Filter and the column menu
// through the controller with a window double over a generated saved log.
#include "FakeLogLoaderImc.h"
#include "ImcTestSupport.h"
#include "TraceDeckTestSupport.h"
#include "TraceDeckViewDouble.h"
#include "core/CBookmarkStore.h"
#include "core/CFindWorkflow.h"
#include "core/COmnitraceFileParser.h"
#include "core/CProcessOfflineJob.h"
#include "core/CSameBookmarkLoader.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"

#include <gtest/gtest.h>

using Ctl = CTraceDeckController;

// NavigateRow is a pure function of key, selected row and row count, so the paging rules can be
// checked without a window. At an edge of the page the answer is a page change instead of a
// selection; a row inside the page yields a target clipped to 0..count-1.
TEST(CTraceDeckNavigationTest, RowKeysMoveWithinThePageAndAskForTheNextOneAtItsEdges)
{
    using Move = Ctl::RowMove;
    // A page step is 30 rows: page up from 45 selects 15, while from 10 it would reach -20 and is
    // clipped to 0. Page down from 980 would reach 1010 and is clipped to 999. With no selection
    // the step starts from -1, giving 29 in a long list and 11 in one of 12 rows. The bottom case,
    // row 0 of an empty list, asks for neither a selection nor a page.
    const struct {
        unsigned key;
        int row;
        int count;
        Move move;
    } cases[] = {
        {WM_TD_FRM_ROW_UP, 0, 1000, {Move::previousPage}},
        {WM_TD_FRM_ROW_PAGE_UP, 0, 1000, {Move::previousPage}},
        {WM_TD_FRM_ROW_HOME, 0, 1000, {Move::previousPage}},
        {WM_TD_FRM_ROW_UP, 10, 1000, {Move::select, 9}},
        {WM_TD_FRM_ROW_PAGE_UP, 10, 1000, {Move::select, 0}},
        {WM_TD_FRM_ROW_PAGE_UP, 45, 1000, {Move::select, 15}},
        {WM_TD_FRM_ROW_HOME, 10, 1000, {Move::select, 0}},
        {WM_TD_FRM_ROW_DOWN, 999, 1000, {Move::nextPage}},
        {WM_TD_FRM_ROW_PAGE_DOWN, 999, 1000, {Move::nextPage}},
        {WM_TD_FRM_ROW_END, 999, 1000, {Move::nextPage}},
        {WM_TD_FRM_ROW_DOWN, 10, 1000, {Move::select, 11}},
        {WM_TD_FRM_ROW_PAGE_DOWN, 980, 1000, {Move::select, 999}},
        {WM_TD_FRM_ROW_END, 10, 1000, {Move::select, 999}},
        // Nothing selected: only the keys down the list act, from the top.
        {WM_TD_FRM_ROW_UP, -1, 1000, {}},
        {WM_TD_FRM_ROW_PAGE_UP, -1, 1000, {}},
        {WM_TD_FRM_ROW_HOME, -1, 1000, {}},
        {WM_TD_FRM_ROW_DOWN, -1, 1000, {Move::select, 0}},
        {WM_TD_FRM_ROW_PAGE_DOWN, -1, 1000, {Move::select, 29}},
        {WM_TD_FRM_ROW_PAGE_DOWN, -1, 12, {Move::select, 11}},
        {WM_TD_FRM_ROW_END, -1, 12, {Move::select, 11}},
        // One row is both edges.
        {WM_TD_FRM_ROW_UP, 0, 1, {Move::previousPage}},
        {WM_TD_FRM_ROW_DOWN, 0, 1, {Move::nextPage}},
        {WM_TD_FRM_ROW_DOWN, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const Move move = Ctl::NavigateRow(c.key, c.row, c.count);
        // The key is printed as its offset from WM_USER, which is easier to match to a message
        // definition than the full value.
        EXPECT_EQ(move, c.move) << "key " << c.key - WM_USER << " row " << c.row << " of " << c.count;
    }
}

// PositionText takes the current number m and the log's first and last numbers f and l. The
// percentage is (m-f)/(l-f) and the page is (m-f)/1000+1 of (l-f)/1000+1 in whole numbers. A
// number outside f..l gives an empty text instead of a clamped one.
TEST(CTraceDeckNavigationTest, PositionAndPageTexts)
{
    // Worked case: 5250 in 5000..6000 is 250 of 1000, so 25.0% on page 1, and 1000/1000+1 makes
    // two pages. The case past 2^32 is 1000 of 1999, which rounds to 50.0%; arithmetic on the
    // numbers cut to 32 bits could not be trusted to give that for other ranges.
    const struct {
        bool online;
        uint64_t m, f, l;
        const char* text;
    } cases[] = {
        {false, 0, 0, 499, "    Log Position: 0.0%  |  Page:1/1"},
        {false, 499, 0, 499, "    Log Position: 100.0%  |  Page:1/1"},
        {false, 0, 0, 2500, "    Log Position: 0.0%  |  Page:1/3"},
        {false, 1000, 0, 2500, "    Log Position: 40.0%  |  Page:2/3"},
        {false, 2500, 0, 2500, "    Log Position: 100.0%  |  Page:3/3"},
        {true, 5250, 5000, 6000, "    Position: 25.0%  |  Page:1/2"},
        // A log of one message: no division by zero.
        {false, 7, 7, 7, "    Log Position: 100.0%  |  Page:1/1"},
        {true, 7, 7, 7, "    Position: 100.0%  |  Page:1/1"},
        // Beyond 2^32: the differences count.
        {false, (1ull << 32) + 1000, 1ull << 32, (1ull << 32) + 1999, "    Log Position: 50.0%  |  Page:2/2"},
        {false, 3, 5, 10, ""},
        {false, 11, 5, 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ctl::PositionText(c.online, c.m, c.f, c.l), c.text) << c.m << " in " << c.f << ".." << c.l;
}

// CommandEnabled decides from a CommandState alone. Each state below is a copy of an earlier one
// with a few fields changed, so a difference between two cases points to the field that causes it.
TEST(CTraceDeckNavigationTest, CommandsAreEnabledByModeRunStateBookmarksAndChipType)
{
    Ctl::CommandState offline;
    offline.online = false;
    Ctl::CommandState running = offline;
    running.online = true;
    running.runState = Ctl::kRunning;
    // The fourth flag, paging, stays set while running. The refusal of CmdFileStart and
    // CmdPrevPage in the running case therefore comes from the run state and not from this flag.
    running.enablers = {false, true, true, true};
    Ctl::CommandState paused = running;
    paused.runState = Ctl::kHalted;
    paused.enablers = {true, false, true, true};
    Ctl::CommandState busy = offline;
    // Clearing only the paging flag refuses the four page commands, while CmdGoTo stays enabled.
    busy.enablers.paging = false;
    Ctl::CommandState marked = offline;
    marked.bookmarks = 2;
    // Bookmarks exist here as in the marked state, yet the bookmark commands must stay disabled
    // while the capture runs.
    Ctl::CommandState markedRunning = running;
    markedRunning.bookmarks = 2;
    // The two chip types separate two rules: CmdColumnOwnerName is enabled for both 100 and 200,
    // CmdLogColor only for 200. The plain offline state, with the chip left at its default,
    // enables neither.
    Ctl::CommandState chip200 = offline;
    chip200.chip = 200;
    Ctl::CommandState chip100 = offline;
    chip100.chip = 100;

    const struct {
        const char* name;
        // The state is held by reference, so the states above have to be named locals that outlive
        // the table.
        const Ctl::CommandState& state;
        std::vector<unsigned> enabled;
        std::vector<unsigned> disabled;
    } cases[] = {
        {"offline", offline,
         {Ctl::CmdClearLog, Ctl::CmdFind, Ctl::CmdFileStart, Ctl::CmdNextPage, Ctl::CmdCopy, Ctl::CmdGoTo,
          Ctl::CmdSavePageAsText, Ctl::CmdToggleBookmark, Ctl::CmdBookmarkSame, Ctl::CmdShowAsn1Pane,
          Ctl::CmdAddToFilter, Ctl::CmdAddFavorite, Ctl::CmdOpenFs, Ctl::CmdColumnFirst},
         {Ctl::CmdStart, Ctl::CmdPause, Ctl::CmdStop, Ctl::CmdViewBookmarks, Ctl::CmdNextBookmark,
          Ctl::CmdDeleteAllBookmarks, Ctl::CmdLogColor, Ctl::CmdColumnOwnerName}},
        {"running", running,
         {Ctl::CmdPause, Ctl::CmdStop, Ctl::CmdClearLog, Ctl::CmdCopy, Ctl::CmdAddToFilter},
         {Ctl::CmdStart, Ctl::CmdFind, Ctl::CmdFileStart, Ctl::CmdPrevPage, Ctl::CmdGoTo, Ctl::CmdSavePageAsText,
          Ctl::CmdToggleBookmark, Ctl::CmdShowAsn1Pane, Ctl::CmdShowStructPane, Ctl::CmdOpenFs}},
        {"paused", paused,
         {Ctl::CmdStart, Ctl::CmdStop, Ctl::CmdFileEnd, Ctl::CmdGoTo, Ctl::CmdToggleBookmark, Ctl::CmdOpenFs},
         {Ctl::CmdPause, Ctl::CmdViewBookmarks}},
        {"busy", busy, {Ctl::CmdGoTo}, {Ctl::CmdFileStart, Ctl::CmdPrevPage, Ctl::CmdNextPage, Ctl::CmdFileEnd}},
        {"bookmarked", marked,
         {Ctl::CmdViewBookmarks, Ctl::CmdNextBookmark, Ctl::CmdPrevBookmark, Ctl::CmdDeleteAllBookmarks}, {}},
        {"bookmarked while running", markedRunning, {}, {Ctl::CmdViewBookmarks, Ctl::CmdNextBookmark}},
        {"chip 200", chip200, {Ctl::CmdLogColor, Ctl::CmdColumnOwnerName}, {}},
        {"chip 100", chip100, {Ctl::CmdColumnOwnerName}, {Ctl::CmdLogColor}},
    };
    // The lists name only the commands a case is about. A command in neither list is not checked
    // for that state, so a new rule needs its command added here.
    for (const auto& c : cases) {
        for (unsigned command : c.enabled)
            EXPECT_TRUE(Ctl::CommandEnabled(command, c.state)) << c.name << ": " << command;
        for (unsigned command : c.disabled)
            EXPECT_FALSE(Ctl::CommandEnabled(command, c.state)) << c.name << ": " << command;
    }
}

// MapKey turns a key and the modifiers passed with it into an action: a command, a window message
// or a search direction. An empty action means that the key is not one of the list's.
TEST(CTraceDeckNavigationTest, KeysMapWithTheModifiersOfTheirEvent)
{
    using Key = Ctl::Key;
    using Action = Ctl::KeyAction;
    // Ctrl is looked at before Shift for F2, so Ctrl+Shift+F2 toggles like Ctrl+F2 instead of
    // going to the previous bookmark. The row keys shown with Ctrl or Shift map as they do bare,
    // as with Shift+Down and Ctrl+Home. Ctrl+S carries neither a command nor a message, but its
    // third value still makes it differ from the empty action.
    const struct {
        Key key;
        bool ctrl, shift, alt;
        Action action;
    } cases[] = {
        {Key::F, true, false, false, {Ctl::CmdFind, 0, false}},
        {Key::G, true, false, false, {0, WM_TD_FRM_GOTO_DIALOG, true}},
        {Key::S, true, false, false, {0, 0, true}},
        {Key::C, true, false, false, {Ctl::CmdCopy, 0, false}},
        {Key::B, true, false, false, {Ctl::CmdViewBookmarks, 0, false}},
        {Key::F2, true, false, false, {0, WM_TD_FRM_TOGGLE_BOOKMARK, true}},
        {Key::F2, true, true, false, {0, WM_TD_FRM_TOGGLE_BOOKMARK, true}},
        {Key::F2, false, false, false, {Ctl::CmdNextBookmark, 0, false}},
        {Key::F2, false, true, false, {Ctl::CmdPrevBookmark, 0, false}},
        {Key::Up, false, false, false, {0, WM_TD_FRM_ROW_UP, false}},
        {Key::Down, false, true, false, {0, WM_TD_FRM_ROW_DOWN, false}},
        {Key::PageUp, false, false, false, {0, WM_TD_FRM_ROW_PAGE_UP, false}},
        {Key::PageDown, true, false, false, {0, WM_TD_FRM_ROW_PAGE_DOWN, false}},
        {Key::Home, false, false, false, {0, WM_TD_FRM_ROW_HOME, false}},
        {Key::Home, true, false, false, {0, WM_TD_FRM_ROW_HOME, false}},
        {Key::End, false, false, false, {0, WM_TD_FRM_ROW_END, false}},
        // The search's quick keys only bare.
        {Key::F3, false, false, false, {0, 0, false, CFindWorkflow::kBackward}},
        {Key::F4, false, false, false, {0, 0, false, CFindWorkflow::kForward}},
        {Key::F3, false, true, false, {}},
        {Key::F4, true, false, false, {}},
        // Letters without Ctrl are typing.
        {Key::G, false, false, false, {}},
        {Key::C, false, true, false, {}},
        {Key::Other, true, false, false, {}},
        // Held with Alt a key is not the list's, whatever else is held: Alt+F4 closes the
        // window and finds nothing.
        {Key::F4, false, false, true, {}},
        {Key::F3, false, false, true, {}},
        {Key::F2, false, true, true, {}},
        {Key::Down, false, false, true, {}},
        {Key::Home, true, false, true, {}},
        {Key::F, true, false, true, {}},
        {Key::F2, true, false, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ctl::MapKey(c.key, c.ctrl, c.shift, c.alt), c.action)
            << static_cast<int>(c.key) << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt;
}

// Opens a real controller over a generated log file, with the loader and the view replaced by
// doubles. The sample database is loaded anew for each test, and the filter of index 0 is deleted
// from the process-wide filter manager afterwards, so one test's filter does not reach the next.
class CTraceDeckCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { tdtest::LoadSampleDatabase(); }
    void TearDown() override { CFilterMgr::Instance().DeleteOldFilter(0); }

    // A saved log of count messages, shown on its first page.
    std::unique_ptr<CTraceDeckController> OpenLog(uint64_t count, tdtest::ViewDouble& view)
    {
        // The log must be written and announced, and the mode set to offline, before the
        // controller is built and started, since that is when it picks up its log. The numbers
        // begin at 0, so on the first page a row's index equals its message number.
        const std::string path = m_dir / "saved.otr";
        genlog::WriteLog(path, genlog::Count(count, 0));
        m_loader.AnnounceLog(path, {0}, {1}, true);
        m_config.SetBool("Common\\IsOnline", false);
        auto window = std::make_unique<CTraceDeckController>(m_services.Get(), m_config, view);
        window->Start();
        Settle(*window);
        return window;
    }
    // Plays the user-interface thread until the page read has ended. It returns void because
    // ASSERT_TRUE needs that; a timeout ends only this helper, and the calling test goes on with a
    // recorded failure.
    void Settle(CTraceDeckController& window)
    {
        ASSERT_TRUE(m_services.Sinks().DrainUntil([&] {
            // A window without a pager, or a pager without a reader, has nothing to read and
            // counts as settled.
            CLogPager* pager = window.OfflineJob();
            return !window.IsBusy() && (!pager || !pager->GetPageReader() || !pager->GetPageReader()->IsBusy());
        }));
        // The condition can become true with calls still queued, so the rest is delivered before
        // the test looks at the view.
        m_services.Sinks().DrainAll();
    }
    // Waits up to ten seconds for the bookmark store to finish its work. A window without a store
    // gives false, so the caller's check fails instead of dereferencing null.
    bool StoreIdle(CTraceDeckController& window)
    {
        return window.BookmarkStore() && window.BookmarkStore()->WaitIdle(std::chrono::seconds(10));
    }

    // The directory comes first because members are destroyed in reverse order: the configuration
    // and the services are gone before the directory that holds their files.
    zirktest::TempDir m_dir;
    zirktest::FakeLogLoaderImc m_loader;
    tdtest::Services m_services;
    CXMLAdapter m_config{m_dir / "zirk.xml"};
};

TEST_F(CTraceDeckCommandsTest, InsertRemoveBookmarkAsksOnlyWhenTheRowIsNotBookmarked)
{
    tdtest::ViewDouble view;
    auto window = OpenLog(50, view);
    ASSERT_NE(window->BookmarkStore(), nullptr);
    ASSERT_EQ(view.stores.back(), window->BookmarkStore()) << "the bookmark list follows the new store";

    view.selected = 5;
    // One description is one answer: it serves the question for row 5 and leaves none for the
    // question after it.
    view.descriptions = {"handover"};
    window->RunCommand(Ctl::CmdToggleBookmark);
    EXPECT_EQ(view.asked, 1);
    // This one is an ASSERT because at(5) in the next check would throw if the bookmark were
    // missing.
    ASSERT_EQ(window->BookmarkStore()->GetBookmarks().count(5), 1u);
    EXPECT_EQ(*window->BookmarkStore()->GetBookmarks().at(5)->Field("Description"), "handover");
    EXPECT_EQ(view.marks, std::vector<int>{5});
    EXPECT_TRUE(window->IsCommandEnabled(Ctl::CmdViewBookmarks));

    // Cancel adds nothing.
    view.selected = 6;
    // The only description has been used, so the double answers this question as a cancel. The
    // question is counted, but no bookmark may appear.
    window->RunCommand(Ctl::CmdToggleBookmark);
    EXPECT_EQ(view.asked, 2);
    EXPECT_EQ(window->BookmarkStore()->GetBookmarks().count(6), 0u);

    view.selected = 5;
    // Calls the handler directly instead of going through RunCommand, so the removal is checked by
    // the second way in.
    window->OnToggleBookmark();
    EXPECT_EQ(view.asked, 2) << "a bookmarked row is unbookmarked without asking";
    EXPECT_EQ(window->BookmarkStore()->GetBookmarks().count(5), 0u);
    EXPECT_EQ(view.unmarks, std::vector<int>{5});

    // No selection: nothing, not even a question.
    view.selected = -1;
    window->RunCommand(Ctl::CmdToggleBookmark);
    EXPECT_EQ(view.asked, 2);
    EXPECT_TRUE(StoreIdle(*window));
}

// Bookmarks belong to message numbers and marks to rows. With 1000 rows to a page, row 200 of the
// second page is message 1200, and its mark has to go and return as pages change.
TEST_F(CTraceDeckCommandsTest, ARowOfABookmarkedMessageIsMarkedWhenItsPageIsShown)
{
    tdtest::ViewDouble view;
    auto window = OpenLog(2500, view);
    window->RunCommand(Ctl::CmdNextPage);
    Settle(*window);
    ASSERT_EQ(window->RowNumber(0), 1000u);
    view.selected = 200;
    view.descriptions = {"later"};
    window->RunCommand(Ctl::CmdToggleBookmark);
    // The toggle itself marks the row at once, without the page being read again.
    EXPECT_EQ(view.marks, std::vector<int>{200});
    window->RunCommand(Ctl::CmdFileStart);
    Settle(*window);
    ASSERT_EQ(window->RowNumber(0), 0u);
    EXPECT_TRUE(view.marks.empty()) << "message 1200 is not on the first page";
    window->RunCommand(Ctl::CmdNextPage);
    Settle(*window);
    ASSERT_EQ(window->RowNumber(0), 1000u);
    // This mark comes from showing the page: the store still holds 1200, which falls on row 200
    // again.
    EXPECT_EQ(view.marks, std::vector<int>{200});
    EXPECT_TRUE(StoreIdle(*window));
}

TEST_F(CTraceDeckCommandsTest, SameMessageScanBookmarksEveryMessageWithTheReferencesIdUnderAProgressWindow)
{
    tdtest::ViewDouble view;
    auto window = OpenLog(2500, view);

    // Message 0 (row 0 of the first page) is no reference: nothing starts.
    view.selected = 0;
    window->RunCommand(Ctl::CmdBookmarkSame);
    // Message number 0 is refused as a reference although such a message exists in this log. The
    // queue is then drained so that a progress window opened late would be seen too.
    EXPECT_FALSE(window->SameBookmarkLoader()->IsBusy());
    m_services.Sinks().DrainAll();
    EXPECT_TRUE(view.progress.empty());

    view.selected = 3;
    window->RunCommand(Ctl::CmdBookmarkSame);
    // Waits for both the closing of the progress window and the loader's own end, since either
    // alone could come first.
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] {
        return !view.progress.empty() && view.progress.back() == "close" && !window->SameBookmarkLoader()->IsBusy();
    }));
    m_services.Sinks().DrainAll();
    // The drain before this delivers what the scan left queued, the wait lets the store finish,
    // and the drain after it delivers what came meanwhile. Only then are the bookmarks and the
    // progress calls compared.
    ASSERT_TRUE(StoreIdle(*window));
    m_services.Sinks().DrainAll();
    // The range is the last number minus the first, 2499 - 0, and not the 2500 messages. The last
    // position reported before the closing equals it, so the bar ends full.
    EXPECT_EQ(view.progress.front(), "show 2499");
    EXPECT_EQ(view.progress[view.progress.size() - 2], "pos 2499");
    EXPECT_FALSE(window->IsBusy());
    const auto& bookmarks = window->BookmarkStore()->GetBookmarks();
    ASSERT_FALSE(bookmarks.empty());
    EXPECT_EQ(bookmarks.count(3), 1u) << "the reference is one of its kind";
    // Fewer bookmarks than messages shows that the scan compares ids and does not simply mark the
    // whole log.
    EXPECT_LT(bookmarks.size(), 2500u);

    // Unbookmarking the same kind takes them all away again.
    view.progress.clear();
    // The progress list was emptied first because the earlier scan's closing entry would satisfy
    // the wait below at once. Row 3 is still selected, so the reference is the same.
    window->RunCommand(Ctl::CmdUnbookmarkSame);
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] {
        return !view.progress.empty() && view.progress.back() == "close" && !window->SameBookmarkLoader()->IsBusy();
    }));
    ASSERT_TRUE(StoreIdle(*window));
    m_services.Sinks().DrainAll();
    EXPECT_TRUE(window->BookmarkStore()->GetBookmarks().empty());
}

// Rows handed to the list directly: one with a database id, one without.
TEST_F(CTraceDeckCommandsTest, AddToFilterPostsTheRefreshOnlyForARowWithAnId)
{
    tdtest::ViewDouble view;
    // Online and not started, so no log is read and the list holds just the rows handed to it.
    m_config.SetBool("Common\\IsOnline", true);
    CTraceDeckController window(m_services.Get(), m_config, view);
    // The map is ordered by number, so message 10 becomes row 0 and message 11, which has no
    // MessageId, becomes row 1.
    ParsedRows rows;
    rows[10] = {{"Index", "10"}, {"MessageId", "4660"}};
    rows[11] = {{"Index", "11"}};
    window.OnPageLoaded(rows, false);
    ASSERT_EQ(window.RowCount(), 2);

    // The probe has to be listening before either command runs, or a message posted by the first
    // would go unseen.
    zirktest::ImcProbe refresh({IMC_REFRESH_VIEWER_BY_FILTER});
    view.selected = 1;
    window.RunCommand(Ctl::CmdAddToFilter);
    // The hub is drained before counting; otherwise a count of 0 could just mean that the message
    // had not arrived yet.
    ASSERT_TRUE(zirktest::DrainImcHub());
    EXPECT_EQ(refresh.Count(), 0u) << "a row without an id posts nothing";

    view.selected = 0;
    window.RunCommand(Ctl::CmdAddToFilter);
    ASSERT_TRUE(refresh.WaitFor(1));
    // Waiting for one message does not rule out a second, so the hub is drained once more before
    // the exact count.
    ASSERT_TRUE(zirktest::DrainImcHub());
    EXPECT_EQ(refresh.Count(), 1u);
}

// The database is replaced while the window stays open, so the menu must ask for the owners each
// time it opens. Chip types 100 and 200 keep the column; 0 hides it.
TEST_F(CTraceDeckCommandsTest, OpeningTheColumnMenuHidesOwnerNameUnlessTheDatabaseHasOwners)
{
    tdtest::ViewDouble view;
    m_config.SetBool("Common\\IsOnline", true);
    CTraceDeckController window(m_services.Get(), m_config, view);
    const struct {
        int chip;
        std::vector<std::string> hidden;
    } cases[] = {{100, {}}, {200, {}}, {0, {"OwnerName"}}};
    for (const auto& c : cases) {
        tdtest::LoadSampleDatabase(c.chip);
        view.hidden.clear();
        window.OnColumnMenu();
        EXPECT_EQ(view.hidden, c.hidden) << c.chip;
        // The hidden column and the disabled command have to follow the same rule, so both are
        // checked against the one expected list.
        EXPECT_EQ(window.IsCommandEnabled(Ctl::CmdColumnOwnerName), c.hidden.empty()) << c.chip;
    }
}
