// The graph viewer's views on the user-interface thread, with the real analyser plug-in and
// the sample database, on an offscreen application; the stall probe reports the thread's worst
// lateness against its 65 ms aim.
// Export: 1 of 8 series of a 600,000-point FIFO written to CSV while a 2 x 2 view of four
// others draws (aim: under 2 s). Counters: export_s, lines, stall_ms.
// Live: four graph tabs (2 x 2 each, one in front) open while paced receive callbacks run through the device
// observer and the dispatcher into the graph container (its bound of 5001 waiting messages),
// beside a bare receiver of the same road. Counters: stall_ms, dropped (by the bound), taken_per_s,
// analysed_per_s, road_per_s (the bare receiver), points_per_s drawn, load (the one-minute load
// average: other builders share this machine). ZIRK_BENCH_SECONDS sets the live run's length.
#include "BenchApp.h"
#include "BenchMain.h"
#include "ImcTestSupport.h"
#include "LiveBench.h"
#include "LogBench.h"

#include "CChartSerie.h"
#include "CPlotDeskDoc.h"
#include "CPlotDeskView.h"
#include "Graph/CGraph1.h"
#include "PlotDeskManager.h"
#include "core/CCellFIFO.h"
#include "core/CGraphFIFO.h"
#include "core/CImcBulidIn.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "platform/CSteadyClock.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "ui/CUiStallProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using namespace logbench;
using namespace livebench;
using zirktest::SendNew;

// The series of the 2 x 2 tabs, four tabs' worth.
const char* const kTabs[] = {"RSRP&SNR&TXPOWER&DATA_THROUGHPUT", "RSRP&SNR&TXPOWER&DATA_THROUGHPUT",
                             "RSRP&SNR&TXPOWER&DATA_THROUGHPUT", "RSRP&SNR&TXPOWER&DATA_THROUGHPUT"};

// The module as Init makes it, on its own dispatcher, settings and FIFOs; its tables built.
struct Module {
    explicit Module(bool online)
        : config(Dir() / (online ? "view-online.xml" : "view-offline.xml")),
          manager(PlotDeskServices{dispatcher, config, quiet, *CBankWrapper::Instance(0), CSteadyClock::Instance(), points,
                                   cells, ProgramDir(), {PlotDeskManager::kPlugin}, nullptr},
                  CImcBulidIn::Instance())
    {
        config.SetBool("Common\\IsOnline", online);
        manager.Container().Start();
        SendNew<CMsgDatabaseChanged>([](CMsgDatabaseChanged& m) { m.m_versionAfter = 1; });
        zirktest::Eventually([&] { return manager.Container().GetListLayout() != nullptr; }, std::chrono::seconds(30));
    }
    ~Module() { manager.Container().Stop(); }
    // A view drawing, as the main window's play state would start it.
    std::unique_ptr<CPlotDeskView> OpenView(const char* series)
    {
        auto view = std::make_unique<CPlotDeskView>(doc, manager);
        view->resize(1200, 760);
        view->OnShowSeries(2 << 16 | 2, series);
        view->Controller().OnStartDrawing(1);
        return view;
    }
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    CXMLAdapter config;
    CGraphFIFO points;
    CCellFIFO cells;
    CPlotDeskDoc doc;
    PlotDeskManager manager;
};

