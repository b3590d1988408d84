// The log viewer's search worker over generated logs of 1 and 10 million messages in
// ZIRK_BENCH_DIR (default /tmp), as the search dialog drives it: the worker's events reach a
// CGUIWindow sink on a running event loop, where a stall probe watches the user-interface
// thread.
//
// BM_Search (millions, kind, backward, threads, loaded): a single-hit search for a keyword or
// expression that is in no message, so the whole log is read: kind 0 plain in "Message",
// 1 whole word in "Message", 2 regular expression in "Message", 3 plain in "AllColumns",
// 4 regular expression in "AllColumns", 5 regular expression without a text every hit holds
// (an alternation, so no message is skipped) in "Message"; all case-sensitive. Forward from the first message or
// backward from the last. threads: the threads that match a batch
// (CFindWorkflow::SetMatchThreads), 0 the worker's default. loaded 1: a LoadGenerator spins one
// thread per core during the search. Counters: search_s, log_mb_per_s (log bytes over
// search_s), cpu_s (the process's CPU time during the search, all threads, the load's
// included when loaded), msgs_per_s, cat_s and cat_mb_per_s (`cat log > /dev/null`, warm,
// same run); forward searches also: text_mb (the log's text export with all shown columns, as
// Save All As Text writes it: the rendered text an all-column search reads),
// text_mb_per_s (text_mb over search_s), grep_s (`LC_ALL=C grep -cF` of the keyword over the
// export, plain kinds) or grep_p_s (`LC_ALL=C.UTF-8 grep -cP` of the expression, expression
// kinds; both warm, quiet, same run) and grep_ratio (grep's seconds over search_s); loaded
// forward searches also grep_loaded_s or grep_p_loaded_s and grep_loaded_ratio: the same grep
// run while the LoadGenerator spins, as the search was;
// stall_ms and stall_waiting_ms (the user-interface thread's worst lateness during the search, as
// BM_Collect's), peak_rss_mib (of the whole benchmark process so far), load (one-minute load
// average: other builders share this machine).
//
// BM_Collect (millions): a collecting, case-insensitive search for "cache" in "Message"
// over the whole log: search_s, hits, stall_ms (the probe's worst), stall_waiting_ms.
//
// BM_FlipWhileSearching: the page reader's Next Page on the 1-million log, alone and while a
// collecting search of every column scans the same log: flip_alone_ms, flip_searching_ms.
#include "ui/CGUIWindow.h"
#include "FakeLogLoaderImc.h"
#include "GeneratedLogBench.h"
#include "LogBench.h"
#include "TraceDeckBench.h"
#include "core/CFindWorkflow.h"
#include "core/COmnitraceFileParser.h"
#include "core/CProcessOfflineJob.h"
#include "core/CSearchJob.h"
#include "core/CTextLogSavedJob.h"
#include "core/GetLogRange.h"
#include "core/IFindProcObject.h"
#include "core/ILogParserObject.h"
#include "core/IProcessOfflineLogObject.h"
#include "ui/CUiStallProbe.h"
#include "LoadGenerator.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

using tdbench::RunUntil;

constexpr const char* kAbsent = "zqxjkv";
constexpr const char* kAbsentExpression = "zq+xjkv";
constexpr const char* kAbsentAlternation = "zq+xjkv|qz+vkjx";

struct Listener : IFindProcObject {
    int ends = 0;
    uint64_t hits = 0;
    int flag = -1;
    void OnWorkFindProcProgress(uint64_t) override {}
    void OnWorkFindProcBegin(uint64_t, uint64_t) override {}
    void OnWorkFindProcEnd(uint64_t, int f) override { End(f); }
    void OnWorkFindReset() override {}
    void OnWorkFindReachEnd(uint64_t, int f) override { End(f); }
    void OnWorkFindMsgFound(uint64_t) override { End(1); }
    void OnWorkFindReachBegin(uint64_t, int f) override { End(f); }
    void OnWorkFindResultItem(const FoundRecord&) override { ++hits; }
    void End(int f)
    {
        ++ends;
        flag = f;
    }
};

const std::string& Log(benchmark::State& state, uint64_t millions)
{
    static std::map<uint64_t, std::string> logs;
    std::string& log = logs[millions];
    if (log.empty()) {
        const std::string path = logbench::Dir() / ("search" + std::to_string(millions) + ".otr");
        if (!genbench::WriteLog(state, path, millions * 1000000))
            return log;
        log = path;
    }
    return log;
}


