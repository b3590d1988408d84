/*
 * Drives the viewer's controller from a log or capture announced by a fake loader through to what
 * a view double was told to show. Reads finish on other threads and their results wait in the
 * sinks, so a test has to drain these, and the message hub where a message was sent, before it
 * looks at the rows, the status text or the boxes shown. Several tests skip the reader and hand
 * rows straight to the controller to reach exact row counts and layouts. The tests at the end
 * check pane settings and number parsing without a window.
 */
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowImc.h"
#include "FindDialogViewDouble.h"
#include "ImcTestSupport.h"
#include "TraceDeckTestSupport.h"
#include "TraceDeckViewDouble.h"
#include "core/CFindDialogLogic.h"
#include "core/CFindWorkflow.h"
#include "core/CImcBulidIn.h"
#include "core/COmnitraceFileParser.h"
#include "core/CProcessOfflineJob.h"
#include "core/CProcessOnlineJob.h"
#include "core/CTraceDeckController.h"
#include "core/CTraceDeckPaneKeys.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Boxes = std::vector<std::string>;

// The extra fields follow the two basic ones and replace nothing: an extra Message makes a second
// field of that name.
RowFields LiveFields(uint64_t number, std::vector<std::pair<std::string, std::string>> extra = {})
{
    RowFields fields = {{"Index", std::to_string(number)}, {"Message", "m" + std::to_string(number)}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return fields;
}

// A live row as it comes when the parser's thread had no layout to prepare it for.
CLiveRow LiveRow(uint64_t number, std::vector<std::pair<std::string, std::string>> extra = {})
{
    // With a null layout the row carries no cells made for the current columns, so the controller
    // has to build them when the row arrives.
    return CLiveRow::Prepare(number, LiveFields(number, std::move(extra)), nullptr);
}

} // namespace

// Holds what a window needs and resets the state shared by the whole process: the sample database
// before each test, and filter 0 after it.
class CTraceDeckControllerTest : public ::testing::Test {
protected:
    void SetUp() override { tdtest::LoadSampleDatabase(); }
    void TearDown() override { CFilterMgr::Instance().DeleteOldFilter(0); }

    // Writes the log and returns its path, so that a test can pass it on to the loader. The file
    // lies in the test's own directory and goes with it.
    std::string Log(const std::string& name, CLogGenerator::Options options)
    {
        const std::string path = m_dir / name;
        genlog::WriteLog(path, options);
        return path;
    }
    // Sets the mode before the controller is built, then starts it. It does not wait for the first
    // page; a test that needs the rows calls Settle next.
    std::unique_ptr<CTraceDeckController> Window(bool online, tdtest::ViewDouble& view)
    {
        m_config.SetBool("Common\\IsOnline", online);
        auto window = std::make_unique<CTraceDeckController>(m_services.Get(), m_config, view);
        window->Start();
        return window;
    }
    // Plays the user-interface thread until the window is no longer busy and nothing waits.
    void Settle(CTraceDeckController& window)
    {
        ASSERT_TRUE(m_services.Sinks().DrainUntil([&] {
            // Uses the saved log's job if there is one, otherwise the live one. Both are cast to
            // their common base because the two branches of the conditional need one type.
            CLogPager* pager = window.OfflineJob() ? static_cast<CLogPager*>(window.OfflineJob())
                                                   : static_cast<CLogPager*>(window.OnlineJob());
            return !window.IsBusy() && (!pager || !pager->GetPageReader() || !pager->GetPageReader()->IsBusy());
        }));
        m_services.Sinks().DrainAll();
    }
    // Cells are found by column name, since a row's texts follow the order of the shown columns,
    // which can change.
    int Column(const std::string& name) { return m_services.Columns().ColumnOf(name); }

    zirktest::TempDir m_dir;
    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    tdtest::Services m_services;
    CXMLAdapter m_config{m_dir / "zirk.xml"};
};

