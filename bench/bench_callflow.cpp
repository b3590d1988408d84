// The signalling viewer's core. Live: paced receive callbacks through the device observer
// and the dispatcher to the viewer's frame thread (its bound of 3001 waiting messages),
// beside a bare receiver of the same road. Saved log: a generated log of the sample database
// read to its "END!" row, against `cat <log> > /dev/null` in the same run.
// Favourites: the favourites dialog's reader (thread "favorite") over the same log, a quarter of
// the catalogue's signals favourites, its rows taken every 200 ms as the dialog's timer does.
// The saved-log reading and cat run quiet (loaded=0) and beside one spinning thread per core
// (loaded=1, bench/LoadGenerator.h), with a ratio to cat for each.
// Counters: handled_per_s (messages the frame thread selected or refused) and road_per_s (the
// bare receiver), dropped (by the bound of 3001), lost (sent but neither handled nor dropped:
// must be 0), records_per_s, rows, page_faults (minor), cpu_s (the reading thread's user
// and system seconds) and peak_rss_mib (the process's) of the reading, the ratio to cat, the
// record walk alone (every record loaded, none selected) with its ratio to cat, cpu_all_s (every
// thread's seconds, quiet runs only) and row_threads (the frame thread and its row helpers), favorite_records_per_s and
// favorite_rows of the favourites reader with its ratio to the viewer's reading, load (the machine's
// one-minute load average at the end; other builders share this machine).
// ZIRK_BENCH_SECONDS sets each live run's length (default 60); ZIRK_BENCH_LOG_MIB the log's
// size (default 1024); ZIRK_BENCH_DIR its folder (default /tmp).
#include "BenchMain.h"
#include "LiveBench.h"
#include "LoadGenerator.h"
#include "LoadedRuns.h"
#include "LogBench.h"
#include "ThreadCpu.h"
#include "core/CCallflowCache.h"
#include "core/CCallflowDeskWorker.h"
#include "core/CCallflowRenderCrew.h"
#include "core/CRecordWalk.h"
#include "core/CFavoriteReader.h"
#include "core/CXMLAdapter.h"
#include "core/CallflowDeskServices.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/COmnitraceFile.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "core/CImcBulidIn.h"

#include <atomic>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace logbench;
using namespace livebench;

uint64_t LogBytesWanted()
{
    const char* mib = std::getenv("ZIRK_BENCH_LOG_MIB");
    return (mib && *mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
}

// The viewer's core on its own dispatcher, with the sample database and an open filter.
struct Viewer {
    Viewer()
        : favorites({Dir().Path()}, *CBankWrapper::Instance(0)), config(Dir() / "zirk.xml"),
          services{dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), favorites, quiet, config, nullptr,
                   CImcBulidIn::Instance()},
          worker(services, cache)
    {
        worker.SetCurrentDevice(0);
    }
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    CCustomizedFavorite favorites;
    CXMLAdapter config;
    CallflowDeskServices services;
    CCallflowCache cache;
    CCallflowDeskWorker worker;
};