// The log's text export with the shown columns, made once per log.
const std::string& TextExport(benchmark::State& state, const std::string& log, tdbench::Services& module)
{
    static std::map<std::string, std::string> texts;
    std::string& text = texts[log];
    if (!text.empty())
        return text;
    struct Ends : ILogParserObject {
        int ends = 0;
        void OnParseProgress(uint64_t) override {}
        void OnParseStart(uint64_t, uint64_t) override {}
        void OnParseEnd(uint64_t, int) override { ++ends; }
    } ends;
    uint64_t first = 0;
    uint64_t last = 0;
    GetLogRange(log, first, last);
    const std::vector<std::string> shown = module.ShownColumns();
    CTextLogSavedJob job(module.services);
    job.AddListener(&ends);
    job.SetLog(log, first, last);
    job.SetSavingRange(first, last);
    job.SetColumns(shown);
    const std::string path = log + ".txt";
    RunUntil([&] { job.StartSavingLog(CTextLogSavedJob::kText, path); },
             [&] { return ends.ends > 0 && !job.IsBusy(); });
    if (std::filesystem::exists(path))
        text = path;
    else
        state.SkipWithError("the text export failed");
    return text;
}

// Runs a command twice (the first warms the cache); the seconds of the second.
double Warm(benchmark::State& state, const std::vector<std::string>& argv)
{
    if (!logbench::RunToNull(state, argv))
        return 0;
    const auto start = logbench::Clock::now();
    logbench::RunToNull(state, argv);
    return logbench::Seconds(start);
}

// CPU seconds of the whole process so far (every thread).
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakRssMib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_Search(benchmark::State& state)
{
    const uint64_t millions = static_cast<uint64_t>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const bool backward = state.range(2) != 0;
    const auto threads = static_cast<size_t>(state.range(3));
    const bool loaded = state.range(4) != 0;
    const bool expression = kind == 2 || kind == 4 || kind == 5;
    const char* pattern = kind == 5 ? kAbsentAlternation : kAbsentExpression;
    const std::string& log = Log(state, millions);
    if (log.empty())
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    tdbench::OpenWholeLog(log, first, last);

    const zirktest::TempDir dir(logbench::Dir().Path());
    tdbench::Services module(dir);
    CSearchJob job;
    if (expression)
        job.CheckRegexString(pattern, 1);
    job.SetSearchParams(kAbsent, kind == 3 || kind == 4 ? "AllColumns" : "Message", "", 1, kind == 1, expression, 0);
    Listener listener;
    CFindWorkflow worker(module.services, job);
    worker.AddListener(&listener);
    worker.SetLogPath(log);
    worker.SetMatchThreads(threads);

    benchload::LoadGenerator load;
    CUiStallProbe probe;
    probe.Start();
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        const int before = listener.ends;
        probe.Reset();
        if (loaded)
            load.Start();
        cpu = CpuSeconds();
        seconds = RunUntil(
            [&] {
                worker.StartFind(backward ? last : first,
                                 backward ? CFindWorkflow::kBackward : CFindWorkflow::kForward);
            },
            [&] { return listener.ends > before && !worker.IsRunning(); });
        cpu = CpuSeconds() - cpu;
        load.Stop();
        state.SetIterationTime(seconds);
    }
    probe.Stop();
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    if (listener.flag != 1)
        state.SkipWithError("the search did not end normally");
    const double mb = static_cast<double>(std::filesystem::file_size(log)) / 1e6;
    const double cat = Warm(state, {"cat", log});
    state.counters["search_s"] = seconds;
    state.counters["cpu_s"] = cpu;
    state.counters["log_mb_per_s"] = mb / seconds;
    state.counters["msgs_per_s"] = static_cast<double>(last - first + 1) / seconds;
    state.counters["cat_s"] = cat;
    state.counters["cat_mb_per_s"] = mb / cat;
    if (!backward && kind != 1) {
        const std::string& text = TextExport(state, log, module);
        if (!text.empty()) {
            const double textMb = static_cast<double>(std::filesystem::file_size(text)) / 1e6;
            state.counters["text_mb"] = textMb;
            state.counters["text_mb_per_s"] = textMb / seconds;
            const std::string grep = expression
                                         ? std::string("LC_ALL=C.UTF-8 grep -cP '") + pattern + "' '" + text +
                                               "'; [ $? -le 1 ]"
                                         : std::string("LC_ALL=C grep -cF ") + kAbsent + " '" + text + "'; [ $? -le 1 ]";
            const double grepSeconds = Warm(state, {"sh", "-c", grep});
            state.counters[expression ? "grep_p_s" : "grep_s"] = grepSeconds;
            state.counters["grep_ratio"] = grepSeconds / seconds;
            if (loaded) {
                // The same grep beside the same load: the like-for-like anchor of a loaded search.
                load.Start();
                const double loadedSeconds = Warm(state, {"sh", "-c", grep});
                load.Stop();
                state.counters[expression ? "grep_p_loaded_s" : "grep_loaded_s"] = loadedSeconds;
                state.counters["grep_loaded_ratio"] = loadedSeconds / seconds;
            }
        }
    }
    state.counters["peak_rss_mib"] = PeakRssMib();
    state.counters["load"] = genbench::LoadAverage();
}

