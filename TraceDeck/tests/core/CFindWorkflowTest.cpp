#include "FakeLogLoaderImc.h"
#include "TraceDeckTestSupport.h"
#include "core/CFindWorkflow.h"
#include "core/COmnitraceMessageParser.h"
#include "core/CSearchJob.h"
#include "core/CTextLogSavedJob.h"
#include "core/GetLogRange.h"
#include "core/TraceDeckMessages.h"
#include "core/ILogParserObject.h"
#include "storage/CLogRecordReader.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace findtest {

// The worker's events as lines, in the order they reached the listener.
class FindEvents : public IFindProcObject {
public:
    std::vector<std::string> calls;
    std::vector<uint64_t> found;
    int ends = 0;

    void OnWorkFindProcProgress(uint64_t) override {} // every 1,000 messages: not what these tests look at
    void OnWorkFindProcBegin(uint64_t first, uint64_t last) override
    {
        calls.push_back("begin " + std::to_string(first) + ".." + std::to_string(last));
    }
    void OnWorkFindProcEnd(uint64_t last, int flag) override { End("end", last, flag); }
    void OnWorkFindReset() override { calls.push_back("reset"); }
    void OnWorkFindReachEnd(uint64_t last, int flag) override { End("reach end", last, flag); }
    void OnWorkFindMsgFound(uint64_t number) override { End("found", number, -1); }
    void OnWorkFindReachBegin(uint64_t last, int flag) override { End("reach begin", last, flag); }
    void OnWorkFindResultItem(const FoundRecord& record) override
    {
        found.push_back(record.number);
        // The row is the whole row the list shows.
        const bool whole = std::any_of(record.fields.begin(), record.fields.end(),
                                       [](const auto& f) { return f.first == "PC Time"; });
        calls.push_back("item " + std::to_string(record.number) + (whole ? "" : " (part of a row)"));
    }

private:
    void End(const std::string& what, uint64_t number, int flag)
    {
        ++ends;
        calls.push_back(what + " " + std::to_string(number) + (flag < 0 ? "" : " " + std::to_string(flag)));
    }
};

std::vector<std::string> Tail(const std::vector<std::string>& calls, size_t n)
{
    return std::vector<std::string>(calls.end() - std::min(n, calls.size()), calls.end());
}

} // namespace findtest

using findtest::Tail;

class CFindWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override { tdtest::LoadSampleDatabase(); }
    void TearDown() override { CFilterMgr::Instance().DeleteOldFilter(0); }

    std::string Log(const std::string& name, CLogGenerator::Options options)
    {
        const std::string path = m_dir / name;
        genlog::WriteLog(path, options);
        return path;
    }
    std::unique_ptr<CFindWorkflow> Worker(const std::string& log)
    {
        auto worker = std::make_unique<CFindWorkflow>(m_services.Get(), m_job);
        worker->AddListener(&m_events);
        worker->SetLogPath(log);
        return worker;
    }
    // Starts a scan and plays the user-interface thread until its end reached the listener.
    std::vector<std::string> Run(CFindWorkflow& worker, uint64_t from, int direction)
    {
        m_events.calls.clear();
        m_events.found.clear();
        const int ends = m_events.ends;
        EXPECT_EQ(worker.StartFind(from, direction), 1);
        EXPECT_TRUE(m_services.Sinks().DrainUntil([&] { return m_events.ends > ends && !worker.IsRunning(); }));
        m_services.Sinks().DrainAll();
        return m_events.calls;
    }
    void Plain(const std::string& keyword, const std::string& column, bool list, int wholeWord = 1)
    {
        m_job.SetSearchParams(keyword, column, "", 0, wholeWord, 0, list ? 1 : 0);
    }
    void Expression(const std::string& pattern, const std::string& column, bool list)
    {
        ASSERT_TRUE(m_job.CheckRegexString(pattern, 1));
        m_job.SetSearchParams("", column, "", 1, 0, 1, list ? 1 : 0);
    }
    // The reference: every message rendered with the whole current set and matched.
    std::vector<uint64_t> RenderedHits(const std::string& log, uint64_t first, uint64_t last)
    {
        CLogRecordReader reader("test");
        EXPECT_TRUE(reader.OpenIndex(log) && reader.OpenLog(log));
        COmnitraceMessageParser parser(m_services.Get());
        const auto columns = m_services.Columns().CurrentColumns();
        std::vector<uint64_t> hits;
        std::shared_ptr<CZIRKMessage> message;
        for (uint64_t n = first; n <= last; ++n) {
            if (reader.Read(n, message) != CLogRecordReader::Result::ok)
                continue;
            Row row;
            parser.ProcessColumns(message, *columns, row);
            const auto hit = [&](const auto& cell) {
                return cell.first != "Color" && m_job.Match(cell.first, cell.second);
            };
            if (std::any_of(row.begin(), row.end(), hit))
                hits.push_back(n);
        }
        return hits;
    }

    zirktest::TempDir m_dir;
    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    tdtest::Services m_services;
    CSearchJob m_job;
    findtest::FindEvents m_events;
};

