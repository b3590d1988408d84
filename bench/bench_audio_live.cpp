// The audio window's live feed: paced receive callbacks of a pool that carries the simulated
// device's audio sample messages (a 440 Hz tone among the sample database's other messages)
// through the device observer and the dispatcher into an open audio frame, whose capture
// keeps the audio rows (its bound: 3,001 waiting; the list keeps the newest rows) and whose
// list shows them at its 500 ms tick; a bare receiver of the same road beside it, and the
// stall probe on the user-interface thread.
// Args: rate (messages a second) and loaded (1: every core busy with the load generator's
// spinning threads during the run; 0: the quiet figure of the same run). Three runs each, with
// min, median and max. Each run's road is taken up before the books close and the next run
// starts beside it.
// Counters: captured_per_s (audio rows), road_per_s (the bare receiver), dropped (by the
// capture's bound), lost (sent but not handed to the capture, or kept and not handled: 0 once
// the road is taken up), rows (what the list shows at the end), rows_left (older rows that left
// the list for newer ones), stall_ms (worst lateness of the user-interface thread), rss_mb,
// load and cpus.
// ZIRK_BENCH_SECONDS sets each run's length (default 60).
#include "BenchApp.h"
#include "CAudioBenchFrm.h"
#include "CAudioBenchManager.h"
#include "CAudioListModel.h"
#include "FakeMainWindowHost.h"
#include "LiveBench.h"
#include "LoadGenerator.h"
#include "LoadedRuns.h"
#include "WindowBench.h"
#include "ZirkTestSupport.h"
#include "common/CDocument.h"
#include "common/CDocumentTemplate.h"
#include "core/CImcBulidIn.h"
#include "core/CPCMTarget.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "ui/CGUIWindow.h"
#include "ui/CUiStallProbe.h"
#include "Sue/CSueDataManager.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace livebench;

std::filesystem::path BenchDir()
{
    return std::filesystem::path(ZIRK_BUILD_DIR) / "bench-audio-live";
}

// The process's resident memory, in MiB.
double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    double kb = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> kb)
            break;
    return kb / 1024;
}

// The sample database's messages with the tone's audio messages among them.
std::vector<std::string> TonePool()
{
    auto catalog = Catalog();
    if (!catalog)
        return {};
    CLogGenerator::Options options;
    options.audioToneHz = 440;
    CLogGenerator generator(catalog, options);
    std::vector<std::string> pool;
    for (int i = 0; i < 4096; ++i) {
        auto m = generator.Next();
        pool.emplace_back(reinterpret_cast<const char*>(m->GetRawData()), m->GetDataLength());
    }
    return pool;
}

void BM_AudioLive(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool loaded = state.range(1) != 0;
    static const std::vector<std::string> pool = TonePool();
    if (pool.empty() || !CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt")) {
        state.SkipWithError("the sample database does not load");
        return;
    }
    CFilterMgr::Instance().OpenEntireFilter();
    std::filesystem::create_directories(BenchDir());
    CXMLAdapter config((BenchDir() / "zirk.xml").string());
    config.SetBool("Common\\IsOnline", true);
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    CPCMTarget target;
    AudioBenchServices services{dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), quiet,
                                CImcBulidIn::Instance(), nullptr, ProgramDir()};
    services.config = &config;
    services.structs = &CSueDataManager::Instance();
    services.pcmTarget = &target;
    services.sinks = CGUIWindow::Factory();
    zirktest::FakeMainWindowHost host;
    host.area.resize(1280, 800);
    host.area.show();
    CAudioBenchManager manager(services);
    CDocumentTemplate* tpl = manager.CreateTemplate();
    manager.ModuleManager().RegisterDocTpl(tpl);
    CDocument* doc = tpl->OpenNewDocument(nullptr, nullptr, 1);
    auto* frame = doc ? dynamic_cast<CAudioBenchFrm*>(doc->GetFirstView()->parentWidget()) : nullptr;
    if (!frame) {
        state.SkipWithError("the audio window did not open");
        return;
    }
    frame->EnsureCreated();
    CAudioCaptureWorker& worker = frame->Core().Capture().Worker();
    if (worker.IsOffline() || !worker.IsRunning()) {
        state.SkipWithError("the audio window is not live");
        tpl->CloseAllDocuments();
        return;
    }

    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, dispatcher);
    CDeviceObserver observer{"", dispatcher};

    CUiStallProbe probe;
    benchload::LoadGenerator load;
    double seconds = 0;
    std::atomic<uint64_t> sent{0};
    for (auto _ : state) {
        if (loaded)
            load.Start();
        seconds = PacedRun(probe, [&](std::atomic<bool>& running) {
            return std::thread(Device, &observer, &pool, rate, &running, &sent, nullptr);
        });
        load.Stop();
        state.SetIterationTime(seconds);
    }
    // The road's backlog reaches the bare receiver and the rows before the books are closed,
    // so the next run does not start beside it.
    zirktest::Eventually(
        [&] {
            QCoreApplication::processEvents();
            return bareCount.load() >= sent.load() && worker.GetReceivedCount() >= sent.load() &&
                   worker.GetHandledCount() >= worker.GetKeptCount();
        },
        std::chrono::seconds(120), std::chrono::milliseconds(10));
    frame->Refresh();
    const CAudioRows::Span span = frame->Core().RowBounds();
    const double captured = static_cast<double>(span.end);
    const double dropped = static_cast<double>(worker.GetDroppedCount());
    const double lost = static_cast<double>(sent.load() - std::min(sent.load(), worker.GetReceivedCount()) +
                                            worker.GetKeptCount() - worker.GetHandledCount());
    const double rows = static_cast<double>(frame->Model()->rowCount());
    const double resident = ResidentMb();
    bare.Unregister();
    tpl->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["captured_per_s"] = captured / seconds;
    state.counters["road_per_s"] = static_cast<double>(bareCount.load()) / seconds;
    state.counters["sent_per_s"] = static_cast<double>(sent.load()) / seconds;
    state.counters["dropped"] = dropped;
    state.counters["lost"] = lost;
    state.counters["rows"] = rows;
    state.counters["rows_left"] = static_cast<double>(span.left);
    state.counters["rss_mb"] = resident;
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

BENCHMARK(BM_AudioLive)
    ->ArgNames({"rate", "loaded"})
    ->ArgsProduct({{500000, 50000}, {0, 1}})
    ->Apply(loadedruns::Repeated)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunWithApplication(argc, argv, BenchDir() / "data");
}