bool LoadDatabase(benchmark::State& state)
{
    if (CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt"))
        return true;
    state.SkipWithError("the sample database does not load");
    return false;
}

void BM_CallflowLive(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    static const std::vector<std::string> pool = Pool();
    if (pool.empty() || !LoadDatabase(state))
        return;
    CFilterMgr::Instance().OpenEntireFilter();
    Viewer viewer;
    CDeviceObserver observer{"", viewer.dispatcher};
    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, viewer.dispatcher);
    viewer.worker.RestartWorker();

    double seconds = 0;
    std::atomic<uint64_t> sent{0};
    for (auto _ : state) {
        std::atomic<bool> running{true};
        const auto start = Clock::now();
        std::thread device(Device, &observer, &pool, rate, &running, &sent, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(livebench::Seconds()));
        running = false;
        device.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    // What is still on the road reaches the viewer before the books are closed.
    auto& w = viewer.worker;
    zirktest::Eventually([&] { return w.GetHandledCount() + w.GetDroppedCount() >= sent.load(); },
                         std::chrono::seconds(60), std::chrono::milliseconds(10));
    w.StopWorker();
    bare.Unregister();
    state.counters["handled_per_s"] = static_cast<double>(w.GetHandledCount()) / seconds;
    state.counters["road_per_s"] = static_cast<double>(bareCount.load()) / seconds;
    state.counters["sent"] = static_cast<double>(sent.load());
    state.counters["dropped"] = static_cast<double>(w.GetDroppedCount());
    state.counters["lost"] = static_cast<double>(sent.load()) - static_cast<double>(w.GetHandledCount()) -
                             static_cast<double>(w.GetDroppedCount());
    state.counters["rows"] = static_cast<double>(viewer.cache.Size());
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

uint64_t gRecords = 0;

std::string SavedLog()
{
    return Dir() / "callflow.otr";
}

bool WriteSavedLog(benchmark::State& state)
{
    if (gRecords != 0)
        return true;
    auto catalog = Catalog();
    if (!catalog) {
        state.SkipWithError("the sample database does not load");
        return false;
    }
    const uint64_t wanted = LogBytesWanted();
    CLogGenerator::Options options;
    options.dataSize = 64;
    options.count = wanted / CZIRKMessage::kRecordSize; // more than the log will take
    CLogGenerator generator(catalog, options);
    std::string error;
    if (!generator.Begin(SavedLog(), error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    for (;;) {
        if (!generator.Append(100000, error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        if (std::filesystem::file_size(SavedLog()) >= wanted)
            break;
    }
    gRecords = generator.Generated();
    return generator.Finish(error);
}

// The process's peak resident size so far, in MiB.
double PeakRssMib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The reading thread's minor page faults and processor seconds so far.
struct ThreadUsage {
    double faults = 0;
    double cpuSeconds = 0;
};

ThreadUsage Usage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {static_cast<double>(usage.ru_minflt), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

void BM_CallflowLogRead(benchmark::State& state)
{
    const bool loaded = state.range(0) == 1;
    if (!LoadDatabase(state) || !WriteSavedLog(state))
        return;
    CFilterMgr::Instance().OpenEntireFilter();
    benchload::LoadGenerator load;
    for (auto _ : state) {
        Viewer viewer;
        viewer.worker.SetOffline(true);
        viewer.worker.SetLogFileName(SavedLog());
        if (loaded)
            load.Start();
        const ThreadUsage before = Usage();
        const double cpuBefore = benchcpu::ProcessCpuSeconds();
        const auto start = Clock::now();
        viewer.worker.LoadDataFileProc();
        const double seconds = Seconds(start);
        const ThreadUsage after = Usage();
        const double cpuAll = benchcpu::ProcessCpuSeconds() - cpuBefore;
        load.Stop();
        const auto last = viewer.cache.Row(viewer.cache.Size() - 1);
        if (!last || last->Message() != CCallflowDeskWorker::kEndText)
            state.SkipWithError("the reading did not end with END!");
        Report(state, loaded ? "callflow_read_loaded" : "callflow_read", seconds, std::filesystem::file_size(SavedLog()));
        state.counters["records_per_s"] = static_cast<double>(gRecords) / seconds;
        state.counters["records"] = static_cast<double>(gRecords);
        state.counters["rows"] = static_cast<double>(viewer.cache.Size());
        state.counters["page_faults"] = after.faults - before.faults;
        state.counters["cpu_s"] = after.cpuSeconds - before.cpuSeconds;
        if (!loaded) // the load generator's seconds would be counted too
            state.counters["cpu_all_s"] = cpuAll;
        state.counters["row_threads"] = static_cast<double>(CCallflowRenderCrew::DefaultHelpers() + 1);
        state.counters["peak_rss_mib"] = PeakRssMib();
        state.counters["load"] = LoadAverage();
    }
}

// The record walk alone: every record of the log loaded into a message as the reading does,
// nothing selected or rendered.
void BM_CallflowRecordWalk(benchmark::State& state)
{
    if (!LoadDatabase(state) || !WriteSavedLog(state))
        return;
    for (auto _ : state) {
        Viewer viewer;
        COmnitraceFile file;
        if (!viewer.worker.OpenFile(file, SavedLog())) {
            state.SkipWithError("the log does not open");
            return;
        }
        const std::atomic<bool> stop{false};
        uint64_t records = 0;
        const auto start = Clock::now();
        CRecordWalk::ForEach(file, stop, [&](const std::shared_ptr<CZIRKMessage>&) {
            ++records;
            return true;
        });
        const double seconds = Seconds(start);
        Report(state, "record_walk", seconds, std::filesystem::file_size(SavedLog()));
        state.counters["records_per_s"] = static_cast<double>(records) / seconds;
        state.counters["records"] = static_cast<double>(records);
    }
}

void BM_FavoriteRead(benchmark::State& state)
{
    if (!LoadDatabase(state) || !WriteSavedLog(state))
        return;
    CCustomizedFavorite favorites({Dir().Path()}, *CBankWrapper::Instance(0));
    size_t entry = 0;
    // Held here: a range over a temporary's member would outlive the catalog.
    const auto catalog = Catalog();
    for (const CSimCatalog::Entry& e : catalog->Entries())
        if (!e.control && entry++ % 4 == 0)
            favorites.AddNewSignal(e.record->MsgId);
    for (auto _ : state) {
        CFavoriteReader reader(favorites, *CBankWrapper::Instance(0));
        uint64_t generation = 0;
        size_t rows = 0;
        const auto start = Clock::now();
        reader.SetLogFile(SavedLog());
        while (reader.IsReading()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            rows += reader.Take(generation).size();
        }
        rows += reader.Take(generation).size();
        const double seconds = Seconds(start);
        if (rows == 0)
            state.SkipWithError("no favourite was listed");
        Report(state, "favorite_read", seconds, std::filesystem::file_size(SavedLog()));
        state.counters["favorite_records_per_s"] = static_cast<double>(gRecords) / seconds;
        state.counters["favorite_rows"] = static_cast<double>(rows);
    }
}

void BM_CatSavedLog(benchmark::State& state)
{
    const bool loaded = state.range(0) == 1;
    benchload::LoadGenerator load;
    for (auto _ : state) {
        if (loaded)
            load.Start();
        const auto start = Clock::now();
        RunToNull(state, {"cat", SavedLog()});
        const double seconds = Seconds(start);
        load.Stop();
        Report(state, loaded ? "cat_null_loaded" : "cat_null", seconds, std::filesystem::file_size(SavedLog()));
        state.counters["load"] = LoadAverage();
    }
}

void BM_CallflowRatio(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.counters["read/cat_null"] = Best()["callflow_read"] / Best()["cat_null"];
    state.counters["read/cat_null_loaded"] = Best()["callflow_read_loaded"] / Best()["cat_null_loaded"];
    state.counters["walk/cat_null"] = Best()["record_walk"] / Best()["cat_null"];
    state.counters["favorite/read"] = Best()["favorite_read"] / Best()["callflow_read"];
    state.counters["load"] = LoadAverage();
    RemoveDir();
}

} // namespace

BENCHMARK(BM_CallflowLive)
    ->ArgNames({"rate"})
    ->Arg(500000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_CallflowLogRead)
    ->Apply(loadedruns::QuietAndLoaded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallflowRecordWalk)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavoriteRead)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatSavedLog)
    ->Apply(loadedruns::QuietAndLoaded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallflowRatio)->Iterations(1);

int main(int argc, char** argv)
{
    benchmain::UseDataFolder(std::filesystem::path(ZIRK_BUILD_DIR) / "bench-callflow/data");
    return benchmain::RunBenchmarks(argc, argv);
}
