#include "FakeLogLoaderImc.h"
#include "FakeMainWindowImc.h"
#include "ImcTestSupport.h"
#include "PagingTestSupport.h"
#include "TraceDeckTestSupport.h"
#include "core/COmnitraceFileParser.h"
#include "core/COmnitraceMessageParserJob.h"
#include "core/CProcessOnlineJob.h"
#include "core/CImcBulidIn.h"
#include "core/ImcMessages.h"
#include "storage/CDiskManager.h"
#include "storage/CJobManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace {
using OnlineCalls = std::vector<std::string>;
} // namespace

class CProcessOnlineJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdtest::LoadSampleDatabase();
        m_job.AddListener(&m_calls);
        m_job.Init();
    }

    std::string Log(const std::string& name, CLogGenerator::Options options)
    {
        const std::string path = m_dir / name;
        genlog::WriteLog(path, options);
        return path;
    }
    OnlineCalls Step(const std::function<void()>& command)
    {
        m_calls.Take();
        command();
        EXPECT_TRUE(m_services.Sinks().DrainUntil([&] { return !m_job.GetPageReader()->IsBusy(); }));
        return m_calls.Take();
    }
    // Two finished logs, 0..999 and 1000..1999, and the capture 2000.., which leaves out one
    // number after every 100 messages and is not among the finished logs.
    void ThreeLogs()
    {
        m_old = Log("a-old.otr", genlog::Count(1000, 0));
        m_older = Log("b-older.otr", genlog::Count(1000, 1000));
        CLogGenerator::Options capture = genlog::Count(1000, 2000);
        capture.gapEvery = 100;
        m_capture = Log("c-capture.otr", capture);
        m_loader.AddLog(m_old);
        m_loader.AddLog(m_older);
        m_loader.StartCapture(m_capture);
    }

    zirktest::TempDir m_dir;
    zirktest::FakeLogLoaderImc m_loader{zirktest::FakeLogLoaderImc::Mode::online};
    tdtest::Services m_services;
    tdtest::JobCalls m_calls;
    CProcessOnlineJob m_job{m_services.Get()};
    std::string m_old, m_older, m_capture;
};

TEST_F(CProcessOnlineJobTest, PausedItPagesTheCaptureAndGoesToNumbersInTheNewestFiles)
{
    ThreeLogs();
    ASSERT_EQ(m_job.RefreshDisplayMessage(2990, 3008), 1);
    EXPECT_EQ(m_job.GetLogFiles().size(), 2u);
    EXPECT_EQ(Step([&] { m_job.FileEnd(); }),
              (OnlineCalls{"range ready " + m_capture, "loading 3008", "page 1000 2000..3008 back", "finished 2000 ok"}));
    uint64_t first = 0, last = 0;
    EXPECT_TRUE(m_job.GetRange(first, last));
    EXPECT_EQ(first, 2000u);
    EXPECT_EQ(last, 3008u);

    const struct {
        const char* name;
        uint64_t target;
        OnlineCalls calls;
    } jumps[] = {
        {"a number no file holds, inside the current file's bounds", 2500, {}},
        {"a number beyond every file", 99999, {"out of range"}},
        {"into an older file: loaded, then its range",
         1500,
         {"range ready " + m_older, "loading 1000", "page 1000 1000..1999 fore", "finished 1999 ok", "target 1500"}},
        {"into the oldest file", 300,
         {"range ready " + m_old, "loading 0", "page 1000 0..999 fore", "finished 999 ok", "target 300"}},
        {"into the same file", 900, {"loading 400", "page 600 400..999 fore", "finished 999 ok", "target 900"}},
        {"a number no file holds, outside the current file's bounds", 2500, {"out of range"}},
    };
    for (const auto& jump : jumps)
        EXPECT_EQ(Step([&] { m_job.JumpToSpecNumber(jump.target); }), jump.calls) << jump.name;
}

TEST_F(CProcessOnlineJobTest, PreviousPageAtMessage0ReachesTheBeginning)
{
    ThreeLogs();
    ASSERT_EQ(m_job.RefreshDisplayMessage(0, 0), 1);
    Step([&] { m_job.FileEnd(); });
    Step([&] { m_job.JumpToSpecNumber(300); });
    EXPECT_EQ(m_job.GetPageFirst(), 0u);
    EXPECT_EQ(Step([&] { m_job.PrevPage(); }), (OnlineCalls{"begin"}));
    EXPECT_EQ(Step([&] { m_job.NextPage(); }), (OnlineCalls{"end"}));
}

