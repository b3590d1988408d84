// The theme's cost: the main window with 10 document tabs and a docked list (with its column
// header) painted 100 times through the theme's style, and 100 times through plain Fusion
// (no palette or style sheet), in the same run, each after a first paint that fills the caches.
// Counters: theme_ms and fusion_ms (100 paints each), ratio (theme over Fusion; the aim is
// below 2), load (the machine's one-minute load average at the end; other builders share this
// machine).
#include "CBlueThemePalette.h"
#include "CMainFrame.h"
#include "CZIRKApp.h"

#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyleFactory>
#include <QTableWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPaints = 100;
constexpr int kTabs = 10;

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

QTableWidget* MessageList(int rows)
{
    auto* list = new QTableWidget(rows, 3);
    list->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Layer"), QStringLiteral("Message")});
    for (int r = 0; r < rows; ++r) {
        list->setItem(r, 0, new QTableWidgetItem(QStringLiteral("00:00:%1.250").arg(r % 60, 2, 10, QLatin1Char('0'))));
        list->setItem(r, 1, new QTableWidgetItem(QStringLiteral("RRC")));
        list->setItem(r, 2, new QTableWidgetItem(QStringLiteral("Reconfiguration %1").arg(r)));
    }
    return list;
}

void Populate(CMainFrame& frame)
{
    for (int i = 0; i < kTabs; ++i) {
        QWidget* document = MessageList(40);
        document->setWindowTitle(QStringLiteral("Log %1").arg(i + 1));
        frame.MdiArea()->addSubWindow(document)->show();
    }
    auto* pane = new QDockWidget(QStringLiteral("Messages"), &frame);
    pane->setWidget(MessageList(100));
    frame.addDockWidget(Qt::BottomDockWidgetArea, pane);
}

// Milliseconds for kPaints paints of `frame`, after one that fills the caches.
double PaintMs(CMainFrame& frame)
{
    frame.grab();
    const auto start = Clock::now();
    for (int i = 0; i < kPaints; ++i)
        benchmark::DoNotOptimize(frame.grab());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void UsePlainFusion()
{
    qApp->setStyleSheet(QString());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void BM_ThemePaint(benchmark::State& state)
{
    CMainFrame frame;
    if (!frame.Create()) {
        state.SkipWithError("the main window does not start");
        return;
    }
    frame.resize(1280, 800);
    Populate(frame);
    frame.show();
    QCoreApplication::processEvents();
    const CVisualStyle& style = frame.VisualStyle().Style();
    if (!style.loaded || !frame.VisualStyle().StyleImagesUsable(32)) {
        state.SkipWithError("the style table or its images are not usable");
        return;
    }
    double themeMs = 0;
    double fusionMs = 0;
    for (auto _ : state) {
        UsePlainFusion();
        QCoreApplication::processEvents();
        fusionMs += PaintMs(frame);
        CBlueThemePalette::Install(style, true);
        QCoreApplication::processEvents();
        const double ms = PaintMs(frame);
        themeMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["theme_ms"] = themeMs / runs;
    state.counters["fusion_ms"] = fusionMs / runs;
    state.counters["ratio"] = fusionMs > 0 ? themeMs / fusionMs : 0;
    state.counters["load"] = LoadAverage();
}

BENCHMARK(BM_ThemePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path data = std::filesystem::path(ZIRK_BUILD_DIR) / "bench-theme/data";
    std::filesystem::create_directories(data);
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data / "userconfig").c_str(), 1);
    CZIRKApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
