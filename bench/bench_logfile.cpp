// Log file: writing 1 GiB of 100-byte messages and reading it back, against dd writing and
// cat reading as many bytes on the same disk in the same run.
//
// ZIRK_BENCH_DIR names the folder (default /tmp); ZIRK_BENCH_LOG_MIB the size (default 1024).
// A log's Close flushes it to the disk, so the write is shown without and with that flush,
// beside dd without and with conv=fsync; every write starts after a sync. Reading is timed
// with GetNextMessage (a new message per record from the log, an empty one built per record
// and loaded, or one message read into again), with
// GetNextRecordInfo (the record walk), and as the whole `zirk-tool log info`; the anchor is
// `cat <log> > /dev/null`, with cat's output through a pipe and dd into /dev/null shown as
// well. Each is run quiet and then loaded (one spinning thread per core); ratios (ours / theirs,
// min / median / max of the runs paired in order, and best over best) come last.
#include "LogBench.h"

#include <filesystem>

namespace {

using namespace logbench;

uint64_t gLogBytes = 0; // the log file's size once written

// Each write starts with nothing dirty in the page cache, so that one run's (or another
// program's) pending writes do not slow the next.
void SyncDisks(benchmark::State& state)
{
    RunOrFail(state, {"sync"});
}

// Every write, ours and dd's, starts on a new file: truncating the last run's 1 GiB is not
// part of writing one.
void RemoveWithCompanions(const std::filesystem::path& path)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec))
        if (entry.path().stem() == path.stem())
            std::filesystem::remove(entry.path(), ec);
}

void BM_LogWrite(benchmark::State& state)
{
    const LoadScope load(state);
    for (auto _ : state) {
        RemoveWithCompanions(LogPath());
        SyncDisks(state);
        const auto start = Clock::now();
        double written = 0; // all but the last buffer handed to the system
        if (!WriteLog(state, start, &written))
            return;
        Report(state, load.Name("write"), Seconds(start), RecordCount() * kRecordBytes);
        KeepBest(load.Name("write_no_flush"), written);
        Runs()[load.Name("write_no_flush")].push_back(written);
        state.counters["s_before_close"] = written;
    }
    gLogBytes = std::filesystem::file_size(LogPath());
}

void Dd(benchmark::State& state, bool fsync)
{
    const std::string out = Dir() / "dd.bin";
    std::vector<std::string> argv = {"dd", "if=/dev/zero", "of=" + out, "bs=1M", "count=" + std::to_string(gLogBytes),
                                     "iflag=count_bytes", "status=none"};
    if (fsync)
        argv.push_back("conv=fsync");
    const LoadScope load(state);
    for (auto _ : state) {
        RemoveWithCompanions(out);
        SyncDisks(state);
        const auto start = Clock::now();
        RunOrFail(state, argv);
        Report(state, load.Name(fsync ? "dd_write_fsync" : "dd_write"), Seconds(start), gLogBytes);
    }
    std::filesystem::remove(out);
}

void BM_DdWrite(benchmark::State& state) { Dd(state, false); }
void BM_DdWriteFsync(benchmark::State& state) { Dd(state, true); }

// How the records reach messages: a new one from the log per record, as a reader that hands
// them on takes them; an empty one built by the reader per record and loaded; or one message
// loaded again and again.
enum class Messages { fresh, loadedEmpty, reused };

void LogRead(benchmark::State& state, Messages how)
{
    static const char* const names[] = {"read_fresh", "read_loaded_empty", "read_reused"};
    const LoadScope load(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        COmnitraceFile log;
        if (!log.Open(LogPath(), 0, 0, 1)) {
            state.SkipWithError("cannot open the log");
            return;
        }
        uint64_t count = 0, bytes = 0;
        if (how == Messages::fresh) {
            while (const auto message = log.GetNextMessage()) {
                ++count;
                bytes += message->GetDataLength();
            }
        } else {
            auto message = std::make_shared<CZIRKMessage>();
            while (log.GetNextMessage(message)) {
                ++count;
                bytes += message->GetDataLength();
                if (how == Messages::loadedEmpty)
                    message = std::make_shared<CZIRKMessage>();
            }
        }
        benchmark::DoNotOptimize(bytes);
        if (count != RecordCount())
            state.SkipWithError("records missing");
        Report(state, load.Name(names[static_cast<int>(how)]), Seconds(start), gLogBytes);
    }
}

void BM_LogReadFreshMessages(benchmark::State& state) { LogRead(state, Messages::fresh); }
void BM_LogReadLoadedEmptyMessages(benchmark::State& state) { LogRead(state, Messages::loadedEmpty); }
void BM_LogReadOneMessage(benchmark::State& state) { LogRead(state, Messages::reused); }

// What `zirk-tool log info` does: every record's fixed fields, no data.
void BM_LogWalkRecords(benchmark::State& state)
{
    const LoadScope load(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        COmnitraceFile log;
        if (!log.Open(LogPath(), 0, 0, 1)) {
            state.SkipWithError("cannot open the log");
            return;
        }
        uint64_t count = 0;
        COmnitraceFile::RecordInfo info;
        while (log.GetNextRecordInfo(info))
            ++count;
        if (count != RecordCount())
            state.SkipWithError("records missing");
        Report(state, load.Name("walk"), Seconds(start), gLogBytes);
    }
}

void BM_ToolLogInfo(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        RunToNull(state, {ZIRK_PROGRAM_DIR "/zirk-tool", "log", "info", LogPath()});
        Report(state, "tool_info", Seconds(start), gLogBytes);
    }
}

void BM_CatReadToNull(benchmark::State& state)
{
    const LoadScope load(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        RunToNull(state, {"cat", LogPath()});
        Report(state, load.Name("cat_null"), Seconds(start), gLogBytes);
    }
}

void BM_CatRead(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        RunOrFail(state, {"cat", LogPath()});
        Report(state, "cat_read", Seconds(start), gLogBytes);
    }
}

void BM_DdRead(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        RunOrFail(state, {"dd", "if=" + LogPath(), "of=/dev/null", "bs=1M", "status=none"});
        Report(state, "dd_read", Seconds(start), gLogBytes);
    }
}

// Ours over theirs: below 1 is faster than the system tool.
void BM_Ratios(benchmark::State& state)
{
    for (auto _ : state) {
    }
    ReportRatio(state, "write_no_flush", "dd_write");
    ReportRatio(state, "write", "dd_write_fsync");
    ReportRatio(state, "read_fresh", "cat_null");
    ReportRatio(state, "read_loaded_empty", "cat_null");
    ReportRatio(state, "read_reused", "cat_null");
    ReportRatio(state, "walk", "cat_null");
    ReportRatio(state, "tool_info", "cat_null");
    ReportRatio(state, "read_fresh", "cat_read");
    ReportRatio(state, "read_fresh", "dd_read");
    RemoveDir();
}

} // namespace

BENCHMARK(BM_LogWrite)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdWrite)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdWriteFsync)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogReadFreshMessages)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogReadLoadedEmptyMessages)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogReadOneMessage)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogWalkRecords)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLogInfo)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatReadToNull)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatRead)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdRead)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);
BENCHMARK_MAIN();