TEST_F(CTraceDeckControllerTest, ASavedLogOpensOnItsFirstPageTitledWithItsFileName)
{
    m_loader.AnnounceLog(Log("saved.otr", genlog::Count(2500, 0)), {0}, {1}, true);
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    Settle(*window);

    // The log's 2500 messages make three pages; the first holds the numbers 0 to 999.
    std::vector<uint64_t> first(1000);
    std::iota(first.begin(), first.end(), 0);
    EXPECT_EQ(view.Numbers(), first);
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.title, "TraceDeck - saved.otr");
    EXPECT_EQ(view.status, "    Log Position: 0.0%  |  Page:1/3");
    // Only paging is enabled: a saved log has no capture to start, pause or stop, and so its run
    // state stays unknown.
    EXPECT_EQ(window->GetEnablers(), (CTraceDeckController::Enablers{false, false, false, true}));
    EXPECT_EQ(window->GetRunState(), CTraceDeckController::kRunUnknown);
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(m_services.Notifier().Shown().empty());
}

TEST_F(CTraceDeckControllerTest, ASavedLogsRowsTakeTheColourOfTheirLogSource)
{
    // The sample database is not of chip type 200: bytes 0 and 3 read as source 3, others as 0.
    CLogGenerator::Options options = genlog::Count(40, 0);
    // The generator goes through these four bytes in turn, so row i has source i % 4 of the list.
    // Bytes 0 and 3 take colour 3, bytes 1 and 7 colour 0, which gives the repeating pattern of
    // the expected array.
    options.logSources = {0, 1, 3, 7};
    m_loader.AnnounceLog(Log("sources.otr", options), {0}, {1}, true);
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    Settle(*window);

    ASSERT_EQ(view.rows.size(), 40u);
    const uint32_t ap = CLogColors::kDefaults[3], bp = CLogColors::kDefaults[0];
    const uint32_t expected[] = {ap, bp, ap, bp};
    for (size_t i = 0; i < view.rows.size(); ++i) {
        EXPECT_TRUE(view.rows[i].hasColor) << i;
        EXPECT_EQ(view.rows[i].color, expected[i % 4]) << i;
    }
}

// The list holds 1000 rows at most. The row that would be number 1001 empties it first and becomes
// row 0, and the table from row to message id starts again with it.
TEST_F(CTraceDeckControllerTest, LiveRowsFillTheListAndThe1001stStartsItAgain)
{
    tdtest::ViewDouble view;
    CTraceDeckController window(m_services.Get(), m_config, view); // online, not started
    LiveRows rows;
    for (uint64_t n = 0; n < 1000; ++n)
        rows.emplace(n, LiveRow(n, {{"MessageId", "77"}}));
    window.OnRowsAppended(rows);
    ASSERT_EQ(view.rows.size(), 1000u);
    EXPECT_EQ(window.RowTable().at(999), 77);

    LiveRows next;
    // This row has no MessageId and names a column that does not exist. Neither may cost it its
    // place in the list or its other cells.
    next.emplace(1000, LiveRow(1000, {{"color", "255"}, {"NoSuchColumn", "x"}}));
    // The capitals show that field names are matched without regard to case.
    next.emplace(1001, LiveRow(1001, {{"MESSAGEID", "12"}}));
    window.OnRowsAppended(next);
    ASSERT_EQ(view.Numbers(), (std::vector<uint64_t>{1000, 1001}));
    EXPECT_EQ(window.RowTable(), (std::map<int, int>{{0, 0}, {1, 12}})) << "a row without MessageId gets id 0";
    const auto& row = view.rows[0];
    EXPECT_TRUE(row.hasColor);
    EXPECT_EQ(row.color, 255u);
    EXPECT_EQ(row.texts.at(static_cast<size_t>(Column("Message"))), "m1000");
    EXPECT_EQ(row.texts.at(static_cast<size_t>(Column("Index"))), "1000") << "an unknown name loses only its cell";
    EXPECT_FALSE(view.rows[1].hasColor);
    // The value handed to the view is the number of rows, 2, and not the index of the last row, 1.
    EXPECT_EQ(view.lastRowShown, 2);
    EXPECT_EQ(window.CachedCsvRows(), 0u) << "nothing cached while the flag is off";
}