TEST_F(CFindWorkflowTest, EachScanEndsWithItsEvent)
{
    const std::string log = Log("fifty.otr", genlog::Count(50, 0));
    auto worker = Worker(log);
    using V = std::vector<std::string>;
    struct {
        const char* what;
        std::string keyword; // whole "Index"; empty: nothing is found
        bool list;
        uint64_t from;
        int direction;
        std::string first, last; // the range of a collecting scan
        V calls;
    } cases[] = {
        {"forward from the last message, a hit", "49", false, 49, CFindWorkflow::kForward, "", "",
         V{"begin 0..49", "found 49"}},
        {"forward from the last message, none", "", false, 49, CFindWorkflow::kForward, "", "",
         V{"begin 0..49", "reach end 49 1"}},
        {"forward to the end of the records", "", false, 3, CFindWorkflow::kForward, "", "",
         V{"begin 0..49", "reach end 49 1"}},
        {"backward from the first message, a hit", "0", false, 0, CFindWorkflow::kBackward, "", "",
         V{"begin 0..49", "found 0"}},
        {"backward from the first message, none", "", false, 0, CFindWorkflow::kBackward, "", "",
         V{"begin 0..49", "reach begin 0 1"}},
        {"forward over later messages", "31", false, 10, CFindWorkflow::kForward, "", "", V{"begin 0..49", "found 31"}},
        {"backward over earlier messages", "31", false, 40, CFindWorkflow::kBackward, "", "",
         V{"begin 0..49", "found 31"}},
        {"a hit behind the start is not found", "31", false, 32, CFindWorkflow::kForward, "", "",
         V{"begin 0..49", "reach end 49 1"}},
        {"a one-message range", "7", true, CFindWorkflow::kNone, CFindWorkflow::kForward, "7", "7",
         V{"begin 0..49", "item 7", "end 7 1"}},
        {"a one-message range, backward", "7", true, CFindWorkflow::kNone, CFindWorkflow::kBackward, "7", "7",
         V{"begin 0..49", "item 7", "end 7 1"}},
        {"a range beyond the index", "7", true, CFindWorkflow::kNone, CFindWorkflow::kForward, "60", "70",
         V{"end 60 0"}},
        {"a range beyond the index, backward", "7", true, CFindWorkflow::kNone, CFindWorkflow::kBackward, "60", "70",
         V{"end 70 0"}},
    };
    for (const auto& c : cases) {
        Plain(c.keyword.empty() ? "no such text" : c.keyword, c.keyword.empty() ? "AllColumns" : "Index", c.list);
        if (c.list)
            worker->SetFindRange(c.first, c.last);
        EXPECT_EQ(Run(*worker, c.from, c.direction), c.calls) << c.what;
    }
}

TEST_F(CFindWorkflowTest, CollectingScansListEveryHitInOrderBeforeTheirEnd)
{
    const std::string log = Log("many.otr", genlog::Count(2500, 0));
    auto worker = Worker(log);
    Expression("7$", "Index", true);
    std::vector<uint64_t> expected;
    for (uint64_t n = 7; n < 2500; n += 10)
        expected.push_back(n);

    ASSERT_TRUE(worker->SetFindRange("0", "2499"));
    const auto forward = Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
    EXPECT_EQ(m_events.found, expected);
    EXPECT_EQ(forward.back(), "end 2499 1");
    EXPECT_EQ(std::count(forward.begin(), forward.end(), "item 7"), 1);
    EXPECT_EQ(std::find(forward.begin(), forward.end(), "item 7 (part of a row)"), forward.end());

    // Backward, inclusive at both ends: 2497 down to 7.
    ASSERT_TRUE(worker->SetFindRange("7", "2497"));
    const auto backward = Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kBackward);
    EXPECT_EQ(m_events.found, std::vector<uint64_t>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(backward.back(), "end 7 1");
}