bool LoadDatabase(benchmark::State& state)
{
    if (CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt"))
        return true;
    state.SkipWithError("the sample database does not load");
    return false;
}

std::size_t DrawnPoints(CPlotDeskView& view)
{
    std::size_t points = 0;
    if (CGraph1* grid = view.Grid())
        for (int pane = 0; pane < CGraphGridModel::kPanes; ++pane)
            for (int serie : grid->Model().SeriesOfPane(pane))
                points += grid->Serie(serie)->GetPointsCount();
    return points;
}

void BM_ExportWithViewOpen(benchmark::State& state)
{
    if (!LoadDatabase(state))
        return;
    Module module(false);
    const std::vector<std::string> names = module.manager.Container().Plugins()->SerieNames();
    if (names.size() < 8) {
        state.SkipWithError("the plug-in has fewer than 8 series");
        return;
    }
    for (int i = 0; i < 600000; ++i) {
        auto point = std::make_shared<GxPtMessage>();
        point->m_id = module.manager.Container().Plugins()->SerieNumber(names[static_cast<size_t>(i % 8)]);
        point->m_x = 1704164645.0 + i * 0.001;
        point->m_y = i % 97;
        point->m_msgIndex = static_cast<uint64_t>(i);
        module.points.AddTail(point);
    }
    std::unique_ptr<CPlotDeskView> view = module.OpenView(kTabs[0]);
    const std::string folder = Dir() / "export";
    std::filesystem::create_directories(folder);
    CUiStallProbe probe;
    double seconds = 0;
    for (auto _ : state) {
        probe.Reset();
        probe.Start();
        CSeriesCsvExporter& exporter = view->Controller().Exporter();
        seconds = benchmain::RunUntil([&] { view->RunExport({names[0]}, folder); },
                                      [&] { return !exporter.IsRunning(); });
        probe.Stop();
        state.SetIterationTime(seconds);
    }
    state.counters["export_s"] = seconds;
    state.counters["export_aim_s"] = 2;
    state.counters["lines"] = static_cast<double>(view->Controller().Exporter().LastOutcome().lines);
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["drawn"] = static_cast<double>(DrawnPoints(*view));
    state.counters["load"] = LoadAverage();
}

void BM_LiveFourTabs(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    static const std::vector<std::string> pool = Pool();
    if (pool.empty() || !LoadDatabase(state))
        return;
    Module module(true);
    // As the main window shows them: tabs, the first one in front.
    QTabWidget tabs;
    tabs.resize(1200, 800);
    std::vector<CPlotDeskView*> views;
    for (const char* tab : kTabs) {
        views.push_back(module.OpenView(tab).release());
        tabs.addTab(views.back(), QString::fromUtf8(tab));
    }
    tabs.show();
    CDeviceObserver observer{"", module.dispatcher};
    std::atomic<uint64_t> bareCount{0};
    COmnitraceMessageLooper bare;
    bare.SetCallback(&Bare, &bareCount);
    bare.SetName("bare");
    bare.Register(true, module.dispatcher);

    CGraphContainer& c = module.manager.Container();
    CUiStallProbe probe;
    double seconds = 0;
    std::atomic<uint64_t> sent{0};
    double feederLateMs = 0;
    for (auto _ : state) {
        probe.Reset();
        probe.Start();
        std::atomic<bool> running{true};
        const auto start = Clock::now();
        std::thread device(Device, &observer, &pool, rate, &running, &sent, &feederLateMs);
        QEventLoop loop;
        QTimer::singleShot(livebench::Seconds() * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        running = false;
        device.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        probe.Stop();
        state.SetIterationTime(seconds);
    }
    // The container takes up what the road still holds before the next run starts beside it.
    zirktest::Eventually([&] { return c.TakenCount() + c.LiveDropped() >= sent.load(); }, std::chrono::seconds(60),
                         std::chrono::milliseconds(10));
    bare.Unregister();
    std::size_t drawn = 0;
    for (CPlotDeskView* view : views)
        drawn += DrawnPoints(*view);
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["sent"] = static_cast<double>(sent.load());
    state.counters["dropped"] = static_cast<double>(c.LiveDropped());
    state.counters["taken_per_s"] = static_cast<double>(c.TakenCount()) / seconds;
    state.counters["analysed_per_s"] = static_cast<double>(c.AnalysedCount()) / seconds;
    state.counters["road_per_s"] = static_cast<double>(bareCount.load()) / seconds;
    state.counters["points_per_s"] = static_cast<double>(module.points.BaseIndex() + module.points.Size()) / seconds;
    state.counters["drawn"] = static_cast<double>(drawn);
    state.counters["feeder_late_ms"] = feederLateMs;
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

BENCHMARK(BM_ExportWithViewOpen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LiveFourTabs)
    ->ArgNames({"rate"})
    ->Args({50000})
    ->Args({500000})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunWithApplication(argc, argv, std::filesystem::path(ZIRK_BUILD_DIR) / "bench-plotdesk-view/data");
}
