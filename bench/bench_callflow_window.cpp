// The signalling viewer window online: live messages through the device observer and the
// dispatcher to a real signalling viewer window (its frame thread with the bound of 3001
// waiting messages, its cache of 5,001 rows and the list it refreshes every 500 ms), beside a
// bare receiver of the same road. A stall probe measures the user-interface thread.
// Args: rate (messages a second, paced receive callbacks in bursts of 64), pty (1: the
// simulated device on a pseudo-terminal through the device-link library instead, at the
// highest rate the line takes; rate is then 0), loaded (1: one busy thread per core beside the
// run). Each case runs 3 times (min/median/max).
// Counters: handled_per_s (messages the frame thread selected or refused) and road_per_s (the
// bare receiver) in the same run, dropped (by the bound of 3001), lost (sent but neither
// handled nor dropped; paced runs only, must be 0), rows (the list's rows at the end),
// refresh_ms_max (the longest refresh of the list), stall_ms (worst lateness of the
// user-interface thread), close_stall_ms (its lateness over the window's close after the run,
// which lets go of what the capture left), load (the machine's one-minute load average at the
// end; other builders share this machine). ZIRK_BENCH_SECONDS sets each run's length (default 60).
// Saved log: the window offline, told of a generated log of the sample database
// (ZIRK_BENCH_LOG_MIB MiB, default 1024) by the log loader, with the payload stores' source set
// to that log as the program sets it offline, opened and read to its "END!" row,
// quiet and beside one spinning thread per core (loaded=1, LoadGenerator.h). Counters: rows,
// stall_ms (the user-interface thread's worst lateness from the window's opening, once made, to
// the end row) with
// stall_waiting_ms (the part of it the thread waited for a processor), refresh_ms_max, load,
// frame_cpu_s (the frame thread's processor time to the end row) and process_cpu_s (the
// process's over the same span, the spinning threads left out).
#include "BenchApp.h"
#include "CCallflowDeskFrm.h"
#include "CCallflowList.h"
#include "CallflowDeskManager.h"
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowHost.h"
#include "FakeMainWindowImc.h"
#include "core/CImcBulidIn.h"
#include "GeneratedLogBench.h"
#include "LoadGenerator.h"
#include "WindowBench.h"
#include "LoadedRuns.h"
#include "ThreadCpu.h"
#include "ZirkTestSupport.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CCallflowDeskWorker.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/CPayloadRecall.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "ui/CUiStallProbe.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace livebench;

std::filesystem::path BenchDir()
{
    return std::filesystem::path(ZIRK_BUILD_DIR) / "bench-callflow-window";
}

// Times each refresh of the list: the frame's own 500 ms timer calls Refresh, so the
// benchmark's timer of the same period stands in for it (the frame's is left running; a
// refresh with nothing new does nothing).
struct RefreshTimes {
    double max = 0;
    void Tick(CCallflowDeskFrm& frame)
    {
        const auto start = Clock::now();
        frame.Refresh();
        max = std::max(max, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
};

void BM_CallflowWindow(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool pty = state.range(1) == 1;
    const bool loaded = state.range(2) == 1;
    static const std::vector<std::string> pool = Pool();
    if (pool.empty() || !CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt")) {
        state.SkipWithError("the sample database does not load");
        return;
    }
    CFilterMgr::Instance().OpenEntireFilter();
    std::filesystem::create_directories(BenchDir());
    CXMLAdapter config((BenchDir() / "zirk.xml").string());
    config.SetBool("Common\\IsOnline", true);
    CCustomizedFavorite favorites({BenchDir().string()}, *CBankWrapper::Instance(0));
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    const CallflowDeskServices services{
        dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), favorites, quiet, config, nullptr,
        CImcBulidIn::Instance()};
    zirktest::FakeMainWindowImc mainWindow; // the capture runs
    zirktest::FakeMainWindowHost host;
    host.area.resize(1280, 800);
    host.area.show();
    CallflowDeskManager manager(services);
    CDocumentTemplate* tpl = manager.CreateTemplate();
    manager.ModuleManager().RegisterDocTpl(tpl);
    CDocument* doc = tpl->OpenNewDocument(nullptr, nullptr, 1);
    auto* frame = doc ? dynamic_cast<CCallflowDeskFrm*>(doc->GetFirstView()->parentWidget()) : nullptr;
    if (!frame) {
        state.SkipWithError("the live window did not open");
        return;
    }
    frame->EnsureCreated();
    frame->resize(1280, 760);
    CCallflowDeskWorker& worker = frame->Worker();
    if (worker.IsOffline() || !worker.IsRunning()) {
        state.SkipWithError("the window is not live");
        tpl->CloseAllDocuments();
        return;
    }

    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, dispatcher);
    std::unique_ptr<PtyDevice> ptyDevice;
    CDeviceObserver pacedObserver{"", dispatcher};

