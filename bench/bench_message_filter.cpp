// The message filter window over a 30,000-message database (chip type 100: 3 cores of 40
// modules of 250 messages, made by `zirk-tool db-make`): opening it until its tree is whole
// (every batch made, expanded, its boxes shown), and loading a 30,000-line filter file through
// it until the file job has ended and every box has been set again. Aim: under 1 s each. The
// stall probe watches the user-interface thread over the whole of each; its worst lateness,
// the process's processor time (every thread) and the machine's load average are reported
// beside the times. The first opening is reported apart from the later ones ("again"). The
// program's theme is installed first, as the main window does at start-up: the window's first
// construction costs what it costs under it.
#include "BenchApp.h"
#include "LogBench.h"

#include "CBlueThemePalette.h"
#include "CMessageFilterEditor.h"
#include "CStyleResources.h"
#include "CVisualStyleTable.h"
#include "COmnitraceFilterDlg.h"

#include "database/CBankWrapper.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "ui/CTreeCtrlEx.h"
#include "ui/CUiStallProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kCores = 3;
constexpr int kModules = 40;
constexpr int kMessages = 250;
constexpr int kTotal = kCores * kModules * kMessages;

std::string DatabasePath()
{
    return logbench::Dir() / "filter-bench-reports.txt";
}

std::string FilterFilePath()
{
    return logbench::Dir() / "filter-bench.csv";
}

// The database's readable source: every message a plain string format.
bool WriteSource(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "{\"version\": \"0x30000001\", \"chip_type\": 100, \"messages\": [\n";
    int n = 0;
    for (int c = 0; c < kCores; ++c) {
        for (int m = 0; m < kModules; ++m) {
            for (int i = 0; i < kMessages; ++i, ++n) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "%s{\"report\": %d, \"id\": %d, \"core\": \"CORE%d\", \"module\": \"MOD_%d_%02d\", "
                              "\"name\": \"MSG_%05d\", \"level\": \"P_INFO\", \"format\": \"MVTEL_STRING(\\\"m\\\");\"}\n",
                              n ? "," : "", n + 1, 0x1000 + n, c, c, m, n);
                out << line;
            }
        }
    }
    out << "]}\n";
    return static_cast<bool>(out);
}

bool PrepareDatabase()
{
    const std::string source = logbench::Dir() / "filter-bench.json";
    if (!WriteSource(source))
        return false;
    ProcessRequest request;
    request.argv = {ZIRK_PROGRAM_DIR "/zirk-tool", "db-make", "--key-file", ZIRK_PROGRAM_DIR "/config/dbkey", source,
                    DatabasePath()};
    request.timeout = std::chrono::minutes(2);
    const ProcessResult made = CProcessRunner::Run(request);
    if (!made.Succeeded()) {
        std::fprintf(stderr, "zirk-tool db-make failed: %s%s\n", made.error.c_str(), made.err.c_str());
        return false;
    }
    if (CBankWrapper::Instance(0)->LoadDataBase(DatabasePath()) != 1 ||
        CBankWrapper::Instance(0)->GetCategoryNodes().size() != static_cast<size_t>(kTotal)) {
        std::fprintf(stderr, "the generated database did not load whole\n");
        return false;
    }
    return true;
}

std::unique_ptr<COmnitraceFilterDlg> OpenWindow(const std::shared_ptr<CAllFilterEx>& set)
{
    auto editor = std::make_unique<CMessageFilterEditor>(*CBankWrapper::Instance(0), set, 0);
    auto dialog = std::make_unique<COmnitraceFilterDlg>(std::move(editor), nullptr, nullptr);
    dialog->show();
    return dialog;
}

// The process's processor time so far, every thread.
double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Run {
    double seconds = 0;
    double cpu = 0;
    double stall = 0;
    double waiting = 0;
};

// Runs the event loop from start until the window is whole and idle, with the probe watching.
Run Measure(CUiStallProbe& probe, const std::function<void()>& start, const std::function<bool()>& done)
{
    Run run;
    probe.Reset();
    probe.Start();
    const double cpu = CpuSeconds();
    run.seconds = benchmain::RunUntil(start, done);
    run.cpu = CpuSeconds() - cpu;
    probe.Stop();
    run.stall = probe.WorstLatenessMs();
    run.waiting = probe.WorstWaitingMs();
    return run;
}

void KeepWorst(Run& worst, const Run& run)
{
    worst.seconds = std::max(worst.seconds, run.seconds);
    worst.cpu = std::max(worst.cpu, run.cpu);
    worst.stall = std::max(worst.stall, run.stall);
    worst.waiting = std::max(worst.waiting, run.waiting);
}

