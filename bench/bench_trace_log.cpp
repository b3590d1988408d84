// Trace log throughput from 8 threads and the caller's latency per line.
#include "core/CLog.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<zirktest::TempDir> gDir;

void OpenLog()
{
    if (!gDir)
        gDir = std::make_unique<zirktest::TempDir>();
    CLog::GetInstance().Close();
    CLog::GetInstance().Init(*gDir / "bench.log");
}

void BM_TraceLogLines(benchmark::State& state)
{
    if (state.thread_index() == 0)
        OpenLog();
    std::vector<uint32_t> latencies;
    latencies.reserve(1 << 20);
    int i = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ZLOG_INFO("message %d from the device observer, length %d", ++i, 100);
        auto t1 = std::chrono::steady_clock::now();
        if (latencies.size() < latencies.capacity())
            latencies.push_back(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p99_ns"] = latencies[latencies.size() * 99 / 100];
        state.counters["p50_ns"] = latencies[latencies.size() / 2];
    }
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0)
        state.SetItemsProcessed(state.iterations());
}

// Time to get every queued line onto disk at close, so the rate above is a sustained one.
void BM_TraceLogDrain(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        OpenLog();
        for (int i = 0; i < 1000000; ++i)
            ZLOG_INFO("message %d from the device observer, length %d", i, 100);
        state.ResumeTiming();
        CLog::GetInstance().Close();
    }
    state.counters["lines_per_s"] = benchmark::Counter(1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_TraceLogLines)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TraceLogDrain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
