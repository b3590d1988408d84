// The search's results window with a million hits, offscreen, in ZIRK_BENCH_DIR (default
// /tmp). A stall probe watches the user-interface thread meanwhile.
//
// BM_FoundResults: records of the shown columns (rendered from a generated log of 1,000
// messages, repeated with new numbers) arrive in batches of 1,000, one batch per turn of a
// running event loop, into the results and their window (CDlgFoundResultList); then Save As
// writes the CSV file on its thread.
// Counters: dispatch_s (all batches handed over and the list told), stall_dispatch_ms, save_s
// (from Save As to the saver's end on the user-interface thread), stall_save_ms, csv_mb,
// dd_s (`dd` writing as many bytes to the same folder with a final sync, same run: the save
// syncs too), peak_rss_mib, load (the one-minute load average: other builders share this
// machine); each stall_*_waiting_ms is the part of that stall the thread spent waiting for a
// processor (the machine's load).
//
// BM_FoundFromSearch: the search worker's collecting scan of a generated log of a million
// messages, every one a hit, hands its hits to the results and their window as the search
// dialog does. Counters: dispatch_s (from the start to the scan's end reaching the listener
// and the list told), hits, stall_dispatch_ms, stall_dispatch_waiting_ms, peak_rss_mib, load.
// Run the two apart (--benchmark_filter) for each one's peak.
#include "CDlgFoundResultList.h"
#include "CFoundResultsModel.h"
#include "ui/CGUIWindow.h"
#include "GeneratedLogBench.h"
#include "IFileDialogs.h"
#include "LogBench.h"
#include "TraceDeckBench.h"
#include "core/CFindWorkflow.h"
#include "core/CFoundResults.h"
#include "core/COmnitraceMessageParser.h"
#include "core/CSearchJob.h"
#include "core/IFindProcObject.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"
#include "ui/CUiStallProbe.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <filesystem>
#include <functional>