void Report(benchmark::State& state, const std::string& prefix, const Run& run)
{
    state.counters[prefix + "s"] = run.seconds;
    state.counters[prefix + "cpu_s"] = run.cpu;
    state.counters[prefix + "stall_ms"] = run.stall;
    state.counters[prefix + "stall_waiting_ms"] = run.waiting;
}

void ReportCommon(benchmark::State& state)
{
    state.counters["aim_s"] = 1.0;
    state.counters["messages"] = kTotal;
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["load"] = load[0];
}

int CheckedLeaves(const COmnitraceFilterDlg& dialog)
{
    int checked = 0;
    const auto& nodes = dialog.Editor().Tree().Nodes();
    for (int node = 0; node < static_cast<int>(nodes.size()); ++node)
        checked += nodes[static_cast<size_t>(node)].leaf && CTreeCtrlEx::GetCheck(dialog.Item(node));
    return checked;
}

// The first opening, then the worst of the later ones.
void BM_OpenWindowFillsTheTree(benchmark::State& state)
{
    auto set = std::make_shared<CAllFilterEx>(0);
    CUiStallProbe probe;
    Run first;
    Run again;
    int iteration = 0;
    for (auto _ : state) {
        std::unique_ptr<COmnitraceFilterDlg> dialog;
        const Run run = Measure(
            probe, [&] { dialog = OpenWindow(set); }, [&] { return dialog && !dialog->IsBusy(); });
        state.SetIterationTime(run.seconds);
        if (iteration++ == 0)
            first = run;
        else
            KeepWorst(again, run);
        if (!dialog || dialog->IsBusy() || dialog->Tree()->topLevelItem(0)->childCount() != kCores ||
            CheckedLeaves(*dialog) != kTotal)
            state.SkipWithError("the tree is not the database's, whole and checked");
    }
    Report(state, "", first);
    Report(state, "again_", again);
    ReportCommon(state);
}
BENCHMARK(BM_OpenWindowFillsTheTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadFilterFile(benchmark::State& state)
{
    auto set = std::make_shared<CAllFilterEx>(0);
    auto dialog = OpenWindow(set);
    benchmain::RunUntil([] {}, [&] { return !dialog->IsBusy(); });
    // Every second message shown: a file of one line per message.
    dialog->Editor().Filter().OpenFilters();
    const auto& nodes = dialog->Editor().Tree().Nodes();
    int leaves = 0;
    for (int node = 0; node < static_cast<int>(nodes.size()); ++node)
        if (nodes[static_cast<size_t>(node)].leaf && leaves++ % 2 == 0)
            dialog->Editor().SetSubtree(node, 0);
    if (!dialog->Editor().StartSave(FilterFilePath(), {}) ||
        dialog->Editor().FinishFile().what != CMessageFilterEditor::FileOutcome::What::Saved) {
        state.SkipWithError("saving the filter file");
        return;
    }
    CUiStallProbe probe;
    Run worst;
    for (auto _ : state) {
        dialog->Editor().Filter().OpenFilters();
        benchmain::RunUntil([] {}, [&] { return !dialog->IsBusy(); });
        const Run run = Measure(
            probe, [&] { dialog->LoadFrom(FilterFilePath()); }, [&] { return !dialog->IsBusy(); });
        state.SetIterationTime(run.seconds);
        KeepWorst(worst, run);
    }
    int shown = 0;
    for (int node = 0; node < static_cast<int>(nodes.size()); ++node)
        shown += nodes[static_cast<size_t>(node)].leaf && dialog->Editor().PassOf(node) == 1;
    if (shown != kTotal / 2 || CheckedLeaves(*dialog) != kTotal / 2)
        state.SkipWithError("the loaded flags or boxes differ from the saved ones");
    Report(state, "", worst);
    ReportCommon(state);
}
BENCHMARK(BM_LoadFilterFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<CStyleResources> resources;
    std::unique_ptr<CVisualStyleTable> style;
    const int result = benchmain::RunWithApplication(argc, argv, logbench::Dir() / "data", [&] {
        // The program's theme, as the main window installs it at start-up.
        resources = std::make_unique<CStyleResources>();
        style = std::make_unique<CVisualStyleTable>(*resources);
        style->SelectStyle();
        style->OnUpdateSystemColors(32);
        CBlueThemePalette::Install(style->Style(), style->StyleImagesUsable(32));
        return PrepareDatabase();
    });
    logbench::RemoveDir();
    return result;
}
