// The log viewer's text and CSV export of a generated log of 1,000,000 messages in
// ZIRK_BENCH_DIR (default /tmp), as the window drives it: the export job's thread reads,
// renders and writes; its events reach a CGUIWindow sink on a running event loop, where a
// stall probe measures the user-interface thread meanwhile.
// Arg: 0 text, 1 CSV. Columns: the catalogue's shown set.
// Counters: export_s (from the start to the end at the listener), rows_per_s, cat_s and
// cat_rows_per_s (`cat log > /dev/null` in the same run, over the same messages), out_mib,
// stall_ms and stall_waiting_ms (of the worst stall, the time the thread was ready to run
// but had no processor), load (the one-minute load average: other builders share this machine).
#include "CGUIWindow.h"
#include "GeneratedLogBench.h"
#include "LogBench.h"
#include "TraceDeckBench.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLogColors.h"
#include "core/CTextLogSavedJob.h"
#include "core/CXMLAdapter.h"
#include "core/GetLogRange.h"
#include "core/ILogParserObject.h"
#include "core/INotifier.h"
#include "core/TraceDeckServices.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CUiStallProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <filesystem>

namespace {

constexpr uint64_t kMessages = 1000000;

struct Ends : ILogParserObject {
    int ends = 0;
    int result = 0;
    void OnParseProgress(uint64_t) override {}
    void OnParseStart(uint64_t, uint64_t) override {}
    void OnParseEnd(uint64_t, int r) override
    {
        ++ends;
        result = r;
    }
};

const std::string& ExportLog(benchmark::State& state)
{
    static std::string log;
    if (log.empty()) {
        const std::string path = logbench::Dir() / "export.otr";
        if (!genbench::WriteLog(state, path, kMessages))
            return log;
        log = path;
    }
    return log;
}

void BM_Export(benchmark::State& state)
{
    const std::string& log = ExportLog(state);
    if (log.empty())
        return;
    uint64_t first = 0;
    uint64_t last = 0;
    tdbench::OpenWholeLog(log, first, last);

    const zirktest::TempDir dir(logbench::Dir().Path());
    tdbench::Services module(dir);
    const TraceDeckServices& services = module.services;
    const std::vector<std::string> shown = module.ShownColumns();
    Ends ends;
    CTextLogSavedJob job(services);
    job.AddListener(&ends);
    job.SetLog(log, first, last);
    job.SetSavingRange(first, last);
    job.SetColumns(shown);
    const std::string out = dir / (state.range(0) ? "out.csv" : "out.txt");

    CUiStallProbe probe;
    probe.Start();
    double seconds = 0;
    for (auto _ : state) {
        const int before = ends.ends;
        QEventLoop loop;
        logbench::Clock::time_point start;
        QTimer::singleShot(10, &loop, [&] {
            start = logbench::Clock::now();
            job.StartSavingLog(static_cast<int>(state.range(0)), out);
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (ends.ends > before && !job.IsBusy())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        seconds = logbench::Seconds(start);
        state.SetIterationTime(seconds);
    }
    probe.Stop();
    if (ends.result != ILogParserObject::kSucceeded)
        state.SkipWithError("the export failed");
    const auto start = logbench::Clock::now();
    if (!logbench::RunToNull(state, {"cat", log}))
        return;
    const double cat = logbench::Seconds(start);
    const double rows = static_cast<double>(last - first + 1);
    state.counters["export_s"] = seconds;
    state.counters["rows_per_s"] = rows / seconds;
    state.counters["cat_s"] = cat;
    state.counters["cat_rows_per_s"] = rows / cat;
    state.counters["log_mib"] = static_cast<double>(std::filesystem::file_size(log)) / (1 << 20);
    state.counters["out_mib"] = static_cast<double>(std::filesystem::file_size(out)) / (1 << 20);
    state.counters["columns"] = static_cast<double>(shown.size());
    state.counters["stall_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = genbench::LoadAverage();
}

BENCHMARK(BM_Export)->ArgName("csv")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tdbench::Main(argc, argv);
}