namespace {

using tdbench::RunUntil;

constexpr uint64_t kHits = 1000000;
constexpr uint64_t kBatch = 1000;

class FixedFile : public IFileDialogs {
public:
    explicit FixedFile(std::string path) : m_path(std::move(path)) {}
    std::string OpenFileName(QWidget*, const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string SaveFileName(QWidget*, const std::string&, const std::string&, const std::string&) override { return m_path; }

private:
    std::string m_path;
};

// Rows of the shown columns of a small generated log.
std::vector<RowFields> SampleRows(benchmark::State& state, const TraceDeckServices& services, const std::string& dir)
{
    std::vector<RowFields> rows;
    const std::string log = dir + "/found-sample.otr";
    auto catalog = genbench::Catalog();
    CLogGenerator::Options options;
    options.count = kBatch;
    CLogGenerator generator(catalog, options);
    std::string error;
    if (!catalog || !generator.Write(log, error)) {
        state.SkipWithError("the sample log was not written");
        return rows;
    }
    COmnitraceFile file;
    file.Open(log, 0, 0, 1);
    COmnitraceMessageParser parser(services);
    auto message = std::make_shared<CZIRKMessage>();
    while (file.GetNextMessage(message)) {
        Row row;
        parser.Process(message, row);
        if (!row.empty())
            rows.push_back(ToFields(row));
    }
    return rows;
}


void BM_FoundResults(benchmark::State& state)
{
    const zirktest::TempDir dir(logbench::Dir().Path());
    tdbench::Services module(dir);
    const std::vector<RowFields> sample = SampleRows(state, module.services, dir.Path());
    if (sample.empty())
        return;
    const std::vector<std::string> columns = module.ShownColumns();
    const std::string csv = dir / "found.csv";
    FixedFile files(csv);
    CFoundResults results;
    CDlgFoundResultList window(results, module.quiet, files, module.services.sinks);
    window.show();

    CUiStallProbe probe;
    probe.Start();
    double dispatch = 0;
    double save = 0;
    double dispatchStall = 0;
    double saveStall = 0;
    double dispatchWaiting = 0;
    double saveWaiting = 0;
    for (auto _ : state) {
        results.SetColumns(columns);
        window.ResultsReset();
        uint64_t sent = 0;
        probe.Reset();
        // One batch per turn of the loop, as the worker's batch events arrive.
        dispatch = RunUntil(
            [&] {
                auto* pump = new QTimer(&window);
                QObject::connect(pump, &QTimer::timeout, &window, [&, pump] {
                    for (uint64_t i = 0; i < kBatch && sent < kHits; ++i, ++sent) {
                        FoundRecord record{sent, sample[sent % sample.size()]};
                        for (auto& [name, text] : record.fields)
                            if (name == "Index")
                                text = std::to_string(sent);
                        window.ResultAdded(results.Add(record, 0));
                    }
                    if (sent >= kHits)
                        pump->deleteLater();
                });
                pump->start(0);
            },
            [&] { return sent >= kHits && window.Model().rowCount() == static_cast<int>(kHits); });
        dispatchStall = probe.WorstLatenessMs();
        dispatchWaiting = probe.WorstWaitingMs();
        probe.Reset();
        save = RunUntil([&] { window.OnSaveAs(); }, [&] { return !window.IsSaving(); });
        saveStall = probe.WorstLatenessMs();
        saveWaiting = probe.WorstWaitingMs();
        state.SetIterationTime(dispatch + save);
    }
    probe.Stop();
    const uint64_t bytes = std::filesystem::exists(csv) ? std::filesystem::file_size(csv) : 0;
    if (bytes == 0)
        state.SkipWithError("the CSV file was not written");
    const auto start = logbench::Clock::now();
    const std::string dd = "dd if=/dev/zero of='" + dir / "dd.bin" + "' bs=1M count=" + std::to_string(bytes >> 20) +
                           " conv=fsync status=none";
    logbench::RunToNull(state, {"sh", "-c", dd});
    state.counters["dd_s"] = logbench::Seconds(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["dispatch_s"] = dispatch;
    state.counters["stall_dispatch_ms"] = dispatchStall;
    state.counters["stall_dispatch_waiting_ms"] = dispatchWaiting;
    state.counters["save_s"] = save;
    state.counters["stall_save_ms"] = saveStall;
    state.counters["stall_save_waiting_ms"] = saveWaiting;
    state.counters["csv_mb"] = static_cast<double>(bytes) / 1e6;
    state.counters["hits"] = static_cast<double>(results.Size());
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.counters["load"] = genbench::LoadAverage();
}

// The search dialog's part: every hit into the results and their window.
struct ToResults : IFindProcObject {
    ToResults(CFoundResults& results, CDlgFoundResultList& window) : results(results), window(window) {}
    void OnWorkFindProcProgress(uint64_t) override {}
    void OnWorkFindProcBegin(uint64_t, uint64_t) override {}
    void OnWorkFindProcEnd(uint64_t, int f) override
    {
        ++ends;
        flag = f;
    }
    void OnWorkFindReset() override {}
    void OnWorkFindReachEnd(uint64_t, int) override {}
    void OnWorkFindMsgFound(uint64_t) override {}
    void OnWorkFindReachBegin(uint64_t, int) override {}
    void OnWorkFindResultItem(const FoundRecord& record) override { window.ResultAdded(results.Add(record, 0)); }

    CFoundResults& results;
    CDlgFoundResultList& window;
    int ends = 0;
    int flag = -1;
};

void BM_FoundFromSearch(benchmark::State& state)
{
    const std::string log = logbench::Dir() / "found-search.otr";
    if (!std::filesystem::exists(log) && !genbench::WriteLog(state, log, kHits))
        return;
    tdbench::WholeLog whole(log);
    tdbench::Services& module = whole.module;
    const std::vector<std::string> columns = module.ShownColumns();
    FixedFile files(whole.dir / "unused.csv");
    CFoundResults results;
    CDlgFoundResultList window(results, module.quiet, files, module.services.sinks);
    window.show();
    CSearchJob job;
    job.CheckRegexString("^\\d", 1);
    job.SetSearchParams("", "Index", "", 1, 0, 1, 1);
    ToResults listener(results, window);
    const auto worker = tdbench::WholeLogWorker(module, job, listener, log, whole.first, whole.last);

    CUiStallProbe probe;
    probe.Start();
    double dispatch = 0;
    for (auto _ : state) {
        results.SetColumns(columns);
        window.ResultsReset();
        const int before = listener.ends;
        probe.Reset();
        dispatch = RunUntil([&] { worker->StartFind(CFindWorkflow::kNone, CFindWorkflow::kForward); },
                            [&] {
                                return listener.ends > before && !worker->IsRunning() &&
                                       window.Model().rowCount() == static_cast<int>(results.Size());
                            });
        state.SetIterationTime(dispatch);
    }
    probe.Stop();
    if (listener.flag != 1 || results.Size() != whole.last - whole.first + 1)
        state.SkipWithError("the scan did not list every message");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["dispatch_s"] = dispatch;
    state.counters["hits"] = static_cast<double>(results.Size());
    state.counters["stall_dispatch_ms"] = probe.WorstLatenessMs();
    state.counters["stall_dispatch_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.counters["load"] = genbench::LoadAverage();
}

BENCHMARK(BM_FoundResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FoundFromSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tdbench::Main(argc, argv);
}