// A scan longer than the batches a crew keeps in flight: whatever order the members end
// their chunks in, the hits come in log order, also the log's last message.
TEST_F(CFindWorkflowTest, ScansOfMoreBatchesThanAreInFlightKeepEveryHitInOrder)
{
    // A multiple of ten, so that the last message is a hit.
    const uint64_t count = (CFindWorkflow::kForwardBatch * (CFindWorkflow::kForwardWindow + 2) / 10 + 1) * 10;
    const std::string log = Log("batches.otr", genlog::Count(count, 0));
    auto worker = Worker(log);
    std::vector<uint64_t> expected;
    for (uint64_t n = 3; n < count; n += 10) {
        expected.push_back(n);
        expected.push_back(n + 6);
    }
    const auto found = [&](uint64_t n) {
        return std::vector<std::string>{"begin 0.." + std::to_string(count - 1), "found " + std::to_string(n)};
    };
    for (const size_t threads : {1, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        worker->SetMatchThreads(threads);
        Expression("[39]$", "Index", true);
        ASSERT_TRUE(worker->SetFindRange("0", std::to_string(count - 1)));
        const auto calls = Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
        EXPECT_EQ(m_events.found, expected);
        EXPECT_EQ(calls.back(), "end " + std::to_string(count - 1) + " 1");
        Expression("[39]$", "Index", false);
        EXPECT_EQ(Run(*worker, 0, CFindWorkflow::kForward), found(3));
        EXPECT_EQ(Run(*worker, count / 20 * 10 + 4, CFindWorkflow::kForward), found(count / 20 * 10 + 9));
        EXPECT_EQ(Run(*worker, count - 5, CFindWorkflow::kForward), found(count - 1));
    }
}

TEST_F(CFindWorkflowTest, AMessageTheFiltersRejectIsNeverFound)
{
    const std::string log = Log("filtered.otr", genlog::Count(40, 0));
    CLogRecordReader reader("test");
    ASSERT_TRUE(reader.OpenIndex(log) && reader.OpenLog(log));
    std::shared_ptr<CZIRKMessage> message;
    ASSERT_EQ(reader.Read(3, message), CLogRecordReader::Result::ok);
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().OpenEntireFilter();
    CFilterMgr::Instance().SetFilterPass(0, 0, message->GetMsgId(), 0);

    auto worker = Worker(log);
    Plain("3", "Index", false);
    EXPECT_EQ(Tail(Run(*worker, 0, CFindWorkflow::kForward), 1), std::vector<std::string>{"reach end 39 1"});
    EXPECT_EQ(Tail(Run(*worker, 39, CFindWorkflow::kBackward), 1), std::vector<std::string>{"reach begin 0 1"});
    Plain("3", "Index", true);
    worker->SetFindRange("0", "39");
    Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
    EXPECT_TRUE(m_events.found.empty());
}

TEST_F(CFindWorkflowTest, ASecondStartStopsTheFirst)
{
    const std::string log = Log("long.otr", genlog::Count(20000, 0));
    auto worker = Worker(log);
    // Every message a hit: the first scan waits at the queue's limit, so it still runs when
    // the second starts. The settings stay as they are meanwhile, as the dialog keeps them
    // while a search runs.
    Expression(".", "AllColumns", true);
    worker->SetFindRange("0", "19999");
    m_events.calls.clear();
    ASSERT_EQ(worker->StartFind(CFindWorkflow::kNone, CFindWorkflow::kForward), 1);
    ASSERT_EQ(worker->StartFind(CFindWorkflow::kNone, CFindWorkflow::kForward), 1);
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return m_events.ends == 2; }));
    m_services.Sinks().DrainAll();
    // The first scan ended (stopped or done) before the second began; the second lists every
    // hit in order, none of the first's among them.
    const auto& calls = m_events.calls;
    const auto second = std::find(calls.rbegin(), calls.rend(), "begin 0..19999");
    ASSERT_NE(second, calls.rend());
    const size_t begin = calls.size() - 1 - static_cast<size_t>(second - calls.rbegin());
    ASSERT_GE(begin, 2u);
    EXPECT_EQ(calls.front(), "begin 0..19999");
    EXPECT_EQ(calls[begin - 1].rfind("end ", 0), 0u) << calls[begin - 1];
    ASSERT_EQ(calls.size() - begin, 20000u + 2);
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(calls[begin + 1 + i], "item " + std::to_string(i));
    EXPECT_EQ(calls.back(), "end 19999 1");
}

