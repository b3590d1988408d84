// Exports of logs. BM_Merge: three logs of ZIRK_BENCH_EXPORT_LOG_MIB MiB (default 1024)
// merged as an export merges its staged copies, against `cp` + `sync` of the bytes the merge
// copies (the second and third logs) in the same run (aim: merge within 1.5 x cp); then 7-Zip packs
// the merged log as an export does (-mx1, half the processors), which gives its MB/s and the
// largest export that fits the archiver's limit of 50 x 30 s. BM_Export: a whole export of
// ZIRK_BENCH_EXPORT_TOTAL_MIB MiB (default 2000) in 20 logs with the real 7-Zip: wall time
// and the staging folder's peak size by `du`.
//
// ZIRK_BENCH_DIR names the folder (default /tmp). The machine's load average comes with the
// figures: the machine may be shared with other work.
#include "LogBench.h"

#include "CExportJob.h"
#include "CExportManager.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace logbench;
namespace fs = std::filesystem;

constexpr double kZipLimitSeconds = 50 * 30;

uint64_t EnvMiB(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

void ReportLoad(benchmark::State& state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_avg_1min"] = load[0];
}

std::string SevenZip()
{
    return CExportJob::DefaultArchiver();
}

// A log of about mib MiB whose records carry half random, half repeated bytes, so that the
// archiver has about as much to do as with a real capture.
bool WriteMixedLog(benchmark::State& state, const std::string& path, uint64_t mib, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> pool(1 << 20);
    for (auto& b : pool)
        b = static_cast<unsigned char>(random());
    // The message owns the buffer (not copied): each record takes the bytes as they are then.
    auto* bytes = new unsigned char[kDataBytes];
    std::fill_n(bytes, kDataBytes, 0x5A);
    CZIRKMessage message(1, 1, 0, bytes, kDataBytes, 0, 0, 0);
    COmnitraceFile log;
    if (!log.Open(path, 1, 1, 0)) {
        state.SkipWithError("cannot create a log");
        return false;
    }
    const uint64_t records = (mib << 20) / kRecordBytes;
    for (uint64_t i = 0; i < records; ++i) {
        std::copy_n(pool.begin() + static_cast<long>((i * 61) % (pool.size() - kDataBytes)), kDataBytes / 2,
                    bytes);
        message.SetMessageNumber(i);
        if (!log.WriteMessage(message)) {
            state.SkipWithError("write failed");
            return false;
        }
    }
    log.Close();
    return true;
}

uint64_t DiskUse(const std::string& folder)
{
    ProcessRequest request;
    request.argv = {"du", "-sb", folder};
    const ProcessResult r = CProcessRunner::Run(request);
    return r.Succeeded() ? std::strtoull(r.out.c_str(), nullptr, 10) : 0;
}

void BM_Merge(benchmark::State& state)
{
    const uint64_t mib = EnvMiB("ZIRK_BENCH_EXPORT_LOG_MIB", 1024);
    const std::string sources = Dir() / "sources";
    const std::string staged = Dir() / "staged";
    fs::create_directories(sources);
    std::vector<std::string> logs;
    for (uint32_t i = 0; i < 3; ++i) {
        logs.push_back(sources + "/log" + std::to_string(i) + ".otr");
        if (!WriteMixedLog(state, logs.back(), mib, i + 1))
            return;
    }
    const uint64_t copied = fs::file_size(logs[1]) + fs::file_size(logs[2]);
    CExportManager manager("");
    double bestMerge = 1e9, bestCp = 1e9, zipSeconds = 0;
    uint64_t merged = 0;
    for (auto _ : state) {
        fs::remove_all(staged);
        fs::create_directories(staged + "/cp");
        if (!RunOrFail(state, {"cp", logs[0], logs[1], logs[2], staged}))
            return;
        // Like for like: the merge writes its result durably, so the copy is synced too, and each
        // starts with nothing dirty in the page cache.
        RunOrFail(state, {"sync"});
        auto start = Clock::now();
        if (!RunOrFail(state, {"cp", logs[1], logs[2], staged + "/cp"}) ||
            !RunOrFail(state, {"sync", staged + "/cp/log1.otr", staged + "/cp/log2.otr"}))
            return;
        const double cp = Seconds(start);
        RunOrFail(state, {"sync"});
        start = Clock::now();
        manager.MergeOmnitraceFiles(logs, staged);
        const double merge = Seconds(start);
        state.SetIterationTime(merge);
        bestMerge = std::min(bestMerge, merge);
        bestCp = std::min(bestCp, cp);
        merged = fs::file_size(staged + "/log0.otr");
    }
    // The archiver once, on the merged log, as an export runs it.
    ProcessRequest zip;
    zip.argv = CExportJob::ZipArguments(SevenZip(), std::thread::hardware_concurrency(), staged + "/out.zip",
                                        {"log0.otr"});
    zip.workingDir = staged;
    zip.timeout = std::chrono::minutes(30);
    const auto start = Clock::now();
    if (manager.ZipOmnitraceFile(zip) != CExportManager::ZipOutcome::done) {
        state.SkipWithError("7-Zip failed");
        return;
    }
    zipSeconds = Seconds(start);
    const double zipMBps = static_cast<double>(merged) / 1e6 / zipSeconds;
    state.counters["merge_s"] = bestMerge;
    state.counters["cp_s"] = bestCp;
    state.counters["merge_per_cp"] = bestMerge / bestCp;
    state.counters["merge_MiB_per_s"] = static_cast<double>(copied) / (1 << 20) / bestMerge;
    state.counters["zip_s"] = zipSeconds;
    state.counters["zip_MB_per_s"] = zipMBps;
    state.counters["largest_export_GB"] = zipMBps * kZipLimitSeconds / 1000;
    ReportLoad(state);
    fs::remove_all(staged);
    fs::remove_all(sources);
}

void BM_Export(benchmark::State& state)
{
    const uint64_t total = EnvMiB("ZIRK_BENCH_EXPORT_TOTAL_MIB", 2000);
    const std::string data = Dir() / "data";
    std::vector<std::string> logs;
    for (uint32_t i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/omni_data/%02u.otr", i);
        logs.push_back(data + name);
        fs::create_directories(data + "/omni_data");
        if (!WriteMixedLog(state, logs.back(), total / 20, 100 + i))
            return;
    }
    CExportManager manager("");
    uint64_t peak = 0;
    for (auto _ : state) {
        CExportJob::Options options;
        options.dataDir = data;
        options.processors = std::thread::hardware_concurrency();
        CExportJob job(Dir() / "out/export.zip", logs, manager, options);
        std::atomic<bool> running{true};
        std::thread watcher([&] {
            while (running) {
                peak = std::max(peak, DiskUse(data + "/temp"));
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
        const auto start = Clock::now();
        const bool done = job.DoWork();
        const double seconds = Seconds(start);
        running = false;
        watcher.join();
        if (!done) {
            state.SkipWithError("the export failed");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["wall_s"] = seconds;
        state.counters["archive_MB"] = static_cast<double>(fs::file_size(Dir() / "out/export.zip")) / 1e6;
        fs::remove(Dir() / "out/export.zip");
    }
    state.counters["peak_staging_MB"] = static_cast<double>(peak) / 1e6;
    ReportLoad(state);
    fs::remove_all(data);
}

} // namespace

BENCHMARK(BM_Merge)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_Export)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveDir();
    return 0;
}
