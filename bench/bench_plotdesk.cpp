// The graph viewer's core with the real analyser plug-in of the program folder.
// Live: paced receive callbacks through the device observer and the dispatcher to the graph
// container (one view open, its bound of 5001 waiting messages), through the host signal
// table and the plug-in into the FIFOs, beside a bare receiver of the same road.
// Saved log: a generated log of the sample database with its index (ZIRK_BENCH_LOG_MIB MiB,
// default 1024, in ZIRK_BENCH_DIR, default /tmp) loaded offline until "Loading: 100.0%",
// against GetNextMessage reading the same log into one message in the same run, and against
// the aim's anchor: that read plus the plug-in alone on the messages the host table selects
// (each looked up, handed to a plug-in instance of its own, its blocks left unread). Each of the
// three quiet and loaded (bench/LoadGenerator.h: one spinning thread per core), min / median /
// max of 3; the first load of a process touches fresh memory, the others reuse what the heap
// kept (page_faults).
// Counters: thread_cpu_s (the processor time of the loading thread, which calls the plug-in;
// the log's readers and the result readers run beside it), process_cpu_s (the whole process's
// during the load but the load generator's: what the stages cost together), taken_per_s (messages the container took), analysed_per_s (those handed to the
// plug-in), road_per_s (the bare receiver), dropped (by the bound), lost (sent but neither taken
// nor dropped: must be 0), points; records_per_s of the loading and of the plain read, their
// ratio, the plug-in's share; page_faults of a load (the first touches of the memory the points
// and cells take) and touch_s, the time this machine takes to touch that many fresh pages, so that
// the load can be set against read + first touches; load (the machine's one-minute load average: other builders share
// this machine). ZIRK_BENCH_SECONDS sets each live run's length (default 60).
#include "BenchMain.h"
#include "GeneratedLogBench.h"
#include "ImcTestSupport.h"
#include "LiveBench.h"
#include "LoadGenerator.h"
#include "LoadedRuns.h"
#include "LogBench.h"
#include "ThreadCpu.h"

#include "core/CCellFIFO.h"
#include "core/CGraphContainer.h"
#include "core/CGraphFIFO.h"
#include "core/CPlugin.h"
#include "core/SignalAnalizer.h"
#include "core/IProgressStatus.h"
#include "core/IWorkerEventSink.h"
#include "core/ImcMessages.h"
#include "core/CUtil.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "platform/CSteadyClock.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace logbench;
using namespace livebench;
using zirktest::SendNew;

struct OpenSink : IWorkerEventSink {
    bool Post(unsigned, uint64_t, int64_t) override { return true; }
};

struct Progress : IProgressStatus {
    void ShowText(const std::string& text) override
    {
        if (text == "Loading: 100.0%")
            done = true;
    }
    std::atomic<bool> done{false};
};

// The container of a graph viewer, on its own dispatcher, settings and FIFOs, with the real
// plug-in and the sample database; its tables built.
struct Viewer {
    explicit Viewer(bool online)
        : config(Dir() / (online ? "online.xml" : "offline.xml")),
          container(PlotDeskServices{dispatcher, config, quiet, *CBankWrapper::Instance(0), clock, points, cells,
                                     ProgramDir(), {"libPlotFeed.so"}, nullptr})
    {
        config.SetBool("Common\\IsOnline", online);
        container.AddStatusBar(progress);
        container.Start();
        // As a database load announces itself: the container builds its tables.
        SendNew<CMsgDatabaseChanged>([](CMsgDatabaseChanged& m) { m.m_versionAfter = 1; });
        zirktest::Eventually([&] { return container.GetListLayout() != nullptr; }, std::chrono::seconds(30));
    }
    ~Viewer() { container.Stop(); }
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    CXMLAdapter config;
    CSteadyClock clock;
    CGraphFIFO points;
    CCellFIFO cells;
    Progress progress;
    CGraphContainer container;
};

bool LoadDatabase(benchmark::State& state)
{
    if (CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt"))
        return true;
    state.SkipWithError("the sample database does not load");
    return false;
}

void BM_PlotDeskLive(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    static const std::vector<std::string> pool = Pool();
    if (pool.empty() || !LoadDatabase(state))
        return;
    Viewer viewer(true);
    CGraphContainer& c = viewer.container;
    OpenSink view;
    const int viewId = c.RegisterView(view);
    CDeviceObserver observer{"", viewer.dispatcher};
    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, viewer.dispatcher);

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
    zirktest::Eventually([&] { return c.TakenCount() + c.LiveDropped() >= sent.load(); }, std::chrono::seconds(60),
                         std::chrono::milliseconds(10));
    bare.Unregister();
    state.counters["taken_per_s"] = static_cast<double>(c.TakenCount()) / seconds;
    state.counters["analysed_per_s"] = static_cast<double>(c.AnalysedCount()) / seconds;
    state.counters["road_per_s"] = static_cast<double>(bareCount.load()) / seconds;
    state.counters["sent"] = static_cast<double>(sent.load());
    state.counters["dropped"] = static_cast<double>(c.LiveDropped());
    state.counters["lost"] = static_cast<double>(sent.load()) - static_cast<double>(c.TakenCount()) -
                             static_cast<double>(c.LiveDropped());
    state.counters["points"] = static_cast<double>(viewer.points.BaseIndex() + viewer.points.Size());
    state.counters["load"] = LoadAverage();
    c.UnregisterView(viewId);
}