// More hits than the queue holds: left alone, the scan waits at the queue's limit; the
// user-interface thread is then handed at most kHitsPerTurn hits an event, every hit in order
// before the end.
TEST_F(CFindWorkflowTest, AFloodOfHitsWaitsForTheListenerAndIsHandedOverInTurns)
{
    const uint64_t count = CFindWorkflow::kQueueLimit * 2 + 500;
    const std::string log = Log("flood.otr", genlog::Count(count, 0));
    // Notes the hits each of the worker's events handed over.
    struct Turns : IMessageProc {
        LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) override
        {
            const size_t before = found->size();
            const LRESULT result = worker->OnMessage(message, wParam, lParam, handled);
            most = std::max(most, found->size() - before);
            carrying += found->size() > before ? 1 : 0;
            return result;
        }
        IMessageProc* worker = nullptr;
        const std::vector<uint64_t>* found = nullptr;
        size_t most = 0;
        size_t carrying = 0;
    } turns;
    turns.found = &m_events.found;
    auto hub = std::make_shared<zirktest::ManualEventSinkHub>();
    zirktest::ManualEventSink* sink = nullptr;
    TraceDeckServices services = m_services.Get();
    services.sinks = [&](IMessageProc& handler) -> std::unique_ptr<IWorkerEventSink> {
        turns.worker = &handler;
        auto made = std::make_unique<zirktest::ManualEventSink>(&turns, hub);
        sink = made.get();
        return made;
    };
    CFindWorkflow worker(services, m_job);
    worker.AddListener(&m_events);
    worker.SetLogPath(log);
    Expression("^\\d", "Index", true);
    worker.SetFindRange("0", std::to_string(count - 1));
    ASSERT_EQ(worker.StartFind(CFindWorkflow::kNone, CFindWorkflow::kForward), 1);

    const auto progress = [&] {
        const auto posted = sink->Posted();
        return std::count_if(posted.begin(), posted.end(),
                             [](const auto& e) { return e.message == WM_TD_SEARCH_LOG_PROGRESS; });
    };
    const auto until = [](auto condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return condition();
    };
    const auto limit = static_cast<long>(CFindWorkflow::kQueueLimit / CFindWorkflow::kProgressEvery);
    ASSERT_TRUE(until([&] { return progress() >= limit; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_LE(progress(), limit + 1) << "the scan went past the queue's limit";

    ASSERT_TRUE(until([&] {
        zirktest::ManualEventSink::RunQueued(hub, nullptr);
        return m_events.ends > 0 && !worker.IsRunning();
    }));
    zirktest::ManualEventSink::RunQueued(hub, nullptr);
    ASSERT_EQ(m_events.found.size(), count);
    EXPECT_TRUE(std::is_sorted(m_events.found.begin(), m_events.found.end()));
    EXPECT_EQ(m_events.found.back(), count - 1);
    EXPECT_EQ(m_events.calls.back(), "end " + std::to_string(count - 1) + " 1");
    EXPECT_LE(turns.most, CFindWorkflow::kHitsPerTurn);
    EXPECT_GE(turns.carrying, count / CFindWorkflow::kHitsPerTurn);
}

TEST_F(CFindWorkflowTest, MissingFilesAreRefusedOrEndTheScan)
{
    const std::string log = Log("gone.otr", genlog::Count(20, 0));
    auto worker = Worker(log);
    Plain("5", "Index", false);
    EXPECT_EQ(worker->StartFind(25, CFindWorkflow::kForward), 0);
    EXPECT_EQ(worker->StartFind(0, CFindWorkflow::kBackward), 1);
    m_services.Sinks().DrainUntil([&] { return m_events.ends == 1; });
    std::filesystem::remove(std::filesystem::path(log).replace_extension("lif"));
    EXPECT_EQ(worker->StartFind(3, CFindWorkflow::kForward), 0);
    worker->SetLogPath("");
    EXPECT_EQ(worker->StartFind(3, CFindWorkflow::kForward), 0);
    EXPECT_EQ(m_services.Notifier().Shown(), (std::vector<std::string>{"To log file end!", "Get message range failed!",
                                                                        "Error: Log file name is empty!"}));

    // A collecting scan learns of it on its thread, and still ends.
    worker->SetLogPath(log);
    Plain("5", "Index", true);
    worker->SetFindRange("0", "19");
    EXPECT_EQ(Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward), std::vector<std::string>{"end 0 0"});
    EXPECT_EQ(m_services.Notifier().Shown().back(), "Open log ext file failed!");
    std::filesystem::remove(log);
    EXPECT_EQ(Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kBackward), std::vector<std::string>{"end 19 0"});
    EXPECT_EQ(m_services.Notifier().Shown().back(), "Open log file failed!");
}

