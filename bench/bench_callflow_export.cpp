// The signalling viewer's exports, run as the window runs them (on the export thread while the
// user-interface thread goes on, a stall probe on it):
// - pcap: a generated log of 1,000,000 packet messages of the sample database into a capture,
//   beside editcap rewriting that capture in the same run (aim: within 2 x);
// - text: 1,000,000 rows of the text-log cache into the file beside a saved log, beside dd
//   writing as many bytes into the same folder with fsync (the export syncs too; aim: 3 s);
// - NAS/AS "Save All Data": 1,000,000 rows with payloads into the file, beside dd likewise
//   (aim: under 3 s, no stall of the user-interface thread above 65 ms);
// - NAS/AS list: 1,000,000 queued rows moved into the dialog's list by one timer step, then
//   shown; the step runs on the user-interface thread, so its time is that thread's stall.
// The machine's load is reported; the build machine is shared with other builders.
#include "BenchApp.h"
#include "GeneratedLogBench.h"
#include "LiveBench.h"
#include "LogBench.h"
#include "core/CCallflowCache.h"
#include "core/CCallflowDeskWorker.h"
#include "core/CCallflowExporter.h"
#include "core/CNasAsRows.h"
#include "core/CXMLAdapter.h"
#include "core/CallflowDeskServices.h"
#include "core/IWorkerEventSink.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "CShowNasAsDlg.h"
#include "ui/CListColor.h"
#include "ui/CUiStallProbe.h"
#include "core/CImcBulidIn.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace logbench;
using namespace livebench;

constexpr uint64_t kPackets = 1000000;
constexpr uint64_t kRows = 1000000;

// The export's window messages are not needed: the benchmark waits for the thread itself.
class NoWindow : public IWorkerEventSink {
public:
    bool Post(unsigned, uint64_t, int64_t) override { return true; }
};

struct Exports {
    Exports()
        : favorites({Dir().Path()}, *CBankWrapper::Instance(0)), config(Dir() / "zirk.xml"),
          services{dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), favorites, quiet, config, nullptr,
                   CImcBulidIn::Instance()},
          worker(services, cache), exporter(services, worker, window)
    {
        worker.SetCurrentDevice(0);
    }
    CMessageDispatcher dispatcher;
    QuietNotifier quiet;
    CCustomizedFavorite favorites;
    CXMLAdapter config;
    CallflowDeskServices services;
    CCallflowCache cache;
    CCallflowDeskWorker worker;
    NoWindow window;
    CCallflowExporter exporter;
};

// The records of a pcap file, counted by walking their headers.
double PcapRecords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(24);
    double records = 0;
    uint8_t header[16];
    while (in.read(reinterpret_cast<char*>(header), sizeof header)) {
        const uint32_t captured = header[8] | header[9] << 8 | header[10] << 16 | uint32_t{header[11]} << 24;
        in.seekg(captured, std::ios::cur);
        ++records;
    }
    return records;
}