std::string SavedLog()
{
    return Dir() / "graph.otr";
}

uint64_t gRecords = 0;
long gMostFaults = 0;

// The process's processor seconds so far, the load generator's threads left out (ended
// threads count too, as the loader's do).
double ProcessCpuSeconds()
{
    uint64_t generator = 0;
    for (const auto& [name, ns] : benchcpu::ThreadCpu())
        if (name.starts_with("bench-load-"))
            generator += ns;
    return benchcpu::ProcessCpuSeconds() - static_cast<double>(generator) / 1e9;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Seconds this machine takes to touch `pages` fresh pages of anonymous memory.
double TouchFreshPages(long pages)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = static_cast<size_t>(std::max(pages, 1L)) * page;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 0;
    const auto start = Clock::now();
    auto* bytesOf = static_cast<volatile char*>(memory);
    for (size_t offset = 0; offset < bytes; offset += page)
        bytesOf[offset] = 1;
    const double seconds = Seconds(start);
    munmap(memory, bytes);
    return seconds;
}

bool MakeSavedLog(benchmark::State& state)
{
    if (gRecords != 0)
        return true;
    const char* mib = std::getenv("ZIRK_BENCH_LOG_MIB");
    const uint64_t bytes = (mib && *mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
    CLogGenerator::Options options;
    options.dataSize = 64;
    if (!genbench::GenerateLog(state, SavedLog(), bytes, options))
        return false;
    COmnitraceFile log;
    if (!log.Open(SavedLog(), 0, 0, 1)) {
        state.SkipWithError("the log does not open");
        return false;
    }
    COmnitraceFile::RecordInfo info;
    while (log.GetNextRecordInfo(info))
        ++gRecords;
    return true;
}

// "quiet" or "loaded", as the benchmark's argument says; the machine loaded while it lives.
struct Loading {
    explicit Loading(const benchmark::State& state)
    {
        if (state.range(0) != 0)
            generator.Start();
    }
    std::string Suffix() const { return generator.Running() ? "_loaded" : "_quiet"; }
    benchload::LoadGenerator generator;
};

void BM_PlotDeskLoad(benchmark::State& state)
{
    if (!LoadDatabase(state) || !MakeSavedLog(state))
        return;
    Viewer viewer(false);
    CGraphContainer& c = viewer.container;
    Loading loading(state);
    for (auto _ : state) {
        viewer.progress.done = false;
        const uint64_t taken = c.TakenCount(), analysed = c.AnalysedCount();
        const long faults = MinorFaults();
        const uint64_t cpu = benchcpu::ThreadCpu()["GraphContainer"];
        const double processCpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        SendNew<CMsgLoadingNewLog>();
        SendNew<CMsgNewLogLoaded>([](CMsgNewLogLoaded& m) { m.m_logFile = SavedLog(); });
        zirktest::Eventually([&] { return viewer.progress.done.load(); }, std::chrono::minutes(10),
                             std::chrono::milliseconds(1));
        const double seconds = Seconds(start);
        const double threadCpu = static_cast<double>(benchcpu::ThreadCpu()["GraphContainer"] - cpu) / 1e9;
        state.counters["thread_cpu_s"] = threadCpu;
        const double processCpuUsed = ProcessCpuSeconds() - processCpu;
        state.counters["process_cpu_s"] = processCpuUsed;
        KeepBest("load_cpu" + loading.Suffix(), threadCpu);
        KeepBest("load_process_cpu" + loading.Suffix(), processCpuUsed);
        state.SetIterationTime(seconds);
        KeepBest("load" + loading.Suffix(), seconds);
        gMostFaults = std::max(gMostFaults, MinorFaults() - faults);
        state.counters["page_faults"] = static_cast<double>(MinorFaults() - faults);
        state.counters["records_per_s"] = static_cast<double>(gRecords) / seconds;
        state.counters["taken"] = static_cast<double>(c.TakenCount() - taken);
        state.counters["analysed"] = static_cast<double>(c.AnalysedCount() - analysed);
        state.counters["points"] = static_cast<double>(viewer.points.BaseIndex() + viewer.points.Size());
    }
    state.counters["load"] = LoadAverage();
}

void BM_GetNextMessageRead(benchmark::State& state)
{
    if (!MakeSavedLog(state))
        return;
    Loading loading(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        COmnitraceFile log;
        log.Open(SavedLog(), 0, 0, 1);
        auto message = std::make_shared<CZIRKMessage>();
        uint64_t records = 0;
        while (log.GetNextMessage(message))
            ++records;
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        KeepBest("read" + loading.Suffix(), seconds);
        state.counters["records_per_s"] = static_cast<double>(records) / seconds;
    }
    state.counters["load"] = LoadAverage();
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The aim's anchor: the plain read, and the plug-in on each message the host table selects.
void BM_ReadAndPlugin(benchmark::State& state)
{
    if (!LoadDatabase(state) || !MakeSavedLog(state))
        return;
    CPlugin plugin("libPlotFeed.so");
    if (!plugin.Load(ProgramDir())) {
        state.SkipWithError(("the plug-in does not load: " + plugin.LastError()).c_str());
        return;
    }
    plotdesk::SignalAnalizer table;
    table.LoadTables(*CBankWrapper::Instance(0));
    std::vector<int> pointBlock(kAnalyzeBlockSize / sizeof(int)), cellBlock(kAnalyzeBlockSize / sizeof(int));
    Loading loading(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = ThreadCpuSeconds();
        COmnitraceFile log;
        log.Open(SavedLog(), 0, 0, 1);
        auto message = std::make_shared<CZIRKMessage>();
        uint64_t analysed = 0;
        while (log.GetNextMessage(message)) {
            const CZIRKMessage& m = *message;
            int signal = 0;
            if (m.GetSource() != 1 || m.GetStoredDevice() < 0 || m.GetStoredDevice() > 2 || m.GetProtocol() != 1 ||
                !table.Lookup(m.GetMsgId(), signal))
                continue;
            AnalizeInput input{};
            input.msgIndex = m.GetMessageNumber();
            input.time = static_cast<double>(CUtil::SystemTimeToInt64(m.GetPCTimeStamp())) / 1000.0;
            input.targetTs = m.GetTargetTs();
            input.signalId = static_cast<uint32_t>(signal);
            input.dataLen = m.GetDataLen();
            input.data = m.GetData(0);
            plugin.Analize(ANALIZE_TRACE_MESSAGE, input, pointBlock.data(), kAnalyzeBlockSize, cellBlock.data(),
                           kAnalyzeBlockSize);
            ++analysed;
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        KeepBest("anchor" + loading.Suffix(), seconds);
        KeepBest("anchor_cpu" + loading.Suffix(), ThreadCpuSeconds() - cpu);
        state.counters["analysed"] = static_cast<double>(analysed);
        state.counters["ns_per_analysed"] = seconds * 1e9 / static_cast<double>(std::max<uint64_t>(analysed, 1));
    }
    state.counters["load"] = LoadAverage();
}

void BM_PlotDeskRatio(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const double touch = TouchFreshPages(gMostFaults);
    state.counters["touch_s"] = touch;
    for (const char* suffix : {"_quiet", "_loaded"}) {
        const std::string s = suffix;
        state.counters["load/read" + s] = Best()["load" + s] / Best()["read" + s];
        state.counters["load/(read+touch)" + s] = Best()["load" + s] / (Best()["read" + s] + touch);
        state.counters["load/anchor" + s] = Best()["load" + s] / Best()["anchor" + s];
        // Processor time against the anchor's, what the machine's load does to the wall clock
        // left out: the loading thread's, and the whole process's (every stage of the load).
        state.counters["load_cpu/anchor_cpu" + s] = Best()["load_cpu" + s] / Best()["anchor_cpu" + s];
        state.counters["load_process_cpu/anchor_cpu" + s] = Best()["load_process_cpu" + s] / Best()["anchor_cpu" + s];
    }
    state.counters["load"] = LoadAverage();
    RemoveDir();
}

} // namespace

BENCHMARK(BM_PlotDeskLive)
    ->ArgNames({"rate"})
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_PlotDeskLoad)
    ->Apply(loadedruns::QuietAndLoaded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetNextMessageRead)
    ->Apply(loadedruns::QuietAndLoaded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndPlugin)
    ->Apply(loadedruns::QuietAndLoaded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotDeskRatio)->Iterations(1);

int main(int argc, char** argv)
{
    benchmain::UseDataFolder(std::filesystem::path(ZIRK_BUILD_DIR) / "bench-plotdesk/data");
    return benchmain::RunBenchmarks(argc, argv);
}
