// The chart kit at the graph viewer's scale, offscreen on a running event loop: one pane of
// 1,000,000 points plus line with per-point colours at 1920 x 1080, replotted whole and after
// appending 300 points (aim under 65 ms each), with the stall probe's worst lateness over the
// run beside its aim; and a mouse-move hit test over 100,000 visible points.
#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartPointsPlusLineSerie.h"
#include "CChartSeriesMouseListener.h"
#include "ui/CUiStallProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPoints = 1000000;
constexpr int kRounds = 20;

double LoadAverage()
{
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

class CountingListener : public CChartSeriesMouseListener {
public:
    long hits = 0;
    void OnMouseEventSerie(CChartCtrl*, int, QPoint, CChartSerie*, long index) override { hits += index >= 0; }
};

// One pane as the graph viewer fills it.
struct Pane {
    CChartCtrl chart;
    CChartPointsPlusLineSerie* serie = nullptr;
    CountingListener listener;
    double nextX = 0;

    Pane()
    {
        chart.resize(1920, 1080);
        chart.SetBackColor(ChartRgb(26, 31, 38));
        chart.CreateStandardAxis(kBottomAxis)->SetMinMax(0, kPoints);
        chart.CreateStandardAxis(kLeftAxis)->SetMinMax(-2, 2);
        serie = chart.CreatePointsPlusLineSerie();
        serie->RegisterMouseListener(&listener);
        serie->NotifyMouseMoveEnabled(true);
        chart.EnableRefresh(false);
        Append(kPoints);
        chart.EnableRefresh(true);
        chart.show();
        chart.ReplotNow();
        // The window's first show, layout and paint happen before anything is measured.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    void Append(int count)
    {
        for (int i = 0; i < count; ++i, ++nextX) {
            const ChartColor colour = static_cast<long>(nextX) / 997 % 2 ? ChartRgb(255, 200, 50) : ChartRgb(90, 200, 255);
            serie->AddPoint(nextX, std::sin(nextX * 0.001) + 0.3 * std::sin(nextX * 0.37), colour);
        }
    }
};

// Made by the first benchmark that needs it, dropped by main while the application still exists.
std::unique_ptr<Pane>& PaneHolder()
{
    static std::unique_ptr<Pane> pane;
    return pane;
}

Pane& SharedPane()
{
    if (!PaneHolder())
        PaneHolder() = std::make_unique<Pane>();
    return *PaneHolder();
}

// Runs `step` kRounds times from a timer on a running event loop with the stall probe beside
// it; the milliseconds of each step.
std::vector<double> OnEventLoop(const std::function<double()>& step, double& stallMs, double& waitingMs)
{
    CUiStallProbe probe;
    std::vector<double> times;
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        times.push_back(step());
        if (times.size() == kRounds)
            loop.quit();
    });
    probe.Start();
    timer.start(50);
    loop.exec();
    probe.Stop();
    stallMs = probe.WorstLatenessMs();
    waitingMs = probe.WorstWaitingMs();
    return times;
}

void Report(benchmark::State& state, std::vector<double> times, double stallMs, double waitingMs)
{
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["aim_ms"] = 65;
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_waiting_ms"] = waitingMs;
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = LoadAverage();
}

void BM_FullReplot(benchmark::State& state)
{
    Pane& pane = SharedPane();
    pane.chart.GetBottomAxis()->SetMinMax(pane.nextX - kPoints, pane.nextX);
    for (auto _ : state) {
        double stall = 0, waiting = 0;
        const auto times = OnEventLoop(
            [&] {
                const auto begin = Clock::now();
                pane.chart.ReplotNow();
                return Ms(begin);
            },
            stall, waiting);
        Report(state, times, stall, waiting);
    }
}
BENCHMARK(BM_FullReplot)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendAndReplot(benchmark::State& state)
{
    Pane& pane = SharedPane();
    for (auto _ : state) {
        double stall = 0, waiting = 0;
        const auto times = OnEventLoop(
            [&] {
                const auto begin = Clock::now();
                // The graph viewer's batch: drawing suspended, the points added, the view kept on
                // the newest point, one redraw.
                pane.chart.EnableRefresh(false);
                pane.Append(300);
                pane.chart.GetBottomAxis()->SetMinMax(pane.nextX - kPoints, pane.nextX);
                pane.chart.EnableRefresh(true);
                pane.chart.ReplotNow();
                return Ms(begin);
            },
            stall, waiting);
        Report(state, times, stall, waiting);
    }
}
BENCHMARK(BM_AppendAndReplot)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HitTest100kVisible(benchmark::State& state)
{
    Pane& pane = SharedPane();
    const double first = pane.nextX - kPoints;
    pane.chart.GetBottomAxis()->SetZoomMinMax(first, first + 100000);
    pane.chart.ReplotNow();
    // Above the data: no point is near, so every visible point and segment is tested.
    const QRect plot = pane.chart.PlottingRect();
    const QPointF at(plot.center().x(), plot.top() + 3);
    for (auto _ : state) {
        QMouseEvent move(QEvent::MouseMove, at, pane.chart.PlotWidget()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pane.chart.PlotWidget(), &move);
    }
    state.counters["visible_points"] = 100000;
    state.counters["hits"] = static_cast<double>(pane.listener.hits);
    state.counters["load"] = LoadAverage();
    pane.chart.GetBottomAxis()->SetMinMax(pane.nextX - kPoints, pane.nextX);
}
BENCHMARK(BM_HitTest100kVisible)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PaneHolder().reset();
    return 0;
}