TEST_F(CProcessOnlineJobTest, TheNewestFilesAreAsManyAsTheDiskManagerKeeps)
{
    ThreeLogs();
    CJobManager pool;
    CDiskManager disk(pool, 5);
    m_services.Get().diskManager = &disk;
    const struct {
        bool work;
        int threshold;
        int asked;
    } cases[] = {{false, 5, 20}, {true, 5, 5}, {true, 50, 20}, {true, 20, 20}};
    for (const auto& c : cases) {
        disk.EnableWork(c.work);
        disk.SetThresholdCount(c.threshold);
        ASSERT_EQ(m_job.RefreshDisplayMessage(0, 0), 1);
        EXPECT_EQ(m_loader.LastListCount(), c.asked) << "work " << c.work << ", threshold " << c.threshold;
    }
    disk.EnableWork(false);
    EXPECT_EQ(CDiskManager::RecentFileCount(nullptr, 20), 20);
}

TEST_F(CProcessOnlineJobTest, WithoutAnswerNothingIsLoadedAndPagingIsIgnored)
{
    m_loader.SetSilent(true);
    EXPECT_EQ(m_job.RefreshDisplayMessage(0, 0), 0);
    const std::vector<std::function<void()>> commands = {[&] { m_job.FileStart(); }, [&] { m_job.FileEnd(); },
                                                         [&] { m_job.PrevPage(); }, [&] { m_job.NextPage(); },
                                                         [&] { m_job.JumpToSpecNumber(5); }};
    for (const auto& command : commands)
        EXPECT_TRUE(Step(command).empty());
}

TEST_F(CProcessOnlineJobTest, LiveRowsWaitForTheTimerAndTheFirstOfANumberStays)
{
    // Numbers far above the road's own, so that the live rows below never meet them.
    constexpr uint64_t k3 = (uint64_t{1} << 40) + 3;
    constexpr uint64_t k7 = (uint64_t{1} << 40) + 7;
    m_job.OnParsedMessage(k7, {{"Index", "7"}, {"Message", "first"}});
    m_job.OnParsedMessage(k3, {{"Index", "3"}});
    m_job.OnParsedMessage(k7, {{"Index", "7"}, {"Message", "second"}});
    EXPECT_EQ(m_job.CachedRows(), 2u);
    m_job.OnProcParserMessageStart();
    EXPECT_EQ(m_job.CachedRows(), 0u);
    ASSERT_EQ(m_calls.appended.size(), 2u);
    EXPECT_EQ(m_calls.appended.begin()->first, k3);
    EXPECT_EQ(m_calls.appended.at(k7), (RowFields{{"Index", "7"}, {"Message", "first"}}));

    // Rows of the live road reach the cache on the parser's thread.
    m_job.StartThread();
    for (int i = 0; i < 5; ++i) {
        CLogGenerator::Options o = genlog::Count(1, 0);
        m_services.Dispatcher().HandleMessage(CLogGenerator(genlog::Catalog(), o).Next());
    }
    ASSERT_TRUE(zirktest::Eventually([&] { return m_job.CachedRows() == 5; }));
    m_job.StopThread();
    m_job.OnProcParserMessageStart();
    EXPECT_EQ(m_calls.appended.size(), 7u);
}

