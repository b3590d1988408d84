// Trace log: lines per second from 8 threads, the caller's latency per line, and whether the
// writer kept up (every line in the file, none dropped).
#include "core/CLog.h"
#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<zirktest::TempDir> gDir;
std::mutex gLatencyMutex;
std::vector<uint32_t> gLatencies;

std::string LogPath() { return *gDir / "bench.log"; }

void OpenLog()
{
    // In memory by default, to measure the log and not the disk: at 1 million lines a second
    // the file grows by about 230 MB/s. ZIRK_BENCH_DIR names a folder on a real disk instead.
    if (!gDir) {
        const char* dir = std::getenv("ZIRK_BENCH_DIR");
        gDir = std::make_unique<zirktest::TempDir>(dir ? dir : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    }
    CLog::GetInstance().Close();
    CLog::GetInstance().Init(LogPath());
    gLatencies.clear();
}

// Closes the log and counts what reached the file.
void CloseAndReport(benchmark::State& state, uint64_t logged)
{
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(LogPath()));
    uint64_t written = 0, dropped = 0;
    for (size_t p = 0; (p = text.find(": message ", p)) != std::string::npos; ++p)
        ++written;
    const std::string note = " lines dropped";
    for (size_t p = 0; (p = text.find(note, p)) != std::string::npos; p += note.size()) {
        size_t start = text.rfind('\n', p) + 1;
        dropped += std::stoull(text.substr(start, p - start));
    }
    state.counters["written"] = static_cast<double>(written);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["logged"] = static_cast<double>(logged);
    std::sort(gLatencies.begin(), gLatencies.end());
    if (!gLatencies.empty()) {
        state.counters["p50_ns"] = gLatencies[gLatencies.size() / 2];
        state.counters["p99_ns"] = gLatencies[gLatencies.size() * 99 / 100];
        state.counters["p999_ns"] = gLatencies[gLatencies.size() * 999 / 1000];
    }
}

void LogOne(int i, std::vector<uint32_t>& latencies)
{
    auto t0 = Clock::now();
    ZLOG_INFO("message %d from the device observer, length %d", i, 100 + static_cast<int>(CThreadName::CurrentId() % 1000));
    auto t1 = Clock::now();
    latencies.push_back(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
}

void MergeLatencies(const std::vector<uint32_t>& mine)
{
    std::lock_guard lock(gLatencyMutex);
    gLatencies.insert(gLatencies.end(), mine.begin(), mine.end());
}

// As fast as 8 threads can: the ceiling of the caller side.
void BM_TraceLogFlatOut(benchmark::State& state)
{
    if (state.thread_index() == 0)
        OpenLog();
    std::vector<uint32_t> latencies;
    latencies.reserve(4 << 20);
    int i = 0;
    for (auto _ : state)
        LogOne(++i, latencies);
    MergeLatencies(latencies);
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        state.SetItemsProcessed(state.iterations());
    }
}

// 8 threads together at a steady 1 million lines per second for 3 seconds: the caller's
// latency at the target rate, and whether the writer keeps up with it.
void BM_TraceLogSustained1M(benchmark::State& state)
{
    constexpr int kThreads = 8;
    constexpr int kPerThreadPerMs = 1000000 / kThreads / 1000;
    constexpr int kMs = 3000;
    for (auto _ : state) {
        OpenLog();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([] {
                std::vector<uint32_t> latencies;
                latencies.reserve(kPerThreadPerMs * kMs);
                const auto start = Clock::now();
                int i = 0;
                for (int ms = 0; ms < kMs; ++ms) {
                    for (int k = 0; k < kPerThreadPerMs; ++k)
                        LogOne(++i, latencies);
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 1));
                }
                MergeLatencies(latencies);
            });
        for (auto& th : threads)
            th.join();
        state.PauseTiming();
        CloseAndReport(state, static_cast<uint64_t>(kThreads) * kPerThreadPerMs * kMs);
        state.ResumeTiming();
    }
}

void BM_TraceLogFlatOutCheck(benchmark::State& state)
{
    // Reports the counts of the flat-out run before it: every line written or counted as dropped.
    for (auto _ : state) {
    }
    CloseAndReport(state, 0);
}

} // namespace

BENCHMARK(BM_TraceLogFlatOut)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TraceLogFlatOutCheck)->Iterations(1);
BENCHMARK(BM_TraceLogSustained1M)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
