#pragma once
// The quiet and the loaded figure of a benchmark in one run: a benchmark with an argument
// "loaded" starts the load generator (one busy thread per core) for each timed run when it is
// 1, and is repeated kRuns times with min and max beside the mean and median of every counter.
#include "LoadGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace loadedruns {

constexpr int kRuns = 3;

// Repetitions with min and max (Apply it to the benchmark).
inline void Repeated(benchmark::internal::Benchmark* bench)
{
    bench->Repetitions(kRuns)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Busy threads for as long as it lives when loaded; the counter loaded_threads says how many.
class Load {
public:
    Load(benchmark::State& state, bool loaded)
    {
        if (loaded)
            m_load.Start();
        state.counters["loaded_threads"] = m_load.Threads();
    }
    void Stop() { m_load.Stop(); }

private:
    benchload::LoadGenerator m_load;
};

// One timed run each, quiet ("loaded" 0) and loaded (1), repeated (Apply it to the benchmark).
inline void QuietAndLoaded(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"loaded"})->Arg(0)->Arg(1)->Iterations(1);
    Repeated(bench);
}

} // namespace loadedruns
