// Index files: building the index of a 1 GiB log of 100-byte messages, against cat reading
// the same log in the same run (both with the log in the page cache); `zirk-tool index build`
// of it, from no index, against cat of the log plus `dd conv=fsync` of as many bytes as the
// index into a new file, quiet and loaded (one spinning thread per core); offset lookups in an
// index of 10 million messages; and the log viewer's page read (100 elements found by
// GetOffset, then their records) in a log of 10 million records while another thread scans
// the whole index and log (a search), against the same page read with no scan in the same run
// (aim: at most 2 times).
//
// ZIRK_BENCH_DIR names the folder (default /tmp); ZIRK_BENCH_LOG_MIB the size of the log that
// is built (default 1024). cat's output reaches this process through a pipe, as in the log
// file benchmark. Each ratio (best of three runs each) comes after its pair, with the
// machine's load average: the machine may be shared with other work.
#include "LogBench.h"
#include "platform/CThreadName.h"
#include "storage/CLogExtFile.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace logbench;

constexpr uint64_t kIndexMessages = 10'000'000;
constexpr int kLookupsPerIteration = 100'000;
constexpr uint64_t kPageLogRecords = 10'000'000;
constexpr uint64_t kPageRows = 100;
constexpr int kPagesPerRun = 2000;

void ReportLoad(benchmark::State& state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_avg_1min"] = load[0];
}

bool Cat(benchmark::State& state)
{
    return RunOrFail(state, {"cat", LogPath()});
}

// The log is written once; a first cat puts it in the page cache.
bool MakeLog(benchmark::State& state)
{
    static bool made = false;
    if (!made)
        made = WriteLog(state) && Cat(state);
    return made;
}

void BM_IndexBuild(benchmark::State& state)
{
    if (!MakeLog(state))
        return;
    const uint64_t bytes = std::filesystem::file_size(LogPath());
    for (auto _ : state) {
        const auto start = Clock::now();
        CLogExtFile index("bench");
        if (!index.CreateFromLog(LogPath(), [](int) {})) {
            state.SkipWithError(index.GetError().c_str());
            return;
        }
        Report(state, "build", Seconds(start), bytes);
    }
    state.counters["records"] = static_cast<double>(RecordCount());
}

void BM_CatLog(benchmark::State& state)
{
    if (!MakeLog(state))
        return;
    const uint64_t bytes = std::filesystem::file_size(LogPath());
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!Cat(state))
            return;
        Report(state, "cat", Seconds(start), bytes);
    }
}

void BM_BuildOverCat(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.counters["build/cat"] = Best()["build"] / Best()["cat"];
}

std::string IndexPath()
{
    std::string index = LogPath();
    index.replace(index.size() - 3, 3, "lif");
    return index;
}

// Each run, ours and the anchor's, writes a new file after a sync: what an earlier run left
// dirty or in place is not part of it.
void FreshStart(benchmark::State& state, const std::string& path)
{
    std::filesystem::remove(path);
    RunOrFail(state, {"sync"});
}

uint64_t gIndexBytes = 0; // the size of the index the tool built

void BM_ToolIndexBuild(benchmark::State& state)
{
    if (!MakeLog(state))
        return;
    const uint64_t bytes = std::filesystem::file_size(LogPath());
    const LoadScope load(state);
    for (auto _ : state) {
        FreshStart(state, IndexPath());
        const auto start = Clock::now();
        if (!RunToNull(state, {ZIRK_PROGRAM_DIR "/zirk-tool", "index", "build", LogPath()}))
            return;
        Report(state, load.Name("tool_build"), Seconds(start), bytes);
    }
    gIndexBytes = std::filesystem::file_size(IndexPath());
}