    RefreshTimes refresh;
    QTimer tick;
    tick.setInterval(CCallflowDeskFrm::kRefreshMs);
    QObject::connect(&tick, &QTimer::timeout, [&] { refresh.Tick(*frame); });

    CUiStallProbe probe;
    double seconds = 0;
    std::atomic<uint64_t> sent{0};
    for (auto _ : state) {
        loadedruns::Load load(state, loaded);
        seconds = TimedWindowRun(state, pty, dispatcher, ptyDevice, probe, tick, [&](std::atomic<bool>& running) {
            return std::thread(Device, &pacedObserver, &pool, rate, &running, &sent, nullptr);
        });
        load.Stop();
        if (seconds <= 0)
            break;
        state.SetIterationTime(seconds);
    }
    // What is still on the road reaches the window before the books are closed.
    if (!pty)
        zirktest::Eventually(
            [&] {
                QCoreApplication::processEvents();
                return worker.GetHandledCount() + worker.GetDroppedCount() >= sent.load();
            },
            std::chrono::seconds(60), std::chrono::milliseconds(10));
    const double handled = static_cast<double>(worker.GetHandledCount());
    const double dropped = static_cast<double>(worker.GetDroppedCount());
    const double rows = frame->List() ? static_cast<double>(frame->List()->model()->rowCount()) : 0;
    const double stall = probe.WorstLatenessMs();
    bare.Unregister();
    ptyDevice.reset();
    // The close as the user makes it, the window and what it holds going at once.
    probe.Reset();
    probe.Start();
    tpl->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double closeStall = probe.WorstLatenessMs();
    probe.Stop();
    if (seconds <= 0)
        return;
    state.counters["handled_per_s"] = handled / seconds;
    state.counters["road_per_s"] = static_cast<double>(bareCount.load()) / seconds;
    state.counters["dropped"] = dropped;
    if (!pty)
        state.counters["lost"] = static_cast<double>(sent.load()) - handled - dropped;
    state.counters["rows"] = rows;
    state.counters["refresh_ms_max"] = refresh.max;
    state.counters["stall_ms"] = stall;
    state.counters["close_stall_ms"] = closeStall;
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

BENCHMARK(BM_CallflowWindow)
    ->Apply(loadedruns::Repeated)
    ->ArgNames({"rate", "pty", "loaded"})
    ->Args({500000, 0, 0})
    ->Args({500000, 0, 1})
    ->Args({50000, 0, 0})
    ->Args({0, 1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

uint64_t SavedLogBytes()
{
    const char* mib = std::getenv("ZIRK_BENCH_LOG_MIB");
    return (mib && *mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
}

// The processor time of the frame thread and of the spinning threads now, in s.
struct ThreadSeconds {
    double frame = 0;
    double load = 0;
};
ThreadSeconds ThreadSecondsNow()
{
    ThreadSeconds now;
    for (const auto& [name, ns] : benchcpu::ThreadCpu()) {
        if (name == CCallflowDeskWorker::kName)
            now.frame += static_cast<double>(ns) / 1e9;
        else if (name.rfind("bench-load-", 0) == 0)
            now.load += static_cast<double>(ns) / 1e9;
    }
    return now;
}

// The last row of the window's list is the end row.
bool Ended(CCallflowDeskFrm& frame)
{
    const size_t rows = frame.Cache().Size();
    const auto last = rows > 0 ? frame.Cache().Row(rows - 1) : nullptr;
    return last && last->Message() == CCallflowDeskWorker::kEndText;
}

void BM_CallflowWindowSavedLog(benchmark::State& state)
{
    const bool loaded = state.range(0) == 1;
    const std::string log = (BenchDir() / "saved.otr").string();
    static bool written = false;
    if (!written) {
        std::filesystem::create_directories(BenchDir());
        CLogGenerator::Options options;
        options.dataSize = 64;
        if (!genbench::GenerateLog(state, log, SavedLogBytes(), options))
            return;
        written = true;
    }
    if (!CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt")) {
        state.SkipWithError("the sample database does not load");
        return;
    }
    CFilterMgr::Instance().OpenEntireFilter();
    CXMLAdapter config((BenchDir() / "zirk.xml").string());
    config.SetBool("Common\\IsOnline", false);
    CCustomizedFavorite favorites({BenchDir().string()}, *CBankWrapper::Instance(0));
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    const CallflowDeskServices services{
        dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), favorites, quiet, config, nullptr,
        CImcBulidIn::Instance()};
    zirktest::FakeLogLoaderImc loader; // before the viewer's endpoint
    loader.AnnounceLog(log, {0}, {1}, true);
    // As the program has it offline: payloads let go are rendered again from the loaded log.
    CBankWrapper::SetPayloadSource(std::make_shared<CPayloadRecall>([log] { return std::vector<std::string>{log}; }));
    zirktest::FakeMainWindowHost host;
    host.area.resize(1280, 800);
    host.area.show();
    CallflowDeskManager manager(services);
    CDocumentTemplate* tpl = manager.CreateTemplate();
    manager.ModuleManager().RegisterDocTpl(tpl);

    benchload::LoadGenerator load;
    CUiStallProbe probe;
    for (auto _ : state) {
        if (loaded)
            load.Start();
        const auto start = Clock::now();
        const double processStart = benchcpu::ProcessCpuSeconds();
        const ThreadSeconds threadsStart = ThreadSecondsNow();
        CDocument* doc = tpl->OpenNewDocument(nullptr, nullptr, 1);
        auto* frame = doc ? dynamic_cast<CCallflowDeskFrm*>(doc->GetFirstView()->parentWidget()) : nullptr;
        // From here the reading runs on the frame thread: the window's own making is not measured.
        probe.Reset();
        probe.Start();
        bool ended = false;
        RefreshTimes refresh;
        QTimer tick;
        tick.setInterval(CCallflowDeskFrm::kRefreshMs);
        QObject::connect(&tick, &QTimer::timeout, [&] { refresh.Tick(*frame); });
        if (frame) {
            frame->resize(1280, 760);
            tick.start();
            QEventLoop wait;
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (Ended(*frame) || Clock::now() - start > std::chrono::minutes(5))
                    wait.quit();
            });
            poll.start();
            wait.exec();
            tick.stop();
            ended = Ended(*frame);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const ThreadSeconds threadsEnd = ThreadSecondsNow();
        const double processCpu = benchcpu::ProcessCpuSeconds() - processStart - (threadsEnd.load - threadsStart.load);
        probe.Stop();
        load.Stop();
        if (!ended) {
            state.SkipWithError("the saved log did not reach END!");
            break;
        }
        state.SetIterationTime(seconds);
        const double rows = static_cast<double>(frame->Cache().Size());
        state.counters["rows"] = rows;
        state.counters["stall_ms"] = probe.WorstLatenessMs();
        state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
        state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
        state.counters["refresh_ms_max"] = refresh.max;
        state.counters["frame_cpu_s"] = threadsEnd.frame;
        state.counters["process_cpu_s"] = processCpu;
        state.counters["load"] = LoadAverage();
        tpl->CloseAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    tpl->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CBankWrapper::SetPayloadSource(nullptr);
}

BENCHMARK(BM_CallflowWindowSavedLog)
    ->ArgNames({"loaded"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = benchmain::RunWithApplication(argc, argv, BenchDir() / "data");
    std::filesystem::remove(BenchDir() / "saved.otr");
    return result;
}
