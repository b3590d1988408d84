// The log viewer's bookmarks on a generated log of the sample database.
// BM_SameMessageScan: the same-message scan over a log of ZIRK_BENCH_LOG_MIB MiB (default
//   1024) in ZIRK_BENCH_DIR (default /tmp); counters msgs_per_s, MiB_per_s and cat_MiB_per_s
//   (`cat log > /dev/null` in the same run), ratio_to_cat.
// BM_BookmarkToggle: one toggle on the user-interface thread among 100,000 bookmarks; the
//   time until the file is on the disk, beside `dd` writing as many bytes into the same folder.
// BM_BookmarkBatchAdd: a batch of 100,000 found messages, from the call until the bookmarks
//   are applied and the file is on the disk, beside `dd` likewise; quiet and with one busy
//   thread per core (arg loaded), 3 runs each (min/median/max).
// Both store benchmarks run on a Qt event loop with the store's events through CGUIWindow and
// report stall_ms, the worst lateness of the user-interface thread (aim 65 ms). Every run
// reports load, the one-minute load average: other builders share this machine.
#include "BenchApp.h"
#include "ui/CGUIWindow.h"
#include "GeneratedLogBench.h"
#include "LogBench.h"
#include "LoadedRuns.h"
#include "core/BookmarkBroker.h"
#include "core/CBookmarkStore.h"
#include "core/CSameBookmarkLoader.h"
#include "core/GetLogRange.h"
#include "database/CBankWrapper.h"
#include "ui/CUiStallProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

constexpr uint64_t kBookmarks = 100000;

class Finished : public BookmarkBroker {
public:
    void OnSameBookmarkProgress(uint64_t) override {}
    void OnSameBookmarkStarted(uint64_t, uint64_t) override {}
    void OnSameBookmarkFinished(uint64_t position) override { m_position = position; }
    void OnSameBookmarkResults(const std::vector<uint64_t>& numbers, bool) override { m_found = numbers.size(); }
    std::atomic<uint64_t> m_position{0};
    std::atomic<uint64_t> m_found{0};
};