TEST_F(CFindWorkflowTest, ALogOfMessageZeroAloneIsSearched)
{
    const std::string log = Log("zero.otr", genlog::Count(1, 0));
    auto worker = Worker(log);
    Plain("0", "Index", true);
    ASSERT_TRUE(worker->SetFindRange("0", "1"));
    EXPECT_EQ(Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward),
              (std::vector<std::string>{"begin 0..0", "item 0", "end 0 1"}));
    // The dialog's range check refuses a last of 0; the scan itself takes it.
    EXPECT_FALSE(worker->SetFindRange("0", "0"));
    EXPECT_EQ(Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kBackward),
              (std::vector<std::string>{"begin 0..0", "item 0", "end 0 1"}));
}

TEST_F(CFindWorkflowTest, RangeTextsAreReadAsSigned64BitNumbers)
{
    CFindWorkflow worker(m_services.Get(), m_job);
    const struct {
        const char* first;
        const char* last;
        bool ok;
        int64_t from, to;
    } cases[] = {
        {"0", "1", true, 0, 1},
        {"  12abc", "+40", true, 12, 40},
        {"5000000000", "9000000000", true, 5000000000, 9000000000},
        {"-1", "10", false, -1, 10},
        {"1", "0", false, 1, 0},
        {"", "x", false, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(worker.SetFindRange(c.first, c.last), c.ok) << c.first;
        int64_t from = 0, to = 0;
        worker.GetFindRange(from, to);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

TEST_F(CFindWorkflowTest, ALogIsTakenFromTheLoaderAndANewLogResetsTheListeners)
{
    const std::string log = Log("loaded.otr", genlog::Count(10, 0));
    m_services.Imc().Init();
    auto worker = Worker("");
    // 6025 resets the listeners, 6026 names the log.
    m_loader.AnnounceLog(log, {0}, {1}, true);
    EXPECT_EQ(worker->GetLogPath(), log);
    m_services.Sinks().DrainAll();
    EXPECT_EQ(m_events.calls, std::vector<std::string>{"reset"});
    worker->SetLogPath("");
    EXPECT_TRUE(worker->InitUpdate());
    EXPECT_EQ(worker->GetLogPath(), log);
    std::filesystem::remove(std::filesystem::path(log).replace_extension("lif"));
    EXPECT_FALSE(worker->InitUpdate());
    worker.reset();
    m_services.Imc().Clear();
}

// The hits of a collecting, case-insensitive search in "Message" are the lines the text export
// of the same range shows the keyword in.
TEST_F(CFindWorkflowTest, CollectedHitsAreTheExportsLinesWithTheKeyword)
{
    const std::string log = Log("oracle.otr", tdtest::MixedLog(3000, 100));
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    const uint64_t from = first + 150;
    const uint64_t to = last - 120;
    const std::string text = m_dir / "oracle.txt";
    {
        CTextLogSavedJob exporter(m_services.Get());
        exporter.SetLog(log, first, last);
        exporter.SetSavingRange(from, to);
        exporter.SetColumns({"Message"});
        ASSERT_TRUE(exporter.StartSavingLog(CTextLogSavedJob::kText, text));
        ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return !exporter.IsBusy(); }));
    }
    auto worker = Worker(log);
    for (const std::string keyword : {"CACHE", "Free", "idle 3"}) {
        ProcessRequest grep;
        grep.argv = {"grep", "-ciF", keyword, text};
        const ProcessResult r = CProcessRunner::Run(grep);
        ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
        const size_t lines = std::stoul(r.out);
        ASSERT_GT(lines, 0u) << keyword;

        Plain(keyword, "Message", true, 0);
        worker->SetFindRange(std::to_string(from), std::to_string(to));
        Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
        EXPECT_EQ(m_events.found.size(), lines) << keyword;
    }
}

