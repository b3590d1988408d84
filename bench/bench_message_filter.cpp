// The message filter window over a 30,000-message database (chip type 100: 3 cores of 40
// modules of 250 messages, made by `zirk-tool db-make`): opening it (the tree filled,
// expanded and its boxes shown) and loading a 30,000-line filter file through it. Aim: under
// 1 s each. The stall probe watches the user-interface thread meanwhile; its worst lateness
// and the machine's load average are reported beside the times.
#include "BenchApp.h"
#include "LogBench.h"

#include "CMessageFilterEditor.h"
#include "COmnitraceFilterDlg.h"

#include "database/CBankWrapper.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "ui/CTreeCtrlEx.h"
#include "ui/CUiStallProbe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

void Report(benchmark::State& state, double seconds, const CUiStallProbe& probe)
{
    state.counters["seconds"] = seconds;
    state.counters["aim_s"] = 1.0;
    state.counters["messages"] = kTotal;
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["load"] = load[0];
}

void BM_OpenWindowFillsTheTree(benchmark::State& state)
{
    auto set = std::make_shared<CAllFilterEx>(0);
    CUiStallProbe probe;
    double seconds = 0;
    for (auto _ : state) {
        std::unique_ptr<COmnitraceFilterDlg> dialog;
        probe.Reset();
        probe.Start();
        seconds = benchmain::RunUntil([&] { dialog = OpenWindow(set); }, [&] { return dialog != nullptr; });
        probe.Stop();
        state.SetIterationTime(seconds);
        if (dialog->Tree()->topLevelItem(0)->childCount() != kCores)
            state.SkipWithError("the tree has not the database's cores");
    }
    Report(state, seconds, probe);
}
BENCHMARK(BM_OpenWindowFillsTheTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadFilterFile(benchmark::State& state)
{
    auto set = std::make_shared<CAllFilterEx>(0);
    auto dialog = OpenWindow(set);
    // Every second message shown: a file of one line per message.
    dialog->Editor().Filter().OpenFilters();
    const auto& nodes = dialog->Editor().Tree().Nodes();
    int leaves = 0;
    for (int node = 0; node < static_cast<int>(nodes.size()); ++node)
        if (nodes[static_cast<size_t>(node)].leaf && leaves++ % 2 == 0)
            dialog->Editor().SetSubtree(node, 0);
    std::string error;
    if (!dialog->Editor().Save(FilterFilePath(), error)) {
        state.SkipWithError(("saving the filter file: " + error).c_str());
        return;
    }
    CUiStallProbe probe;
    double seconds = 0;
    for (auto _ : state) {
        dialog->Editor().Filter().OpenFilters();
        bool done = false;
        probe.Reset();
        probe.Start();
        seconds = benchmain::RunUntil(
            [&] {
                dialog->LoadFrom(FilterFilePath());
                done = true;
            },
            [&] { return done; });
        probe.Stop();
        state.SetIterationTime(seconds);
    }
    int shown = 0;
    const auto& loaded = dialog->Editor().Tree().Nodes(); // the load built the tree anew
    for (int node = 0; node < static_cast<int>(loaded.size()); ++node)
        shown += loaded[static_cast<size_t>(node)].leaf && dialog->Editor().PassOf(node) == 1;
    if (shown != kTotal / 2)
        state.SkipWithError("the loaded flags differ from the saved ones");
    Report(state, seconds, probe);
}
BENCHMARK(BM_LoadFilterFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const int result = benchmain::RunWithApplication(argc, argv, logbench::Dir() / "data", PrepareDatabase);
    logbench::RemoveDir();
    return result;
}