// A batch that runs past the list's resets shows only the rows after its last one, whether
// or not the rows are cached for CSV (without, the rows before are never visited).
TEST_F(CTraceDeckControllerTest, ABatchPastTheListsResetsShowsOnlyTheRowsAfterTheLast)
{
    // With total = shown + batch, the list ends with (total - 1) % 1000 + 1 rows. For 2 and 2500
    // the total is 2502, which leaves 502 rows, from 12500 - 502 = 11998 on. For 999 and 1 the
    // total is exactly 1000: the list is full but not reset, so it still begins at 0.
    const struct {
        uint64_t shown, batch; // rows 0.. already in the list; then a batch from 10,000
        uint64_t first, count; // what the list shows after the batch
    } cases[] = {
        {2, 2500, 11998, 502}, {0, 2000, 11000, 1000}, {999, 1, 0, 1000}, {500, 1500, 10500, 1000}, {0, 1, 10000, 1},
    };
    zirktest::FakeMainWindowImc mainWindow;
    for (const bool cached : {false, true}) {
        // The flag is set before the window is made, so each case gets a window that starts with
        // the wanted setting.
        m_config.SetBool("TraceDeck\\cachecsvlog", cached);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.shown) + " shown, a batch of " + std::to_string(c.batch) +
                         (cached ? ", cached" : ""));
            tdtest::ViewDouble view;
            auto window = Window(true, view);
            window->Close(); // no live parser: the rows come from the test
            LiveRows before, batch;
            for (uint64_t n = 0; n < c.shown; ++n)
                before.emplace(n, LiveRow(n));
            for (uint64_t n = 10000; n < 10000 + c.batch; ++n)
                batch.emplace(n, LiveRow(n));
            if (!before.empty())
                window->OnRowsAppended(before);
            window->OnRowsAppended(batch);
            ASSERT_EQ(view.rows.size(), c.count);
            EXPECT_EQ(view.rows.front().number, c.first);
            EXPECT_EQ(view.rows.back().number, 10000 + c.batch - 1);
            // The numbers already shown are below 1000 and the batch starts at 10,000, so none
            // repeats and the cache must hold the plain sum, including the rows that were not
            // shown.
            EXPECT_EQ(window->CachedCsvRows(), cached ? c.shown + c.batch : 0);
        }
    }
}

// The parser's thread prepares rows for the columns shown; a row prepared before the user
// changed the columns is built again for the new ones, in its place.
TEST_F(CTraceDeckControllerTest, RowsPreparedForColumnsNoLongerShownAreBuiltAgain)
{
    tdtest::ViewDouble view;
    CTraceDeckController window(m_services.Get(), m_config, view);
    CListColumn& columns = m_services.Columns();
    LiveRows rows;
    // Prepared for the layout in force before the header changes below, so it is out of date when
    // it reaches the controller.
    rows.emplace(1, CLiveRow::Prepare(1, LiveFields(1, {{"MessageId", "5"}}), columns.CurrentLayout()));
    ASSERT_TRUE(columns.ApplyHeader({{"Message", 0, 300}, {"Index", 1, 60}}));
    rows.emplace(2, CLiveRow::Prepare(2, LiveFields(2, {{"Color", "7"}}), columns.CurrentLayout()));
    // The altered text serves as a marker: if the controller built this row again, the cell would
    // read m2.
    rows.at(2).shown.texts.at(0) = "as prepared";
    window.OnRowsAppended(rows);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].texts, (std::vector<std::string>{"m1", "1"})) << "built again for the new columns";
    EXPECT_EQ(view.rows[1].texts, (std::vector<std::string>{"as prepared", "2"})) << "taken as prepared";
    EXPECT_TRUE(view.rows[1].hasColor);
    EXPECT_EQ(view.rows[1].color, 7u);
    // The message ids survive both ways: 5 from the row built again, and 0 for the row without a
    // MessageId.
    EXPECT_EQ(window.RowTable(), (std::map<int, int>{{0, 5}, {1, 0}}));
}