// Starts the export from the event loop and runs the loop until the export thread is idle;
// the seconds and the probe's worst stall.
double RunExport(CCallflowExporter& exporter, const std::function<void()>& start, double& stallMs, double& waitingMs)
{
    CUiStallProbe probe;
    probe.Start();
    QEventLoop loop;
    Clock::time_point begin;
    QTimer::singleShot(10, &loop, [&] {
        begin = Clock::now();
        start();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (begin != Clock::time_point{} && exporter.Pending() == 0)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const double seconds = Seconds(begin);
    probe.Stop();
    stallMs = probe.WorstLatenessMs();
    waitingMs = probe.WorstWaitingMs();
    return seconds;
}

// The probe's worst stall beside its aim, and the machine's load.
void ReportStall(benchmark::State& state, double stallMs, double waitingMs)
{
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_waiting_ms"] = waitingMs;
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = genbench::LoadAverage();
}

// A file of kRows rows written in seconds beside dd writing as many bytes into the same folder,
// synced as the exports sync, with the probe's worst stall and the machine's load.
void ReportBesideDd(benchmark::State& state, const std::string& file, double seconds, double stallMs,
                    double waitingMs)
{
    const auto bytes = std::filesystem::file_size(file);
    const auto start = Clock::now();
    if (!RunOrFail(state, {"dd", "if=/dev/zero", "of=" + (Dir() / "dd.bin"), "bs=1M", "iflag=count_bytes",
                           "count=" + std::to_string(bytes), "conv=fsync"}))
        return;
    const double dd = Seconds(start);
    state.counters["rows"] = static_cast<double>(kRows);
    state.counters["text_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["export_s"] = seconds;
    state.counters["dd_s"] = dd;
    state.counters["ratio_to_dd"] = seconds / dd;
    ReportStall(state, stallMs, waitingMs);
}

void BM_PcapExport(benchmark::State& state)
{
    const std::string log = Dir() / "packets.otr";
    if (!std::filesystem::exists(log)) {
        CLogGenerator::Options options;
        options.count = kPackets;
        options.mix = "tcpip_ps_ul,tcpip_ps_dl,tcpip_eth_dl";
        CLogGenerator generator(genbench::Catalog(), options);
        std::string error;
        if (!generator.Write(log, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    Exports exports;
    exports.worker.SetOffline(true);
    exports.worker.SetLogFileName(log);
    const std::string pcap = Dir() / "packets.pcap";
    double stallMs = 0;
    double waitingMs = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds = RunExport(exports.exporter, [&] { exports.exporter.ExportPcap(pcap); }, stallMs, waitingMs);
        state.SetIterationTime(seconds);
    }
    const auto start = Clock::now();
    if (!RunOrFail(state, {"editcap", pcap, Dir() / "editcap.pcap"}))
        return;
    const double editcap = Seconds(start);
    // The export syncs its file before it takes the name; editcap does not: once more with a
    // sync of editcap's output, for the like-for-like figure.
    const auto synced = Clock::now();
    if (!RunOrFail(state, {"editcap", pcap, Dir() / "editcap2.pcap"}) ||
        !RunOrFail(state, {"sync", Dir() / "editcap2.pcap"}))
        return;
    const double editcapSync = Seconds(synced);
    state.counters["messages"] = static_cast<double>(kPackets);
    state.counters["records"] = PcapRecords(pcap);
    state.counters["pcap_MiB"] = static_cast<double>(std::filesystem::file_size(pcap)) / (1 << 20);
    state.counters["export_s"] = seconds;
    state.counters["editcap_s"] = editcap;
    state.counters["ratio_to_editcap"] = seconds / editcap;
    state.counters["editcap_sync_s"] = editcapSync;
    state.counters["ratio_to_editcap_sync"] = seconds / editcapSync;
    ReportStall(state, stallMs, waitingMs);
}
BENCHMARK(BM_PcapExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TextExport(benchmark::State& state)
{
    Exports exports;
    exports.worker.SetOffline(false);
    const std::string text = Dir() / "saved.txt";
    double stallMs = 0;
    double waitingMs = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        exports.cache.SetTextLogCaching(true);
        for (uint64_t i = 0; i < kRows; ++i)
            exports.worker.AddPacket(1, std::to_string(i), "12345678", "RRC connection setup complete, id " +
                                     std::to_string(i), 0, "2024-05-01 12:00:00.123", "SIG");
        state.ResumeTiming();
        seconds = RunExport(exports.exporter, [&] { exports.exporter.SaveCachedText(Dir() / "saved.otr"); }, stallMs, waitingMs);
        state.SetIterationTime(seconds);
    }
    ReportBesideDd(state, text, seconds, stallMs, waitingMs);
}
BENCHMARK(BM_TextExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Rows of the NAS/AS list as the frame thread queues them, numbered from 1.
void QueueNasAsRows(CNasAsRows& queue, uint64_t count)
{
    for (uint64_t i = 1; i <= count; ++i)
        queue.AddRow(std::to_string(i), "12345678", "RRC connection setup complete, id " + std::to_string(i),
                     "2024-05-01 12:00:00.123", 0x0000C0);
}

void BM_NasAsSave(benchmark::State& state)
{
    Exports exports;
    CNasAsRows queue;
    QueueNasAsRows(queue, kRows);
    uint64_t generation = 0;
    // As the dialog hands its list over: the batches its timer took, here one.
    const std::vector<NasAsBatch> rows = {std::make_shared<const std::vector<NasAsRowPtr>>(queue.Take(generation))};
    // A short signalling payload for every row, as the decoded messages leave them.
    const std::vector<uint8_t> payload = {0x0A, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0};
    for (uint64_t i = 1; i <= kRows; ++i)
        CBankWrapper::Instance(0)->SetASN1Data(i, "LTE_RRC", payload.data(), static_cast<int>(payload.size()),
                                               "RRC");
    const std::string text = Dir() / "nas-as.txt";
    double stallMs = 0;
    double waitingMs = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds = RunExport(exports.exporter, [&] { exports.exporter.SaveNasAs(text, {rows, 0, nullptr}); }, stallMs, waitingMs);
        state.SetIterationTime(seconds);
    }
    CBankWrapper::Instance(0)->ClearASN1Data();
    ReportBesideDd(state, text, seconds, stallMs, waitingMs);
}
BENCHMARK(BM_NasAsSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NasAsList(benchmark::State& state)
{
    CNasAsRows queue;
    for (auto _ : state) {
        // Manual time: only the step and the painting after it count. The dialog comes after
        // the rows, so its own timer has not taken them yet.
        QueueNasAsRows(queue, kRows);
        CShowNasAsDlg dialog(nullptr, queue, {}, {});
        dialog.show();
        QCoreApplication::processEvents();
        if (dialog.RowCount() != 0) {
            state.SkipWithError("the dialog's timer took the rows first");
            return;
        }
        const auto start = Clock::now();
        dialog.MoveQueuedRows();
        const double step = Seconds(start);
        QCoreApplication::processEvents(); // the list painted at its end
        const double shown = Seconds(start);
        state.SetIterationTime(shown);
        state.counters["step_ms"] = step * 1000;
        state.counters["shown_ms"] = shown * 1000;
        state.counters["rows"] = dialog.List().model()->rowCount();
    }
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
    state.counters["load"] = genbench::LoadAverage();
}
BENCHMARK(BM_NasAsList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const int status = benchmain::RunWithApplication(argc, argv, Dir() / "data", [] {
        if (!CBankWrapper::Instance(0)->LoadDataBase(std::string(ZIRK_PROGRAM_DIR) + "/DB/reports.txt"))
            return false;
        CFilterMgr::Instance().OpenEntireFilter();
        return true;
    });
    RemoveDir();
    return status;
}