// The parser's thread never waits for an insertion, and what the user-interface thread hands
// back is freed on the parser's thread at its next row.
TEST_F(CProcessOnlineJobTest, TheParserAddsRowsDuringAnInsertAndFreesWhatIsHandedBack)
{
    m_job.OnParsedMessage(1, {{"Index", "1"}});
    std::thread parser;
    std::promise<void> added;
    bool addedDuringInsert = false;
    m_calls.onAppended = [&] {
        parser = std::thread([&] {
            m_job.OnParsedMessage(2, {{"Index", "2"}});
            added.set_value();
        });
        addedDuringInsert = added.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    m_job.OnProcParserMessageStart();
    parser.join();
    m_calls.onAppended = nullptr;
    EXPECT_TRUE(addedDuringInsert) << "the cache's lock was held while the rows were inserted";
    EXPECT_EQ(m_calls.appended.size(), 1u);
    EXPECT_EQ(m_job.CachedRows(), 1u) << "the row that came meanwhile waits for the next tick";

    struct Spent {
        std::thread::id* freedOn = nullptr;
        ~Spent() { *freedOn = std::this_thread::get_id(); }
    };
    std::thread::id freedOn, parserId;
    auto spent = std::make_shared<Spent>();
    spent->freedOn = &freedOn;
    m_job.HandBack(std::move(spent));
    EXPECT_EQ(freedOn, std::thread::id{}) << "kept until the parser's next row";
    parser = std::thread([&] {
        parserId = std::this_thread::get_id();
        m_job.OnParsedMessage(3, {{"Index", "3"}});
    });
    parser.join();
    EXPECT_EQ(freedOn, parserId);
}

// A batch the list is done with is not freed at once on the parser's thread (10,000 rows at
// 50,000 a second take longer than the parser's bound of waiting messages lasts): its rows
// hold the next parsed rows, one each, with nothing left of their old fields, and once as many
// rows have come nothing is left of it.
TEST_F(CProcessOnlineJobTest, AHandedBackBatchHoldsTheNextRowsOneAtATime)
{
    constexpr uint64_t kBatch = 1000;
    const std::string longText(100, 'x');
    for (uint64_t n = 0; n < kBatch; ++n)
        m_job.OnParsedMessage(n, {{"Hex", "0a"}, {"Index", std::to_string(n)}, {"Message", longText}});
    m_calls.keepRows = true;
    m_job.OnProcParserMessageStart();
    EXPECT_EQ(m_job.SpentRows(), kBatch);

    m_job.OnParsedMessage(kBatch, {{"Index", "first"}});
    EXPECT_GE(m_job.SpentRows(), kBatch - 2) << "one parsed row took more than its share of the batch";
    // The batch reaches the parser's thread with the row after the hand-back, so it is used
    // up by the row after as many again.
    for (uint64_t n = kBatch + 1; n <= 2 * kBatch; ++n)
        m_job.OnParsedMessage(n, {{"Index", std::to_string(n)}});
    EXPECT_EQ(m_job.SpentRows(), 0u);

    m_calls.keepRows = false;
    m_calls.appended.clear();
    m_job.OnProcParserMessageStart();
    ASSERT_EQ(m_calls.appended.size(), kBatch + 1);
    EXPECT_EQ(m_calls.appended.begin()->second, (RowFields{{"Index", "first"}}));
    EXPECT_EQ(m_calls.appended.rbegin()->second, (RowFields{{"Index", std::to_string(2 * kBatch)}}));

    // A second batch handed back before the first is used up: the older one goes, a row more
    // with each parsed row, so fewer rows than both held use them up.
    m_calls.keepRows = true;
    for (uint64_t n = 2 * kBatch + 1; n < 3 * kBatch; ++n)
        m_job.OnParsedMessage(n, {{"Index", std::to_string(n)}});
    m_job.OnProcParserMessageStart();
    for (uint64_t n = 3 * kBatch; n < 3 * kBatch + 10; ++n)
        m_job.OnParsedMessage(n, {{"Index", std::to_string(n)}});
    m_job.OnProcParserMessageStart();
    for (uint64_t n = 4 * kBatch; n < 4 * kBatch + kBatch / 2 + 20; ++n)
        m_job.OnParsedMessage(n, {{"Index", std::to_string(n)}});
    EXPECT_EQ(m_job.SpentRows(), 0u);
}

// Told how many rows the list shows before it empties itself, the cache lets the oldest go
// in whole lists' worth while it holds two: the list, which shows only the rows after its last
// emptying, shows the same rows of what is left.
TEST_F(CProcessOnlineJobTest, TheCacheKeepsOnlyTheRowsTheListCouldShow)
{
    const struct {
        uint64_t keep, rows, first;
    } cases[] = {{0, 5432, 0}, {1000, 5432, 4000}, {1000, 1999, 0}, {1000, 2000, 1000}, {1000, 1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("keep " + std::to_string(c.keep) + ", " + std::to_string(c.rows) + " rows");
        m_job.KeepNewest(c.keep);
        for (uint64_t n = 0; n < c.rows; ++n)
            m_job.OnParsedMessage(n, {{"Index", std::to_string(n)}});
        m_calls.appended.clear();
        m_job.OnProcParserMessageStart();
        ASSERT_EQ(m_calls.appended.size(), c.rows - c.first);
        EXPECT_EQ(m_calls.appended.begin()->first, c.first);
        EXPECT_EQ(m_calls.appended.rbegin()->second, (RowFields{{"Index", std::to_string(c.rows - 1)}}));
    }
}

TEST_F(CProcessOnlineJobTest, RelaysTheCapturesNotificationsAndSetsTheParsersBrakes)
{
    zirktest::FakeMainWindowImc mainWindow;
    CImcBulidIn imc;
    imc.Start("CallflowDesk");
    imc.Pause("TraceDeck");
    imc.Stop("PlotDesk");
    ASSERT_TRUE(zirktest::DrainImcHub());
    auto send = [](CMessage* m) {
        m->Send();
        m->DecRef();
    };
    auto* interval = new CMsgOmnitraceSigIntervelTime;
    interval->m_intervalMs = 2000;
    send(interval);
    auto* db = new CMsgDatabaseChanged;
    db->m_device = 1;
    db->m_versionBefore = 3;
    db->m_versionAfter = 4;
    send(db);
    auto* saved = new CMsgSyncSaveInfo("x.otr");
    send(saved);
    send(new CMsgSavingTxtWithZip);
    EXPECT_EQ(m_calls.Take(), (OnlineCalls{"start", "pause", "stop", "database 1", "saved x.otr", "zip"}));
    EXPECT_EQ(m_job.GetParserJob()->m_nIntervalMs.load(), 2000);
    EXPECT_EQ(m_job.GetParserJob()->m_bDiscardNext.load(), 1);
}