TEST_F(CTraceDeckControllerTest, CachedCsvRowsKeepTheFirstOfANumberAndGoWithAClear)
{
    zirktest::FakeMainWindowImc mainWindow;
    m_config.SetBool("TraceDeck\\cachecsvlog", true);
    tdtest::ViewDouble view;
    auto window = Window(true, view);
    ASSERT_TRUE(window->IsCachingCsv());
    window->Close(); // no live parser: the rows come from the test
    // Two batches bring the same number 5. The list shows both rows, but the cache is keyed by
    // number and still counts one.
    for (const char* text : {"first, with a comma", "second"}) {
        LiveRows rows;
        rows.emplace(5, LiveRow(5, {{"Message", text}}));
        window->OnRowsAppended(rows);
    }
    EXPECT_EQ(window->CachedCsvRows(), 1u);

    // A batch longer than the list: only the rows after the last reset are shown, every row
    // is cached.
    LiveRows batch;
    for (uint64_t n = 100; n < 2600; ++n)
        batch.emplace(n, LiveRow(n, {{"MessageId", std::to_string(n)}}));
    // Taken before the batch so that the difference counts only its appends: one, although the
    // batch passes two resets.
    const int appends = view.appends;
    window->OnRowsAppended(batch);
    EXPECT_EQ(view.appends - appends, 1);
    // Two rows were shown: 998 fill the list, 1,000 more fill it again, 502 stay.
    ASSERT_EQ(view.rows.size(), 502u);
    // The batch ends at 2599, so its last 502 rows begin at 2600 - 502 = 2098.
    EXPECT_EQ(view.rows.front().number, 2098u);
    EXPECT_EQ(window->RowTable().at(501), 2599);
    // One row from before, number 5, and the 2500 rows of the batch.
    EXPECT_EQ(window->CachedCsvRows(), 2501u);
    window->OnClear();
    m_services.Sinks().DrainAll();
    EXPECT_EQ(window->CachedCsvRows(), 0u);
    EXPECT_TRUE(view.rows.empty());
}

TEST_F(CTraceDeckControllerTest, NoMessageRetriesFromTheOtherEndThenClearsWithTheBox)
{
    m_loader.AnnounceLog(Log("saved.otr", genlog::Count(2500, 0)), {0}, {1}, true);
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    Settle(*window);
    ASSERT_EQ(view.rows.size(), 1000u);

    // These two calls leave a filter that lets no message through. They come after the first page
    // is shown, so the read that finds nothing starts from a filled list.
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().CloseEntireFilter();
    const int reads = view.busyTimes;
    window->NextPage(); // 1000.. finds nothing; then the whole log backward, nothing again
    Settle(*window);
    // Both reads make the window busy once, but the pair ends in a single box: the first fruitless
    // read must not report by itself.
    EXPECT_EQ(view.busyTimes - reads, 2) << "the fruitless forward read is tried again from the end";
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(m_services.Notifier().Shown(), Boxes{"Reach file begin/end and get no message to be shown!"});
    EXPECT_EQ(window->GetEnablers(), (CTraceDeckController::Enablers{false, false, false, true}));

    const int before = view.busyTimes;
    window->FileStart(); // covers the whole log at once: no retry
    Settle(*window);
    EXPECT_EQ(view.busyTimes - before, 1);
    EXPECT_EQ(m_services.Notifier().Shown().size(), 2u);
}

// Three outcomes are told apart: a number on record is selected, a number inside the range but
// absent is reported as not found, and one outside the range gets a different box.
TEST_F(CTraceDeckControllerTest, GoingToANumberSelectsItOrSaysItIsNotThere)
{
    constexpr uint64_t kFirst = 5'000'000'000ull; // above 32 bits
    CLogGenerator::Options options = genlog::Count(1500, kFirst);
    options.gapEvery = 97;
    m_loader.AnnounceLog(Log("saved.otr", options), {0}, {1}, true);
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    Settle(*window);
    const std::vector<uint64_t> shown = view.Numbers();
    ASSERT_FALSE(shown.empty());
    uint64_t missing = 0;
    // Looks for the first break in the shown numbers. Zero can stand for "none found yet" because
    // the numbers in this log start at five thousand million.
    for (size_t i = 1; i < shown.size() && !missing; ++i)
        if (shown[i] != shown[i - 1] + 1)
            missing = shown[i - 1] + 1;
    ASSERT_NE(missing, 0u) << "the log has gaps";

    const uint64_t present = shown[700];
    window->GoTo(present);
    Settle(*window);
    ASSERT_GE(view.selected, 0);
    EXPECT_EQ(view.rows[static_cast<size_t>(view.selected)].number, present);
    // The view is scrolled to ten rows beyond the selected one, so that some of what follows can
    // be seen, but not past the last row.
    EXPECT_EQ(view.scrolledTo, std::min(view.selected + 10, static_cast<int>(view.rows.size()) - 1));
    EXPECT_EQ(view.activated, 1);
    EXPECT_EQ(window->GoToTarget(), present);

    window->GoTo(missing);
    Settle(*window);
    EXPECT_EQ(m_services.Notifier().Shown(), Boxes{"Can't find message " + std::to_string(missing) + "!"});

    // One below the first number, the nearest value outside the range at its lower end.
    window->GoTo(kFirst - 1);
    Settle(*window);
    EXPECT_EQ(m_services.Notifier().Shown().back(), "You entered message number is out of range!");
}

