// The log viewer window online: paced receive callbacks through the device observer and the
// dispatcher to a real log viewer window (its online job, parser job and the bound of 1001
// waiting messages), beside a bare receiver of the same road. Every 200 ms the window's page
// timer moves the collected rows into its visible list (at most 1,000 rows); the benchmark
// drives that tick itself so that it can time each batch insertion. A stall probe measures
// the user-interface thread.
// Args: rate (messages a second, paced receive callbacks in bursts of 64), pty (1: the
// simulated device on a pseudo-terminal through the device-link library instead, at the
// highest rate the line takes; rate is then 0).
// Counters: rows_per_s (rows the parser rendered: the road's messages less those dropped; the
// list shows only the newest of them), road_per_s (the bare receiver) in the
// same run, dropped (by the parser job's bound), insert_ms_max and insert_ms_mean (one
// batch; insert_cpu_ms_mean, its processor time), stall_ms (worst lateness of the
// user-interface thread), rss_mib (peak resident memory), load (the machine's one-minute load
// average at the end; other builders share this machine). The bound holds 20 ms of messages
// at 50,000 a second, so these tell what a drop there came from: feeder_late_ms, the paced
// device thread's worst lateness (it then catches up at no more than twice the rate);
// backlog_max, the most messages seen waiting for the parser; parser_runqueue_ms, the longest
// the parser's thread waited for a processor while runnable (both sampled every millisecond);
// parser_us_per_row, the parser thread's processor time per row rendered (rendering and
// handing over; unlike the others, much the same whatever else the machine runs).
// ZIRK_BENCH_SECONDS sets each run's length (default 60).
#include "BenchApp.h"
#include "ui/CGUIWindow.h"
#include "COmnitraceListCtrl.h"
#include "CTraceDeckFrm.h"
#include "FakeMainWindowHost.h"
#include "FakeMainWindowImc.h"
#include "ParserSampler.h"
#include "ThreadCpu.h"
#include "WindowBench.h"
#include "TraceDeckManager.h"
#include "common/CDocument.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLogColors.h"
#include "core/COmnitraceMessageParserJob.h"
#include "core/CProcessOnlineJob.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "core/TraceDeckServices.h"
#include "Sue/CSueDataManager.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "ui/CModuleManager.h"
#include "ui/CUiStallProbe.h"
#include "core/CImcBulidIn.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace livebench;


// The calling thread's processor time.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double PeakRssMib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LiveWindow(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool pty = state.range(1) == 1;
    static const std::vector<std::string> pool = Pool();
    if (pool.empty() || !CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt")) {
        state.SkipWithError("the sample database does not load");
        return;
    }
    CFilterMgr::Instance().OpenEntireFilter();
    std::filesystem::path dir = std::filesystem::path(ZIRK_BUILD_DIR) / "bench-tracedeck-window";
    std::filesystem::create_directories(dir);
    CXMLAdapter config((dir / "zirk.xml").string());
    config.SetBool("Common\\IsOnline", true);
    CLogColors colors(config);
    CListColumn columns;
    columns.SetConfigFolders({ProgramDir() + "/config"}, {});
    CIMCMessageWrapper imc;
    CMessageDispatcher dispatcher;
    CDeviceObserver observer{"", dispatcher};
    auto quiet = std::make_shared<QuietNotifier>();
    const TraceDeckServices services{imc, columns, colors, CFilterMgr::Instance(), dispatcher, CGUIWindow::Factory(),
                                     *quiet, *CBankWrapper::Instance(0), CImcBulidIn::Instance()};
    zirktest::FakeMainWindowImc mainWindow; // the capture runs
    zirktest::FakeMainWindowHost host;
    host.area.resize(1280, 800);
    host.area.show();
    TraceDeckManager manager(services, config, CSueDataManager::Instance(), quiet);
    CDocumentTemplate* tpl = manager.CreateTemplate();
    manager.Manager().RegisterDocTpl(tpl);
    CDocument* doc = tpl->OpenNewDocument(nullptr, nullptr, 1);
    auto* frame = doc ? dynamic_cast<CTraceDeckFrm*>(doc->GetFirstView()->parentWidget()) : nullptr;
    if (!frame || !frame->Controller()->OnlineJob()) {
        state.SkipWithError("the live window did not open");
        return;
    }
    CTraceDeckController& controller = *frame->Controller();
    frame->KillPageTimer();
    frame->resize(1280, 760);

    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, dispatcher);

    double insertMax = 0, insertSum = 0, insertCpuSum = 0;
    uint64_t batches = 0;
    QTimer tick;
    tick.setInterval(CTraceDeckController::kPageTimerMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpuStart = ThreadCpuMs();
        const auto start = Clock::now();
        controller.OnPageTimer();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        insertCpuSum += ThreadCpuMs() - cpuStart;
        insertMax = std::max(insertMax, ms);
        insertSum += ms;
        ++batches;
    });

    CUiStallProbe probe;
    double seconds = 0;
    double feederLateMs = 0;
    std::unique_ptr<PtyDevice> ptyDevice;
    COmnitraceMessageParserJob& parser = *controller.OnlineJob()->GetParserJob();
    tdbench::ParserSampler sampler(parser);
    const uint64_t parserCpuBefore = benchcpu::ThreadCpu()[tdbench::ParserSampler::kThread];
    for (auto _ : state) {
        seconds = TimedWindowRun(state, pty, dispatcher, ptyDevice, probe, tick, [&](std::atomic<bool>& running) {
            return std::thread(Device, &observer, &pool, rate, &running, nullptr, &feederLateMs);
        });
        if (seconds <= 0)
            break;
        state.SetIterationTime(seconds);
    }
    sampler.Stop();
    const uint64_t parserCpu = benchcpu::ThreadCpu()[tdbench::ParserSampler::kThread] - parserCpuBefore;
    const uint64_t dropped = parser.GetDroppedCount();
    bare.Unregister();
    ptyDevice.reset();
    tpl->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (seconds <= 0)
        return;
    const uint64_t road = bareCount.load();
    const uint64_t rendered = road > dropped ? road - dropped : 0;
    state.counters["rows_per_s"] = static_cast<double>(rendered) / seconds;
    state.counters["road_per_s"] = static_cast<double>(road) / seconds;
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["insert_ms_max"] = insertMax;
    state.counters["insert_ms_mean"] = batches ? insertSum / static_cast<double>(batches) : 0;
    state.counters["insert_cpu_ms_mean"] = batches ? insertCpuSum / static_cast<double>(batches) : 0;
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    if (!pty)
        state.counters["feeder_late_ms"] = feederLateMs;
    state.counters["backlog_max"] = static_cast<double>(sampler.MostWaiting());
    state.counters["parser_runqueue_ms"] = sampler.LongestRunQueueMs();
    state.counters["parser_us_per_row"] =
        rendered ? static_cast<double>(parserCpu) / 1e3 / static_cast<double>(rendered) : 0;
    state.counters["rss_mib"] = PeakRssMib();
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

BENCHMARK(BM_LiveWindow)
    ->ArgNames({"rate", "pty"})
    ->Args({500000, 0})
    ->Args({50000, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunWithApplication(argc, argv,
                                         std::filesystem::path(ZIRK_BUILD_DIR) / "bench-tracedeck-window/data");
}