// cat of the log into /dev/null, then dd of an index's bytes into a new file with conv=fsync; the sync
// before dd is not timed.
void BM_CatThenDdFsync(benchmark::State& state)
{
    if (!MakeLog(state) || gIndexBytes == 0)
        return;
    const std::string out = Dir() / "dd.lif";
    const LoadScope load(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!RunToNull(state, {"cat", LogPath()}))
            return;
        const double cat = Seconds(start);
        FreshStart(state, out);
        const auto ddStart = Clock::now();
        if (!RunOrFail(state, {"dd", "if=/dev/zero", "of=" + out, "bs=1M", "count=" + std::to_string(gIndexBytes),
                               "iflag=count_bytes", "conv=fsync", "status=none"}))
            return;
        Report(state, load.Name("cat+dd_fsync"), cat + Seconds(ddStart), std::filesystem::file_size(LogPath()));
    }
    std::filesystem::remove(out);
}

void BM_ToolBuildOverAnchor(benchmark::State& state)
{
    for (auto _ : state) {
    }
    ReportRatio(state, "tool_build", "cat+dd_fsync");
    std::filesystem::remove(IndexPath());
    std::filesystem::remove(LogPath());
}

// An index of 10 million messages, numbered without gaps (step 1) or with a gap after every
// one (step 2, so that the estimate misses).
std::string MakeIndex(uint64_t step)
{
    const std::string path = Dir() / ("lookup" + std::to_string(step) + ".lif");
    if (std::filesystem::exists(path))
        return path;
    CLogExtFile index("bench");
    if (!index.Open(path, 1, 1))
        return {};
    std::vector<CLogExtFile::ExtElement> block;
    block.reserve(CLogExtFile::kBuildBlock);
    for (uint64_t i = 0; i < kIndexMessages; ++i) {
        block.push_back({i * step, static_cast<uint32_t>(4 + i * kRecordBytes), static_cast<uint32_t>(kRecordBytes)});
        if (block.size() == block.capacity() || i + 1 == kIndexMessages) {
            index.WriteElements(block.data(), block.size());
            block.clear();
        }
    }
    index.Close();
    return path;
}

void BM_Lookup(benchmark::State& state)
{
    const uint64_t step = static_cast<uint64_t>(state.range(0));
    const std::string path = MakeIndex(step);
    CLogExtFile index("bench");
    if (path.empty() || !index.Open(path, 0, 0)) {
        state.SkipWithError("cannot open the index");
        return;
    }
    std::mt19937_64 random(42);
    std::uniform_int_distribution<uint64_t> pick(0, kIndexMessages - 1);
    std::vector<uint64_t> numbers(kLookupsPerIteration);
    for (uint64_t& n : numbers)
        n = pick(random) * step;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t n : numbers) {
            const uint64_t offset = index.GetOffset(n);
            if (offset == CLogExtFile::kNotFound) {
                state.SkipWithError("a number was not found");
                return;
            }
            sum += offset;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLookupsPerIteration, benchmark::Counter::kIsRate);
}

std::string PageLogPath()
{
    return Dir() / "pages.otr";
}

// The 10-million-record log and its index, made once; a first scan puts them in the page cache.
bool MakePageLog(benchmark::State& state)
{
    static bool made = false;
    if (made)
        return true;
    CLogExtFile index("bench");
    if (!WriteLog(state, PageLogPath(), kPageLogRecords))
        return false;
    if (!index.CreateFromLog(PageLogPath())) {
        state.SkipWithError(index.GetError().c_str());
        return false;
    }
    made = RunOrFail(state, {"cat", PageLogPath(), index.GetIndexPath()});
    return made;
}

// One page of the viewer: the rows from first on, each looked up, then read from the log.
bool ReadPage(CLogExtFile& index, COmnitraceFile& log, uint64_t first)
{
    std::vector<uint64_t> offsets(kPageRows);
    for (uint64_t row = 0; row < kPageRows; ++row)
        if ((offsets[row] = index.GetOffset(first + row)) == CLogExtFile::kNotFound)
            return false;
    for (uint64_t row = 0; row < kPageRows; ++row) {
        if (log.GetPosition() != offsets[row])
            log.Seek(static_cast<int64_t>(offsets[row]), CFile::begin);
        auto message = std::make_shared<CZIRKMessage>();
        if (!log.GetNextMessage(message) || message->GetMessageNumber() != first + row)
            return false;
    }
    return true;
}

