// Trace log: lines per second from 8 threads, the caller's latency per line, and whether the
// writer kept up (every line in the file, none dropped). The steady 1M lines a second is timed
// twice: in a fresh process (the log's first lines; aim: none dropped, caller p99 under 5 µs)
// and after the flat-out run has warmed this one.
#include "core/CLog.h"
#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include "FreshProcess.h"
#include "ScratchDir.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<ScratchDir> gDir; // goes however the program ends
std::mutex gLatencyMutex;
std::vector<uint32_t> gLatencies;

std::string LogPath() { return *gDir / "bench.log"; }

void OpenLog()
{
    // In memory by default, to measure the log and not the disk: at 1 million lines a second
    // the file grows by about 230 MB/s. ZIRK_BENCH_DIR names a folder on a real disk instead.
    if (!gDir) {
        const char* dir = std::getenv("ZIRK_BENCH_DIR");
        gDir = std::make_unique<ScratchDir>(dir ? dir : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    }
    CLog::GetInstance().Close();
    CLog::GetInstance().Init(LogPath());
    gLatencies.clear();
}

// What one run logged, what reached the file, and the caller's latency.
struct Outcome {
    double seconds = 0; // of the logging, without counting the file
    double logged = 0, written = 0, dropped = 0, p50 = 0, p99 = 0, p999 = 0;
};

// Closes the log and counts what reached the file.
Outcome CloseAndCount(uint64_t logged)
{
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(LogPath()));
    Outcome o;
    o.logged = static_cast<double>(logged);
    for (size_t p = 0; (p = text.find(": message ", p)) != std::string::npos; ++p)
        ++o.written;
    const std::string note = " lines dropped";
    for (size_t p = 0; (p = text.find(note, p)) != std::string::npos; p += note.size()) {
        size_t start = text.rfind('\n', p) + 1;
        o.dropped += static_cast<double>(std::stoull(text.substr(start, p - start)));
    }
    std::sort(gLatencies.begin(), gLatencies.end());
    if (!gLatencies.empty()) {
        o.p50 = gLatencies[gLatencies.size() / 2];
        o.p99 = gLatencies[gLatencies.size() * 99 / 100];
        o.p999 = gLatencies[gLatencies.size() * 999 / 1000];
    }
    return o;
}

void Report(benchmark::State& state, const Outcome& o)
{
    state.counters["written"] = o.written;
    state.counters["dropped"] = o.dropped;
    state.counters["logged"] = o.logged;
    state.counters["dropped_pct"] = o.logged > 0 ? 100.0 * o.dropped / o.logged : 0.0;
    if (o.p50 > 0) {
        state.counters["p50_ns"] = o.p50;
        state.counters["p99_ns"] = o.p99;
        state.counters["p999_ns"] = o.p999;
    }
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["machine_load"] = load[0];
}

void CloseAndReport(benchmark::State& state, uint64_t logged)
{
    Report(state, CloseAndCount(logged));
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
Outcome SustainedRun()
{
    constexpr int kThreads = 8;
    constexpr int kPerThreadPerMs = 1000000 / kThreads / 1000;
    constexpr int kMs = 3000;
    OpenLog();
    const auto began = Clock::now();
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
    const std::chrono::duration<double> took = Clock::now() - began;
    Outcome o = CloseAndCount(static_cast<uint64_t>(kThreads) * kPerThreadPerMs * kMs);
    o.seconds = took.count();
    return o;
}

// After the flat-out run: the log's buffers and the allocator are warm.
void BM_TraceLogSustained1M(benchmark::State& state)
{
    for (auto _ : state) {
        const Outcome o = SustainedRun();
        state.SetIterationTime(o.seconds);
        Report(state, o);
    }
}

// The child's part: one sustained run as the first lines of a fresh process, its outcome on stdout.
int SustainedOnce()
{
    const Outcome o = SustainedRun();
    std::printf("%.6f %.0f %.0f %.0f %.0f %.0f %.0f\n", o.seconds, o.logged, o.written, o.dropped, o.p50, o.p99, o.p999);
    return 0;
}

// Runs this program with --sustained-once; false when it could not be run.
bool SustainedInChild(Outcome& o)
{
    std::string text;
    if (!benchchild::RunSelf({"--sustained-once"}, text))
        return false;
    return std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &o.seconds, &o.logged, &o.written, &o.dropped, &o.p50, &o.p99,
                       &o.p999) == 7;
}

// The same run from a cold start: nothing of the log's memory or the allocator's is warm yet.
void BM_TraceLogSustained1MFreshProcess(benchmark::State& state)
{
    for (auto _ : state) {
        Outcome o;
        if (!SustainedInChild(o)) {
            state.SkipWithError("the run in a fresh process failed");
            break;
        }
        state.SetIterationTime(o.seconds);
        Report(state, o);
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

BENCHMARK(BM_TraceLogSustained1MFreshProcess)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TraceLogFlatOut)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TraceLogFlatOutCheck)->Iterations(1);
BENCHMARK(BM_TraceLogSustained1M)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--sustained-once") == 0)
        return SustainedOnce();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