TEST_F(CTraceDeckControllerTest, PageEndsAndFailedReadsRestoreTheCommandsWithTheirBoxes)
{
    // With 300 messages the whole log is one page, so a single step either way meets an end and
    // shows its box.
    m_loader.AnnounceLog(Log("saved.otr", genlog::Count(300, 0)), {0}, {1}, true);
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    Settle(*window);
    window->PrevPage();
    Settle(*window);
    window->NextPage();
    Settle(*window);
    EXPECT_EQ(m_services.Notifier().Shown(), (Boxes{"Reach log file begin!", "End of file reached"}));
    EXPECT_TRUE(window->GetEnablers().paging);

    // A read that began refuses paging before anything is drained: its rows may be shown
    // while it still reads, and the reader would drop a page asked for then.
    window->OnPageLoading(0);
    EXPECT_TRUE(window->IsBusy());
    EXPECT_FALSE(window->IsCommandEnabled(CTraceDeckController::CmdNextPage));
    // A failed read is played by calling the handler directly. The number is above 32 bits, so a
    // cut anywhere on the way to the box would show in the text.
    window->OnReadFinished(7'000'000'000ull, false);
    m_services.Sinks().DrainAll();
    // The box appears only after the drain, since the end of a read is passed on through the
    // sinks.
    EXPECT_EQ(m_services.Notifier().Shown().back(), "Read message = [7000000000] from log file error, action stopped!");
}

TEST_F(CTraceDeckControllerTest, PlayStateFollowsTheMainWindowAndPauseShowsTheLastPage)
{
    zirktest::FakeMainWindowImc mainWindow;
    m_loader.SetMode(zirktest::FakeLogLoaderImc::Mode::online);
    // The capture runs before the window opens, so the window must take the running state from the
    // main window and not from a start message.
    m_loader.StartCapture(Log("capture.otr", genlog::Count(1800, 0)));
    tdtest::ViewDouble view;
    auto window = Window(true, view);
    EXPECT_EQ(window->GetRunState(), CTraceDeckController::kRunning);
    EXPECT_EQ(window->GetEnablers(), (CTraceDeckController::Enablers{false, true, true, true}));
    EXPECT_TRUE(view.timer);

    // The pause goes through the message hub first and then through the sinks, hence the two
    // waits: the hub hands it to the window, and Settle lets the page read it causes finish.
    CImcBulidIn().Pause("ZIRK");
    ASSERT_TRUE(zirktest::DrainImcHub());
    Settle(*window);
    EXPECT_EQ(window->GetRunState(), CTraceDeckController::kHalted);
    EXPECT_EQ(window->GetEnablers(), (CTraceDeckController::Enablers{true, false, true, true}));
    EXPECT_FALSE(view.timer);
    ASSERT_EQ(view.rows.size(), 1000u);
    // Pausing reads backward from the end of the capture: the last 1000 of 1800 messages are 800
    // to 1799.
    EXPECT_EQ(view.rows.front().number, 800u);
    EXPECT_EQ(view.rows.back().number, 1799u);
    EXPECT_EQ(view.selected, 999) << "the last row of a backward page";
    // The position is that of the page's first row and not of the selected last one: 800 / 1799 is
    // 44.5%, on page 800 / 1000 + 1 = 1 of 2.
    EXPECT_EQ(view.status, "    Position: 44.5%  |  Page:1/2");

    CImcBulidIn().Start("ZIRK");
    ASSERT_TRUE(zirktest::DrainImcHub());
    m_services.Sinks().DrainAll();
    EXPECT_EQ(window->GetRunState(), CTraceDeckController::kRunning);
    // Clearing here would leave the user with an empty list until the first live row arrived.
    EXPECT_EQ(view.rows.size(), 1000u) << "a start after a pause keeps the page until live rows come";
    EXPECT_TRUE(view.timer);
}

// The window is the search dialog's frame: paused, the live log's range reaches the worker
// and the dialog, so a collecting search runs from the selected message to the capture's end.
TEST_F(CTraceDeckControllerTest, PausedTheSearchTakesTheCaptureAndItsRangeFromTheWindow)
{
    zirktest::FakeMainWindowImc mainWindow;
    m_loader.SetMode(zirktest::FakeLogLoaderImc::Mode::online);
    const std::string capture = Log("capture.otr", genlog::Count(1800, 0));
    m_loader.StartCapture(capture);
    tdtest::ViewDouble view;
    m_config.SetBool("Common\\IsOnline", true);
    // Built by hand and not with Window, because the dialog has to be attached and initialised
    // before Start for it to hear of the log and its range.
    CTraceDeckController window(m_services.Get(), m_config, view);
    tdtest::FindDialogView dialogView;
    CFindDialogLogic dialog(m_services.Get(), m_config, window.SearchJob(), window.FindWorker(), window, dialogView);
    window.SetFindDialog(&dialog);
    dialog.Init();
    window.Start();
    CImcBulidIn().Pause("ZIRK");
    ASSERT_TRUE(zirktest::DrainImcHub());
    Settle(window);
    ASSERT_EQ(view.rows.size(), 1000u);
    EXPECT_EQ(window.FindWorker().GetLogPath(), capture);

    // The paused page starts at 800, so row 0 puts the start of the search there and the matches
    // from 99 to 799 stay out of the results.
    view.selected = 0; // message 800
    FindControls controls;
    // Matches numbers ending in 99. From 800 to 1799 these are 899, 999 and so on up to 1799, ten
    // in all.
    controls.keyword = "^\\d*99$";
    controls.column = "Index";
    controls.listAll = true;
    controls.useRegex = true;
    dialog.SetControls(controls);
    dialog.FindButton(CFindWorkflow::kForward, {"Index"});
    // The worker can stop before the dialog has taken its last results, so both have to be done.
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return !window.FindWorker().IsRunning() && !dialog.IsLocked(); }));
    m_services.Sinks().DrainAll();
    ASSERT_EQ(dialog.Results().Size(), 10u);
    EXPECT_EQ(dialog.Results().At(0).Number(), 899u);
    EXPECT_EQ(dialog.Results().At(9).Number(), 1799u);
    EXPECT_EQ(m_services.Notifier().Shown().back(), "End of file reached!");
}