// A scan skips rendering the messages whose definitions cannot show the keyword; its hits are
// still those of rendering every message, in either direction, after a database reload, and
// with the batch matched on one thread or several.
TEST_F(CFindWorkflowTest, SkippingMessagesLosesNoHit)
{
    CLogGenerator::Options options = tdtest::MixedLog(2500, 0);
    options.mix = "all";
    options.devices = {0, 1, 2, 3};
    const std::string log = Log("skip.otr", options);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));

    const auto rendered = [&] { return RenderedHits(log, first, last); };
    struct {
        const char* keyword;
        const char* column;
        int matchCase;
        int wholeWord;
        bool found; // by the online database
    } cases[] = {
        {"zqxjkv", "Message", 1, 0, false},     // in no message
        {"cache", "Message", 1, 0, true},       // in literals of some definitions
        {"CACHE", "Message", 0, 0, true},       // the same without case
        {"x1", "Message", 1, 0, true},          // a literal's end and a number's digits
        {"%", "Message", 1, 0, true},           // a format kept whole without a payload
        {"idle", "Message", 1, 0, true},        // from a string argument
        {"ATTACH", "Message", 0, 0, true},      // the same without case
        {"timer T3412", "Message", 1, 0, true}, // from a literal into a string argument
        {"1 expired", "Message", 1, 0, true},   // out of a string argument into a literal
        {"LTE UL-DCCH", "Message", 1, 1, true}, // a whole text
        {"PhyCfgParam_t", "Message", 1, 0, true}, // a dump that feeds a store shows its format
        {"e=Z o", "Message", 1, 0, true},       // across a character conversion
        {"e=ZZ o", "Message", 1, 0, false},     // one character only
        {"lte ul-dccH", "Message", 0, 1, true}, // the same without case
        {"1", "CurrentColumn", 1, 0, true},     // "Message" is the current column
        {"Device 1", "AllColumns", 1, 1, true}, // other columns take part: nothing is skipped
        {"zqxjkv", "AllColumns", 1, 0, false},  // in no column of any message
        {"warn", "AllColumns", 0, 0, true},     // a definition's level, without case
        {"PHY_MEAS", "AllColumns", 1, 1, true}, // a definition's module
        {"idle", "AllColumns", 1, 0, true},     // from a string argument
        {"12:", "AllColumns", 1, 0, true},      // times: nothing is skipped
    };
    auto worker = Worker(log);
    worker->SetFindRange(std::to_string(first), std::to_string(last));
    for (const int chip : {100, 0}) {
        tdtest::LoadSampleDatabase(chip);
        for (const auto& c : cases) {
            m_job.SetSearchParams(c.keyword, c.column, "Message", c.matchCase, c.wholeWord, 0, 1);
            std::vector<uint64_t> expected = rendered();
            if (chip == 100) {
                EXPECT_EQ(!expected.empty(), c.found) << c.keyword;
            }
            for (const size_t threads : {1, 3}) {
                SCOPED_TRACE(testing::Message() << c.keyword << ", database " << chip << ", threads " << threads);
                worker->SetMatchThreads(threads);
                Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
                EXPECT_EQ(m_events.found, expected) << "forward";
                Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kBackward);
                EXPECT_EQ(m_events.found, std::vector<uint64_t>(expected.rbegin(), expected.rend())) << "backward";
            }
        }
    }
    tdtest::LoadSampleDatabase();
}

