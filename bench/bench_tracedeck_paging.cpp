// The saved-log job paging a generated log of ZIRK_BENCH_LOG_MIB MiB (default 1024, omnitrace
// messages only) in ZIRK_BENCH_DIR (default /tmp), as the frame drives it: the log is
// announced (IMC 6025, 6026) and its first page read unasked, then File End, File Start, Go
// To into the middle, Next and Previous Page. The reader's events reach CGUIWindow sinks on a
// running event loop; a stall probe measures the user-interface thread meanwhile.
// Args: the share of messages the filter passes, in hundredths of a percent (10000, 100, 1);
// loaded: 1 runs the steps beside one spinning thread per core (benchload::LoadGenerator),
// 0 on the machine as it is. The steps run three times in a row.
// Counters: each step's milliseconds as <step>_ms_min, _median and _max of the three runs
// (load: from the announcement to the first page at the listener, range included), cat_ms
// (`cat log > /dev/null` in the same run, under the same load), stall_ms
// (the worst of all steps) and stall_<step>_ms, stall_waiting_ms (of the worst stall, the time
// the thread was ready to run but had no processor: the machine's load),
// passed (the share the chosen message ids have in the log's first 200,000 messages),
// passed_first_page (rows of the first page over the messages it spans), load
// (the one-minute load average at the end of the runs: other builders share this machine),
// load_threads (the spinning threads of a loaded run), page_helpers (the threads a read
// scans ahead with beside its own).
#include "ui/CGUIWindow.h"
#include "FakeLogLoaderImc.h"
#include "GeneratedLogBench.h"
#include "LoadGenerator.h"
#include "LogBench.h"
#include "TraceDeckBench.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLogColors.h"
#include "core/COmnitraceFileParser.h"
#include "core/CProcessOfflineJob.h"
#include "core/GetLogRange.h"
#include "core/IProcessOfflineLogObject.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "core/TraceDeckServices.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CUiStallProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// The frame's part: the page's rows go into its list; the ends of the steps are counted (a
// read's end, or the answer that no read starts).
class PageList : public IProcessOfflineLogObject {
public:
    int Finished() const { return m_finished; }
    size_t Rows() const { return m_list.size(); }
    // The messages the last page spans (from its first read to its end).
    uint64_t Span() const { return m_pageEnd >= m_pageStart ? m_pageEnd - m_pageStart + 1 : 0; }

    void OnPageLoading(uint64_t number) override
    {
        m_list.clear();
        m_pageStart = number;
    }
    void OnPageLoaded(ParsedRows& rows, bool) override
    {
        for (auto& [number, fields] : rows)
            m_list.push_back(std::move(fields));
        rows.clear();
    }
    void OnReadFinished(uint64_t number, bool) override
    {
        m_pageEnd = number;
        ++m_finished;
    }
    void OnNoMessage() override {}
    void OnTargetInPage(uint64_t) override {}
    void OnReachBegin() override { ++m_finished; }
    void OnReachEnd() override { ++m_finished; }
    void OnIndexOutOfRange() override { ++m_finished; }
    void OnShowMessage(uint64_t) override {}
    void OnDatabaseChanged(int) override {}
    void OnClear() override {}
    void OnRefreshByFilter() override {}
    void OnSetDispFontSize(CMsgSetDispFontSize&) override {}
    void OnLoadingNewLog() override {}
    void OnNewLogLoaded(const std::string&, uint64_t, uint64_t) override {}
    void OnSaveCsvOnly(CMsgSaveCSVOnly&) override {}

private:
    std::vector<RowFields> m_list;
    int m_finished = 0;
    uint64_t m_pageStart = 0;
    uint64_t m_pageEnd = 0;
};

// Omnitrace messages only: traces, with dumps as 1 % and strings as 0.01 % of the log, so
// that the filters of those shares have ids to pass (every trace id has more than 1 %).
CLogGenerator::Options TraceOnly()
{
    CLogGenerator::Options options;
    options.mix = "trace:98.99,dump:1,string:0.01";
    return options;
}

const std::string& PagingLog(benchmark::State& state)
{
    static std::string log;
    if (log.empty()) {
        const std::string path = logbench::Dir() / "paging.otr";
        if (genbench::GenerateLog(state, path, logbench::RecordCount() * logbench::kRecordBytes, TraceOnly()))
            log = path;
    }
    return log;
}

// Message ids whose messages make about share of the log (by its first 200,000 messages);
// the share they have there.
double PickIds(double share, std::vector<uint32_t>& ids)
{
    CLogGenerator::Options options = TraceOnly();
    options.count = 200000;
    CLogGenerator generator(genbench::Catalog(), options);
    std::map<uint32_t, uint64_t> counts;
    for (uint64_t i = 0; i < options.count; ++i)
        ++counts[generator.Next()->GetMsgId()];
    std::vector<std::pair<uint64_t, uint32_t>> byCount;
    for (const auto& [id, count] : counts)
        byCount.emplace_back(count, id);
    std::sort(byCount.begin(), byCount.end());
    const double wanted = share * static_cast<double>(options.count);
    uint64_t taken = 0;
    for (const auto& [count, id] : byCount)
        if (static_cast<double>(taken + count) <= wanted * 1.5) {
            ids.push_back(id);
            taken += count;
            if (static_cast<double>(taken) >= wanted)
                break;
        }
    return static_cast<double>(taken) / static_cast<double>(options.count);
}

