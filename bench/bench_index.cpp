// Index files: building the index of a 1 GiB log of 100-byte messages, against cat reading
// the same log in the same run (both with the log in the page cache), and offset lookups in
// an index of 10 million messages.
//
// ZIRK_BENCH_DIR names the folder (default /tmp); ZIRK_BENCH_LOG_MIB the log's size (default
// 1024). cat's output reaches this process through a pipe, as in the log file benchmark. The
// ratio build / cat (best of three runs each) comes last.
#include "platform/CProcessRunner.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/CZIRKMessage.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDataBytes = 100;
constexpr int kRuns = 3;
constexpr uint64_t kRecordBytes = CZIRKMessage::kRecordSize + kDataBytes;
constexpr uint64_t kIndexMessages = 10'000'000;
constexpr int kLookupsPerIteration = 100'000;

std::unique_ptr<zirktest::TempDir> gDir;
std::map<std::string, double> gBest;

const zirktest::TempDir& Dir()
{
    if (!gDir) {
        const char* dir = std::getenv("ZIRK_BENCH_DIR");
        gDir = std::make_unique<zirktest::TempDir>(dir && *dir ? dir : "/tmp");
    }
    return *gDir;
}

uint64_t RecordCount()
{
    const char* mib = std::getenv("ZIRK_BENCH_LOG_MIB");
    const uint64_t bytes = (mib && *mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
    return bytes / kRecordBytes;
}

std::string LogPath() { return Dir() / "bench.otr"; }

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(benchmark::State& state, const std::string& name, double seconds, uint64_t bytes)
{
    state.SetIterationTime(seconds);
    auto& best = gBest.try_emplace(name, std::numeric_limits<double>::max()).first->second;
    best = std::min(best, seconds);
    state.counters["MiB_per_s"] = static_cast<double>(bytes) / (1 << 20) / seconds;
}

bool Cat(benchmark::State& state)
{
    ProcessRequest request;
    request.argv = {"cat", LogPath()};
    request.timeout = std::chrono::minutes(10);
    request.maxOutputBytes = 4096; // the rest is read and dropped
    const ProcessResult r = CProcessRunner::Run(request);
    if (!r.Succeeded())
        state.SkipWithError(("cat failed: " + r.error + r.err).c_str());
    return r.Succeeded();
}

// The log is written once; a first cat puts it in the page cache.
bool MakeLog(benchmark::State& state)
{
    static bool made = false;
    if (made)
        return true;
    std::string data(kDataBytes, 'x');
    CZIRKMessage message(1, 1, 0, reinterpret_cast<unsigned char*>(data.data()), kDataBytes, 0, 1, 0);
    COmnitraceFile log;
    if (!log.Open(LogPath(), 1, 1, 0)) {
        state.SkipWithError("cannot create the log");
        return false;
    }
    for (uint64_t i = 0; i < RecordCount(); ++i) {
        message.SetMessageNumber(i);
        if (!log.WriteMessage(message)) {
            state.SkipWithError("write failed");
            return false;
        }
    }
    log.Close();
    made = Cat(state);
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
    state.counters["build/cat"] = gBest["build"] / gBest["cat"];
    std::filesystem::remove(LogPath());
    std::string index = LogPath();
    index.replace(index.size() - 3, 3, "lif");
    std::filesystem::remove(index);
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

void BM_Cleanup(benchmark::State& state)
{
    for (auto _ : state) {
    }
    gDir.reset();
}

} // namespace

BENCHMARK(BM_IndexBuild)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatLog)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOverCat)->Iterations(1);
BENCHMARK(BM_Lookup)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);
BENCHMARK_MAIN();