void BM_SameMessageScan(benchmark::State& state)
{
    const std::string log = logbench::Dir() / "scan.otr";
    if (!std::filesystem::exists(log) && !genbench::GenerateLog(state, log, logbench::RecordCount() * logbench::kRecordBytes))
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    GetLogRange(log, first, last);
    const uint64_t bytes = std::filesystem::file_size(log);
    Finished broker;
    CSameBookmarkLoader loader;
    loader.SetLog(log, first, last);
    loader.SetBroker(&broker);
    double scan = 0;
    for (auto _ : state) {
        const auto start = logbench::Clock::now();
        loader.Start(first, true);
        while (loader.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scan = logbench::Seconds(start);
        state.SetIterationTime(scan);
    }
    const auto start = logbench::Clock::now();
    if (!logbench::RunToNull(state, {"cat", log}))
        return;
    const double cat = logbench::Seconds(start);
    state.counters["msgs"] = static_cast<double>(broker.m_position.load() + 1);
    state.counters["found"] = static_cast<double>(broker.m_found.load());
    state.counters["msgs_per_s"] = static_cast<double>(broker.m_position.load() + 1) / scan;
    state.counters["MiB_per_s"] = static_cast<double>(bytes) / (1 << 20) / scan;
    state.counters["cat_MiB_per_s"] = static_cast<double>(bytes) / (1 << 20) / cat;
    state.counters["ratio_to_cat"] = scan / cat;
    state.counters["load"] = genbench::LoadAverage();
}

// Runs work on the user-interface thread of a running event loop until done() holds; the
// probe watches that thread meanwhile. The seconds it took.
template <class Work, class Done>
double OnEventLoop(CUiStallProbe& probe, Work work, Done done)
{
    probe.Reset();
    probe.Start();
    QEventLoop loop;
    logbench::Clock::time_point start;
    QTimer::singleShot(20, &loop, [&] {
        start = logbench::Clock::now();
        work();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (start != logbench::Clock::time_point{} && done())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const double seconds = logbench::Seconds(start);
    probe.Stop();
    return seconds;
}

// dd writing bytes into the folder, in seconds, synced as the store's file is.
double Dd(benchmark::State& state, uint64_t bytes)
{
    const std::string out = logbench::Dir() / "dd.out";
    const auto start = logbench::Clock::now();
    if (!logbench::RunOrFail(state, {"dd", "if=/dev/zero", "of=" + out, "bs=" + std::to_string(bytes), "count=1",
                                     "conv=fsync", "status=none"}))
        return 0;
    const double seconds = logbench::Seconds(start);
    std::filesystem::remove(out);
    return seconds;
}

// A log with more than 100,000 messages, shared by the store benchmarks.
const std::string& StoreLog(benchmark::State& state)
{
    static std::string log;
    if (log.empty()) {
        const std::string path = logbench::Dir() / "store.otr";
        auto catalog = genbench::Catalog();
        CLogGenerator::Options options;
        options.count = kBookmarks + 1000;
        CLogGenerator generator(catalog, options);
        std::string error;
        if (!catalog || !generator.Write(path, error)) {
            state.SkipWithError(("log: " + error).c_str());
            return log;
        }
        log = path;
    }
    return log;
}

std::vector<BookmarkRequest> Requests(uint64_t count)
{
    std::vector<BookmarkRequest> requests;
    requests.reserve(count);
    for (uint64_t n = 0; n < count; ++n)
        requests.push_back({n, "", ""});
    return requests;
}

void Report(benchmark::State& state, double seconds, const CUiStallProbe& probe, const std::string& file)
{
    const uint64_t bytes = std::filesystem::file_size(file);
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["dd_s"] = Dd(state, bytes);
    state.counters["ratio_to_dd"] = seconds / state.counters["dd_s"];
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs(); // of stall_ms, ready without a processor
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = genbench::LoadAverage();
}

void BM_BookmarkToggle(benchmark::State& state)
{
    const std::string log = StoreLog(state);
    if (log.empty())
        return;
    CUiStallProbe probe;
    CBookmarkStore store(CGUIWindow::Factory());
    store.Cache(log);
    store.Add(Requests(kBookmarks));
    OnEventLoop(probe, [] {}, [&] { return store.GetBookmarks().size() == kBookmarks && store.WaitIdle({}); });
    if (store.GetBookmarks().size() != kBookmarks) {
        state.SkipWithError("the bookmarks were not added");
        return;
    }
    double seconds = 0;
    const uint64_t n = kBookmarks / 2;
    for (auto _ : state) {
        seconds = OnEventLoop(probe, [&] { store.Add(n, "", "", true); }, [&] {
            return store.WaitIdle({});
        });
        state.SetIterationTime(seconds);
    }
    Report(state, seconds, probe, store.GetBookmarkFile());
}

void BM_BookmarkBatchAdd(benchmark::State& state)
{
    const std::string log = StoreLog(state);
    if (log.empty())
        return;
    CUiStallProbe probe;
    double seconds = 0;
    std::string file;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(std::filesystem::path(log).replace_extension("csv"));
        auto store = std::make_unique<CBookmarkStore>(CGUIWindow::Factory());
        store->Cache(log);
        state.ResumeTiming();
        loadedruns::Load load(state, state.range(0) == 1);
        seconds = OnEventLoop(probe, [&] { store->Add(Requests(kBookmarks)); }, [&] {
            return store->GetBookmarks().size() == kBookmarks && store->WaitIdle({});
        });
        load.Stop();
        state.SetIterationTime(seconds);
        file = store->GetBookmarkFile();
    }
    Report(state, seconds, probe, file);
}

BENCHMARK(BM_SameMessageScan)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BookmarkToggle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookmarkBatchAdd)
    ->Apply(loadedruns::Repeated)
    ->ArgName("loaded")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const int status = benchmain::RunWithApplication(argc, argv, logbench::Dir() / "data", [] {
        return CBankWrapper::Instance(0)->LoadDataBase(std::string(ZIRK_PROGRAM_DIR) + "/DB/reports.txt");
    });
    logbench::RemoveDir();
    return status;
}