// Runs a step on the user-interface thread of a running event loop until the listener heard
// the read's end and the reader is idle; its milliseconds. The probe's worst lateness during
// the step, and the part of it the thread waited for a processor, go to stall.
struct Stall {
    double ms = 0;
    double waitingMs = 0;
};
double Step(COmnitraceFileParser& reader, PageList& calls, CUiStallProbe& probe, Stall& stall,
            const std::function<void()>& step)
{
    probe.Reset();
    const int before = calls.Finished();
    QEventLoop loop;
    logbench::Clock::time_point start;
    QTimer::singleShot(10, &loop, [&] {
        start = logbench::Clock::now();
        step();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (start != logbench::Clock::time_point{} && calls.Finished() > before && !reader.IsBusy())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    stall = {probe.WorstLatenessMs(), probe.WorstWaitingMs()};
    return logbench::Seconds(start) * 1000;
}

void BM_Paging(benchmark::State& state)
{
    const std::string& log = PagingLog(state);
    if (log.empty())
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    GetLogRange(log, first, last);

    CFilterMgr::Instance().AddNewDefaultFilter(0);
    double passed = 1;
    if (state.range(0) >= 10000) {
        CFilterMgr::Instance().OpenEntireFilter();
    } else {
        std::vector<uint32_t> ids;
        passed = PickIds(static_cast<double>(state.range(0)) / 10000, ids);
        CFilterMgr::Instance().CloseEntireFilter();
        for (uint32_t id : ids)
            CFilterMgr::Instance().SetFilterPass(0, 0, id, 1);
    }

    const zirktest::TempDir dir(logbench::Dir().Path());
    zirktest::FakeLogLoaderImc loader; // before the viewer's endpoint
    tdbench::Services module(dir);
    const TraceDeckServices& services = module.services;
    PageList calls;
    CProcessOfflineJob job(services);
    job.AddListener(&calls);
    job.Init();
    COmnitraceFileParser& reader = *job.GetPageReader();

    constexpr int kRuns = 3;
    benchload::LoadGenerator spinners;
    if (state.range(1) != 0)
        spinners.Start();
    CUiStallProbe probe;
    probe.Start();
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, Stall> stalls;
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"load", [&] { loader.AnnounceLog(log, {0}, {1}, false); }},
        {"end", [&] { job.FileEnd(); }},
        {"start", [&] { job.FileStart(); }},
        {"goto_middle", [&] { job.JumpToSpecNumber(first + (last - first) / 2); }},
        {"next", [&] { job.NextPage(); }},
        {"prev", [&] { job.PrevPage(); }},
    };
    for (auto _ : state) {
        std::vector<double> totals;
        for (int run = 0; run < kRuns; ++run) {
            double total = 0;
            for (const auto& [name, step] : steps) {
                Stall stall;
                ms[name].push_back(Step(reader, calls, probe, stall, step));
                total += ms[name].back();
                if (stall.ms > stalls[name].ms)
                    stalls[name] = stall;
                // The first page read forward from the log's start: the share that really passed.
                if (name == "load" && calls.Span() > 0)
                    state.counters["passed_first_page"] =
                        static_cast<double>(calls.Rows()) / static_cast<double>(calls.Span());
            }
            totals.push_back(total);
        }
        std::sort(totals.begin(), totals.end());
        state.SetIterationTime(totals[totals.size() / 2] / 1000);
    }
    probe.Stop();
    const auto start = logbench::Clock::now();
    if (!logbench::RunToNull(state, {"cat", log}))
        return;
    state.counters["cat_ms"] = logbench::Seconds(start) * 1000;
    state.counters["load"] = genbench::LoadAverage(); // with the spinners still running
    state.counters["load_threads"] = spinners.Threads();
    state.counters["page_helpers"] = static_cast<double>(COmnitraceFileParser::ScanShape().helpers);
    spinners.Stop();
    for (auto& [name, values] : ms) {
        std::sort(values.begin(), values.end());
        state.counters[name + "_ms_min"] = values.front();
        state.counters[name + "_ms_median"] = values[values.size() / 2];
        state.counters[name + "_ms_max"] = values.back();
    }
    state.counters["passed"] = passed;
    state.counters["last_page_rows"] = static_cast<double>(calls.Rows());
    state.counters["messages"] = static_cast<double>(last - first + 1);
    Stall worst;
    for (const auto& [name, stall] : stalls) {
        state.counters["stall_" + name + "_ms"] = stall.ms;
        if (stall.ms > worst.ms)
            worst = stall;
    }
    state.counters["stall_ms"] = worst.ms;
    state.counters["stall_waiting_ms"] = worst.waitingMs;
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    CFilterMgr::Instance().OpenEntireFilter();
}

BENCHMARK(BM_Paging)
    ->ArgNames({"pass_per_10000", "loaded"})
    ->ArgsProduct({{10000, 100, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tdbench::Main(argc, argv);
}
