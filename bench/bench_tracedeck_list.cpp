// The log list scrolled page by page offscreen over 100,000 rows of 12 columns: the time of
// one repaint of the page (aim: under 16 ms) and the user-interface thread's worst lateness
// meanwhile. Reports the machine's load: it is shared with other builders.
#include "COmnitraceListCtrl.h"
#include "ui/CUiStallProbe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 12;

// getloadavg returns how many samples it stored, so anything but 1 means no reading and gives -1,
// which no real load can be.
double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void Fill(COmnitraceListCtrl& list)
{
    std::vector<HeaderItem> header;
    for (int c = 0; c < kColumns; ++c)
        header.push_back({"Column " + std::to_string(c), c, c == kColumns - 1 ? 500 : 90});
    list.SetHeader(header);
    std::vector<uint64_t> numbers(kRows);
    std::vector<std::vector<std::string>> texts(kRows);
    for (int r = 0; r < kRows; ++r) {
        numbers[static_cast<size_t>(r)] = static_cast<uint64_t>(r);
        std::vector<std::string>& row = texts[static_cast<size_t>(r)];
        // Cell values differ by row and column: row 2 holds 62 to 72. The largest, 99999 * 31 + 10
        // = 3,099,979, fits an int.
        for (int c = 0; c < kColumns - 1; ++c)
            row.push_back(std::to_string(r * 31 + c));
        row.push_back("message text of row " + std::to_string(r) + ", a typical decoded trace line with values 0x1f 42 -97");
    }
    list.Model().SetRows(std::move(numbers), std::move(texts));
    // Rows 0, 7, 14 up to 99,995 get a colour, so a repainted page mixes coloured and plain rows.
    for (int r = 0; r < kRows; r += 7)
        list.Model().SetRowColor(r, 0x66CC66);
}

void BM_ListPageRepaint(benchmark::State& state)
{
    COmnitraceListCtrl list;
    list.resize(1600, 900);
    Fill(list);
    list.show();
    QCoreApplication::processEvents();
    // The first paint fills the glyph caches: not part of scrolling.
    list.viewport()->repaint();
    QScrollBar* bar = list.verticalScrollBar();
    // Started after the fill and the first paint, so their cost does not count as lateness.
    CUiStallProbe probe;
    probe.Start();
    double worstMs = 0;
    for (auto _ : state) {
        // Wraps to the top once the next page would reach the maximum: with a step of 40 and a
        // maximum of 99,960, 99,920 is followed by 0.
        bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        const auto start = std::chrono::steady_clock::now();
        // repaint() paints before it returns, while update() would only queue the work and leave
        // the clock nothing to measure.
        list.viewport()->repaint();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        // No event loop runs here, so queued events are handled in this call, outside the timed
        // span.
        QCoreApplication::processEvents();
    }
    probe.Stop();
    state.counters["worst_repaint_ms"] = worstMs;
    state.counters["aim_ms"] = 16;
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = LoadAverage();
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

BENCHMARK(BM_ListPageRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform on construction; the 0 keeps a value
    // already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