// An expression's required text stands for the keyword when messages are skipped; the hits
// are still those of rendering every message.
TEST_F(CFindWorkflowTest, SkippingMessagesLosesNoHitOfAnExpression)
{
    CLogGenerator::Options options = tdtest::MixedLog(2500, 0);
    options.mix = "all";
    const std::string log = Log("skipre.otr", options);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    const struct {
        const char* pattern;
        int matchCase;
        bool found;
    } cases[] = {
        {"zq+xjkv", 1, false},         // in no message
        {"cach?e\\b", 1, true},        // in literals of some definitions
        {"^.*CACHE", 0, true},         // the same without case
        {"timer T34\\d+", 1, true},    // from a literal into a string argument
        {"ATT?ACH", 0, true},          // from a string argument, without case
        {"e=Z o", 1, true},            // across a character conversion
        {"e=ZZ o", 1, false},          // one character only
        {"WARN(ING)?\\b", 1, true},     // a definition's level
        {"idle|zqxjkv", 1, true},      // no required text: nothing is skipped
    };
    auto worker = Worker(log);
    worker->SetFindRange(std::to_string(first), std::to_string(last));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_TRUE(m_job.CheckRegexString(c.pattern, c.matchCase));
        ASSERT_EQ(m_job.ReferenceOnlyReason(), "");
        for (const char* column : {"Message", "AllColumns"}) {
            SCOPED_TRACE(column);
            m_job.SetSearchParams("", column, "", c.matchCase, 0, 1, 1);
            const std::vector<uint64_t> expected = RenderedHits(log, first, last);
            if (std::string_view(column) == "AllColumns") {
                EXPECT_EQ(!expected.empty(), c.found);
            }
            Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
            EXPECT_EQ(m_events.found, expected);
        }
    }
}

// A scan renders only the columns that take part and matches each as it is rendered; its hits
// are still those of the whole row, for every column kind alone and for all of them, plain or
// by expression, on one thread or several, with the row's own "MessageId" too.
TEST_F(CFindWorkflowTest, ColumnByColumnMatchingFindsWhatTheWholeRowShows)
{
    CLogGenerator::Options options = tdtest::MixedLog(2000, 0);
    options.mix = "all";
    options.devices = {0, 1, 2, 3};
    const std::string log = Log("columns.otr", options);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    // Every kind shown, the decoded text last.
    const char* names[] = {"Index",     "Debug Level", "Device", "Hex",     "Length",  "ModuleName",
                           "OwnerName", "PC Time",     "SFN",    "SubName", "UE Time", "Message"};
    std::vector<HeaderItem> header;
    for (const char* name : names)
        header.push_back({name, static_cast<int>(header.size()), 80});
    ASSERT_TRUE(m_services.Columns().ApplyHeader(header));
    ASSERT_EQ(m_services.Columns().CurrentColumns()->size(), std::size(names));

    const struct {
        const char* text; // keyword or pattern
        const char* column;
        int matchCase;
        int wholeWord;
        int expression;
    } cases[] = {
        {"", "SFN", 1, 0, 0},               // an empty text: every message with a row
        {"warning", "Debug Level", 0, 1, 0}, // a definition's own texts
        {"Device 2", "Device", 1, 1, 0},
        {"7F ", "Hex", 1, 0, 0},
        {"12", "Length", 1, 1, 0},
        {"LTE", "ModuleName", 1, 0, 0},
        {"PS", "OwnerName", 1, 1, 0},
        {"1", "PC Time", 1, 0, 0},
        {"Ind", "SubName", 0, 0, 0},
        {"00:", "UE Time", 1, 0, 0},
        {"19", "Index", 1, 0, 0},
        {"5", "MessageId", 1, 0, 0}, // the row's own, not a column of the set
        {"cache", "Message", 0, 0, 0},
        {"Device 1", "AllColumns", 1, 1, 0},
        {"^(ERROR|SIG)$", "Debug Level", 1, 0, 1},
        {"^[0-9]{2}:0{3}", "ue time", 1, 0, 1},
        {"(\\w)\\1", "AllColumns", 0, 0, 1},
        {"e=Z|idle", "AllColumns", 1, 0, 1},
    };
    auto worker = Worker(log);
    worker->SetFindRange(std::to_string(first), std::to_string(last));
    for (const auto& c : cases) {
        if (c.expression) {
            ASSERT_TRUE(m_job.CheckRegexString(c.text, c.matchCase)) << c.text;
        }
        m_job.SetSearchParams(c.expression ? "" : c.text, c.column, "", c.matchCase, c.wholeWord, c.expression, 1);
        const std::vector<uint64_t> expected = RenderedHits(log, first, last);
        EXPECT_FALSE(expected.empty()) << c.text << " in " << c.column;
        EXPECT_LT(expected.size(), last - first + 1) << c.text << " in " << c.column;
        for (const size_t threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.text << " in " << c.column << ", threads " << threads);
            worker->SetMatchThreads(threads);
            Run(*worker, CFindWorkflow::kNone, CFindWorkflow::kForward);
            EXPECT_EQ(m_events.found, expected);
        }
    }
}