void BM_Collect(benchmark::State& state)
{
    const std::string& log = Log(state, static_cast<uint64_t>(state.range(0)));
    if (log.empty())
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    tdbench::OpenWholeLog(log, first, last);
    const zirktest::TempDir dir(logbench::Dir().Path());
    tdbench::Services module(dir);
    CSearchJob job;
    job.SetSearchParams("cache", "Message", "", 0, 0, 0, 1);
    Listener listener;
    const auto worker = tdbench::WholeLogWorker(module, job, listener, log, first, last);

    CUiStallProbe probe;
    probe.Start();
    double seconds = 0;
    for (auto _ : state) {
        listener.hits = 0;
        const int before = listener.ends;
        probe.Reset();
        seconds = RunUntil([&] { worker->StartFind(CFindWorkflow::kNone, CFindWorkflow::kForward); },
                           [&] { return listener.ends > before && !worker->IsRunning(); });
        state.SetIterationTime(seconds);
    }
    probe.Stop();
    state.counters["search_s"] = seconds;
    state.counters["msgs_per_s"] = static_cast<double>(last - first + 1) / seconds;
    state.counters["hits"] = static_cast<double>(listener.hits);
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["peak_rss_mib"] = PeakRssMib();
    state.counters["load"] = genbench::LoadAverage();
}

// The frame's part of paging: counts the ends of the reads.
class PageEnds : public IProcessOfflineLogObject {
public:
    int finished = 0;
    void OnPageLoading(uint64_t) override {}
    void OnPageLoaded(ParsedRows& rows, bool) override { rows.clear(); }
    void OnReadFinished(uint64_t, bool) override { ++finished; }
    void OnNoMessage() override {}
    void OnTargetInPage(uint64_t) override {}
    void OnReachBegin() override { ++finished; }
    void OnReachEnd() override { ++finished; }
    void OnIndexOutOfRange() override { ++finished; }
    void OnShowMessage(uint64_t) override {}
    void OnDatabaseChanged(int) override {}
    void OnClear() override {}
    void OnRefreshByFilter() override {}
    void OnSetDispFontSize(CMsgSetDispFontSize&) override {}
    void OnLoadingNewLog() override {}
    void OnNewLogLoaded(const std::string&, uint64_t, uint64_t) override {}
    void OnSaveCsvOnly(CMsgSaveCSVOnly&) override {}
};

void BM_FlipWhileSearching(benchmark::State& state)
{
    const std::string& log = Log(state, 1);
    if (log.empty())
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    tdbench::OpenWholeLog(log, first, last);
    const zirktest::TempDir dir(logbench::Dir().Path());
    zirktest::FakeLogLoaderImc loader; // before the viewer's endpoint
    tdbench::Services module(dir);
    PageEnds pages;
    CProcessOfflineJob paging(module.services);
    paging.AddListener(&pages);
    paging.Init();
    COmnitraceFileParser& reader = *paging.GetPageReader();
    const auto flip = [&](const std::function<void()>& step) {
        const int before = pages.finished;
        return RunUntil(step, [&] { return pages.finished > before && !reader.IsBusy(); }) * 1000;
    };

    CSearchJob job;
    job.CheckRegexString("zq+xjkv", 1);
    job.SetSearchParams("", "AllColumns", "", 1, 0, 1, 1);
    Listener listener;
    CFindWorkflow worker(module.services, job);
    worker.AddListener(&listener);
    worker.SetLogPath(log);
    worker.SetFindRange(std::to_string(first), std::to_string(last));

    double alone = 0;
    double searching = 0;
    for (auto _ : state) {
        flip([&] { loader.AnnounceLog(log, {0}, {1}, false); });
        flip([&] { paging.JumpToSpecNumber(first + (last - first) / 2); });
        alone = flip([&] { paging.NextPage(); });
        worker.StartFind(CFindWorkflow::kNone, CFindWorkflow::kForward);
        searching = flip([&] { paging.NextPage(); });
        const bool still = worker.IsRunning();
        worker.Stop();
        RunUntil([] {}, [&] { return !worker.IsRunning() && listener.ends > 0; });
        state.counters["search_still_running"] = still ? 1 : 0;
        state.SetIterationTime(searching / 1000);
    }
    state.counters["flip_alone_ms"] = alone;
    state.counters["flip_searching_ms"] = searching;
    state.counters["flip_aim_ms"] = 200;
    state.counters["load"] = genbench::LoadAverage();
}

BENCHMARK(BM_Search)
    ->ArgNames({"millions", "kind", "backward", "threads", "loaded"})
    ->ArgsProduct({{1, 10}, {0, 1, 2}, {0, 1}, {0}, {0}})
    ->Args({1, 3, 0, 0, 0})
    ->Args({1, 4, 0, 0, 0})
    ->ArgsProduct({{1}, {0, 2, 3, 4, 5}, {0}, {1, 3, 5}, {0}})
    ->ArgsProduct({{1}, {3, 5}, {0}, {1, 3}, {1}})
    ->ArgsProduct({{10}, {2, 3, 4, 5}, {0}, {0, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Collect)->ArgName("millions")->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlipWhileSearching)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tdbench::Main(argc, argv);
}