TEST_F(CTraceDeckControllerTest, ClearFromThisModuleClearsNothingAndTwoWindowsHearIndependently)
{
    zirktest::FakeMainWindowImc mainWindow;
    // Set before the windows open, so that neither starts as running and the run state checked at
    // the end can only come from the start message.
    mainWindow.SetPlayState(CAPTURE_STOP);
    tdtest::ViewDouble firstView, secondView;
    auto first = Window(true, firstView);
    auto second = Window(true, secondView);
    auto fill = [](CTraceDeckController& window) {
        LiveRows rows;
        rows.emplace(1, LiveRow(1));
        window.OnRowsAppended(rows);
    };
    fill(*first);
    fill(*second);

    // A clear carries its sender's name. One sent by this module is ignored by both windows; the
    // one sent later under another name empties the list.
    CImcBulidIn().Clear("TraceDeck");
    ASSERT_TRUE(zirktest::DrainImcHub());
    m_services.Sinks().DrainAll();
    EXPECT_EQ(firstView.rows.size(), 1u);
    EXPECT_EQ(secondView.rows.size(), 1u);

    // Both windows share one message endpoint. Closing the first must leave it registered, or the
    // second would hear neither the clear nor the start.
    first.reset(); // one window closes
    CImcBulidIn().Clear("CallflowDesk");
    ASSERT_TRUE(zirktest::DrainImcHub());
    m_services.Sinks().DrainAll();
    EXPECT_TRUE(secondView.rows.empty()) << "the other window still hears 6040";
    CImcBulidIn().Start("ZIRK");
    ASSERT_TRUE(zirktest::DrainImcHub());
    m_services.Sinks().DrainAll();
    EXPECT_EQ(second->GetRunState(), CTraceDeckController::kRunning) << "and 6037";
    EXPECT_TRUE(m_services.Imc().IsRegistered());
}

