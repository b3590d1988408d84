// Index files: building the index of a 1 GiB log of 100-byte messages, against cat reading
// the same log in the same run (both with the log in the page cache), and offset lookups in
// an index of 10 million messages.
//
// ZIRK_BENCH_DIR names the folder (default /tmp); ZIRK_BENCH_LOG_MIB the log's size (default
// 1024). cat's output reaches this process through a pipe, as in the log file benchmark. The
// ratio build / cat (best of three runs each) comes last.
#include "LogBench.h"
#include "storage/CLogExtFile.h"

#include <filesystem>
#include <random>

namespace {

using namespace logbench;

constexpr uint64_t kIndexMessages = 10'000'000;
constexpr int kLookupsPerIteration = 100'000;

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
    RemoveDir();
}

} // namespace

BENCHMARK(BM_IndexBuild)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatLog)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOverCat)->Iterations(1);
BENCHMARK(BM_Lookup)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);
BENCHMARK_MAIN();