// A search: reads every element of the index and the record it names, over and over, on its
// own thread, until stopped. Owned by the benchmark that starts it; joined on destruction.
class Scan {
public:
    Scan() : m_thread([this] { Run(); }) {}
    ~Scan()
    {
        m_stop = true;
        m_thread.join();
    }
    uint64_t Rows() const { return m_rows; }
    bool Failed() const { return m_failed; }

private:
    void Run()
    {
        CThreadName::SetCurrent("bench-scan");
        CLogExtFile index("scan");
        COmnitraceFile log;
        if (!index.Open(PageLogPath(), 0, 0) || !log.Open(PageLogPath(), 0, 0, 1)) {
            m_failed = true;
            return;
        }
        const uint64_t end = CLogExtFile::kHeaderSize + uint64_t{index.GetElementCnt()} * CLogExtFile::kElementSize;
        auto message = std::make_shared<CZIRKMessage>();
        while (!m_stop) {
            log.Seek(int64_t{COmnitraceFile::kFirstRecord}, CFile::begin);
            for (uint64_t at = CLogExtFile::kHeaderSize; at < end && !m_stop; at += CLogExtFile::kElementSize) {
                CLogExtFile::ExtElement element;
                message = std::make_shared<CZIRKMessage>();
                if (!index.ReadElement(at, element) || log.GetPosition() != element.offset ||
                    !log.GetNextMessage(message)) {
                    m_failed = true;
                    return;
                }
                ++m_rows;
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<uint64_t> m_rows{0};
    std::thread m_thread;
};

// Pages at random places, the same ones in every run; with scan set while a search runs.
void BM_PageRead(benchmark::State& state)
{
    const bool scanning = state.range(0) != 0;
    if (!MakePageLog(state))
        return;
    CLogExtFile index("page");
    COmnitraceFile log;
    if (!index.Open(PageLogPath(), 0, 0) || !log.Open(PageLogPath(), 0, 0, 1)) {
        state.SkipWithError("cannot open the log or its index");
        return;
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<uint64_t> pick(0, kPageLogRecords - kPageRows);
    std::vector<uint64_t> pages(kPagesPerRun);
    for (uint64_t& first : pages)
        first = pick(random);
    std::unique_ptr<Scan> scan = scanning ? std::make_unique<Scan>() : nullptr;
    const char* name = scanning ? "page beside a scan" : "page alone";
    for (auto _ : state) {
        const auto start = Clock::now();
        for (uint64_t first : pages) {
            if (!ReadPage(index, log, first)) {
                state.SkipWithError("a page could not be read");
                return;
            }
        }
        const double perPage = Seconds(start) / kPagesPerRun;
        state.SetIterationTime(perPage);
        KeepBest(name, perPage);
    }
    if (scan && (scan->Failed() || scan->Rows() == 0))
        state.SkipWithError("the scan did not run");
    if (scan)
        state.counters["scan_rows"] = static_cast<double>(scan->Rows());
    ReportLoad(state);
}

void BM_PageBesideScanOverAlone(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.counters["page_alone_us"] = Best()["page alone"] * 1e6;
    state.counters["page_beside_scan_us"] = Best()["page beside a scan"] * 1e6;
    state.counters["beside_scan/alone"] = Best()["page beside a scan"] / Best()["page alone"];
    ReportLoad(state);
}

void BM_Cleanup(benchmark::State& state)
{
    for (auto _ : state) {
    }
    RemoveDir();
}

} // namespace

BENCHMARK(BM_IndexBuild)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatLog)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOverCat)->Iterations(1);
BENCHMARK(BM_ToolIndexBuild)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatThenDdFsync)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolBuildOverAnchor)->Iterations(1);
BENCHMARK(BM_Lookup)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRead)
    ->ArgName("scan")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageBesideScanOverAlone)->Iterations(1);
BENCHMARK(BM_Cleanup)->Iterations(1);
BENCHMARK_MAIN();