TEST_F(CTraceDeckControllerTest, DisplayFontAndDatabaseChangeReachTheWindow)
{
    zirktest::FakeMainWindowImc mainWindow;
    mainWindow.SetPlayState(CAPTURE_STOP);
    tdtest::ViewDouble view;
    auto window = Window(true, view);
    auto* font = new CMsgSetDispFontSize;
    font->m_fontFace = "DejaVu Sans";
    font->m_size = 14;
    font->Send();
    // The message is reference-counted: the sender gives up its own reference after sending and
    // does not delete the object.
    font->DecRef();
    m_services.Sinks().DrainAll();
    EXPECT_EQ(view.fontFace, "DejaVu Sans");
    EXPECT_EQ(view.fontSize, 14);

    const struct {
        int chip;
        std::vector<std::string> hidden;
    } cases[] = {{100, {}}, {0, {"OwnerName"}}};
    for (const auto& c : cases) {
        tdtest::LoadSampleDatabase(c.chip);
        view.hidden.clear();
        // Loading the database does not tell the window by itself, so the test makes the call that
        // does. The hidden columns are compared after the drain that carries it to the view.
        window->OnDatabaseChanged(0);
        m_services.Sinks().DrainAll();
        EXPECT_EQ(view.hidden, c.hidden) << c.chip;
    }
    // Once for each of the two databases: the structure shown belongs to the old one and has to go
    // even if the columns stay the same.
    EXPECT_EQ(view.structureCleared, 2);
}

// A width is stored only above 100, but the two flags are stored with any width, and either one is
// enough to show the pane.
TEST(CTraceDeckPaneKeysTest, NarrowWidthsAreNotSavedAndEitherFlagBringsThePaneBackAutoHidden)
{
    zirktest::TempDir dir;
    CXMLAdapter config(dir / "zirk.xml");
    // Nothing has been saved for pane 1, so this is the fallback width.
    EXPECT_EQ(CTraceDeckPaneKeys::Load(config, 1).width, 200) << "the default";
    // The cases build on one another, as all save to pane 2. 300 is stored, 100 is refused and
    // leaves 300, 101 replaces it, and 40 leaves 101. Changing their order changes the expected
    // widths.
    const struct {
        int width;
        bool visible, autoHide;
        int widthAfter;
        bool shown;
    } cases[] = {
        {300, false, false, 300, false}, {100, true, false, 300, true}, {101, false, true, 101, true},
        {40, true, true, 101, true},
    };
    for (const auto& c : cases) {
        CTraceDeckPaneKeys::Save(config, 2, {c.width, c.visible, c.autoHide});
        const CTraceDeckPaneKeys::State state = CTraceDeckPaneKeys::Load(config, 2);
        EXPECT_EQ(state.width, c.widthAfter) << c.width;
        EXPECT_EQ(state.ShownAutoHidden(), c.shown) << c.width;
    }
    EXPECT_EQ(config.GetInt("TraceDeck\\Pane2\\W", 0), 101);
    // Pane 0 has no digit in its group name, unlike pane 2 above.
    EXPECT_EQ(CTraceDeckPaneKeys::Group(0), "TraceDeck\\Pane");
}

TEST(CTraceDeckGoToEntryTest, OnlyDecimalDigitsUpTo2Pow64Minus1)
{
    // The largest 64-bit number is accepted and the next one refused, so an overflow is noticed
    // and does not wrap to 0. Spaces around the digits are allowed; a sign, a hexadecimal prefix
    // or a trailing letter is not.
    const struct {
        const char* text;
        bool ok;
        uint64_t number;
    } cases[] = {
        {"42", true, 42},
        {" 7 ", true, 7},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t number = 0;
        EXPECT_EQ(CTraceDeckController::ParseMessageNumber(c.text, number), c.ok) << c.text;
        // The number is compared only after success; what the variable holds after a refusal is
        // left open.
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
}
