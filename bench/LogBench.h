#pragma once
// What the log-file benchmarks share: a folder (ZIRK_BENCH_DIR, default /tmp) that goes however
// the program ends, a log of 100-byte messages of ZIRK_BENCH_LOG_MIB MiB (default 1024), manual
// timing that keeps every run of each name for the ratios, the machine loaded on demand, and
// outside tools run to compare with.
#include "LoadGenerator.h"
#include "ScratchDir.h"
#include "platform/CProcessRunner.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace logbench {

using Clock = std::chrono::steady_clock;

constexpr int kDataBytes = 100;
constexpr int kRuns = 3; // the ratios take the best of them
constexpr uint64_t kRecordBytes = CZIRKMessage::kRecordSize + kDataBytes;

inline std::unique_ptr<ScratchDir>& DirHolder()
{
    static std::unique_ptr<ScratchDir> dir;
    return dir;
}

// Removed however the program ends, a crash included (ScratchDir.h).
inline const ScratchDir& Dir()
{
    auto& dir = DirHolder();
    if (!dir) {
        const char* base = std::getenv("ZIRK_BENCH_DIR");
        dir = std::make_unique<ScratchDir>(base && *base ? base : "/tmp");
    }
    return *dir;
}

// Removes the folder and what is in it; the last benchmark calls it.
inline void RemoveDir()
{
    DirHolder().reset();
}

inline uint64_t RecordCount()
{
    const char* mib = std::getenv("ZIRK_BENCH_LOG_MIB");
    const uint64_t bytes = (mib && *mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
    return bytes / kRecordBytes;
}

inline std::string LogPath()
{
    return Dir() / "bench.otr";
}

inline double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Seconds, the best of the repetitions, by name.
inline std::map<std::string, double>& Best()
{
    static std::map<std::string, double> best;
    return best;
}

inline void KeepBest(const std::string& name, double seconds)
{
    auto& best = Best().try_emplace(name, std::numeric_limits<double>::max()).first->second;
    best = std::min(best, seconds);
}

// Seconds of every run, in order, by name.
inline std::map<std::string, std::vector<double>>& Runs()
{
    static std::map<std::string, std::vector<double>> runs;
    return runs;
}

inline void Report(benchmark::State& state, const std::string& name, double seconds, uint64_t bytes)
{
    state.SetIterationTime(seconds);
    KeepBest(name, seconds);
    Runs()[name].push_back(seconds);
    state.counters["MiB_per_s"] = static_cast<double>(bytes) / (1 << 20) / seconds;
}

// For a benchmark registered with ->ArgName("loaded")->Arg(0)->Arg(1): with 1, one spinning
// thread per core (LoadGenerator.h) while it runs, and its names get " loaded".
class LoadScope {
public:
    explicit LoadScope(const benchmark::State& state) : m_loaded(state.range(0) != 0)
    {
        if (m_loaded)
            m_load.Start();
    }
    std::string Name(const std::string& base) const { return m_loaded ? base + " loaded" : base; }

private:
    bool m_loaded;
    benchload::LoadGenerator m_load;
};

// ours / theirs of each run with the run of the same place, quiet and loaded: min, median and
// max as counters and on stderr with the load average, and the best over the best.
inline void ReportRatio(benchmark::State& state, const std::string& ours, const std::string& theirs)
{
    for (const char* suffix : {"", " loaded"}) {
        const auto& a = Runs()[ours + suffix];
        const auto& b = Runs()[theirs + suffix];
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            ratios.push_back(a[i] / b[i]);
        if (ratios.empty())
            continue;
        std::sort(ratios.begin(), ratios.end());
        const std::string name = ours + "/" + theirs + suffix;
        state.counters[name] = Best()[ours + suffix] / Best()[theirs + suffix];
        auto seconds = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return std::to_string(v.front()) + " / " + std::to_string(v[v.size() / 2]) + " / " + std::to_string(v.back());
        };
        std::fprintf(stderr, "%-40s %.3f / %.3f / %.3f  (%s s: %s; %s s: %s)  load %s\n", name.c_str(),
                     ratios.front(), ratios[ratios.size() / 2], ratios.back(), ours.c_str(), seconds(a).c_str(),
                     theirs.c_str(), seconds(b).c_str(), benchload::LoadGenerator::LoadAverage().c_str());
    }
}

inline bool RunOrFail(benchmark::State& state, const std::vector<std::string>& argv)
{
    ProcessRequest request;
    request.argv = argv;
    request.timeout = std::chrono::minutes(10);
    request.maxOutputBytes = 4096; // the rest is read and dropped
    const ProcessResult r = CProcessRunner::Run(request);
    if (!r.Succeeded())
        state.SkipWithError((argv[0] + " failed: " + r.error + r.err).c_str());
    return r.Succeeded();
}

// Runs a program with its output thrown away (as `program args > /dev/null` would) and waits
// for it; what reaches a pipe instead would time the pipe, not the program.
inline bool RunToNull(benchmark::State& state, const std::vector<std::string>& argv)
{
    const std::string program =
        argv[0].find('/') != std::string::npos ? argv[0] : CProcessRunner::FindOnPath(argv[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError((argv[0] + " failed").c_str());
        return false;
    }
    return true;
}

// Writes a log of records messages numbered from 0; false (and the benchmark skipped) on
// failure. beforeClose, when given, gets the seconds from start until everything but the
// log's last buffer was handed to the system.
inline bool WriteLog(benchmark::State& state, const std::string& path, uint64_t records,
                     Clock::time_point start = Clock::now(), double* beforeClose = nullptr)
{
    std::string data(kDataBytes, 'x');
    CZIRKMessage message(1, 1, 0, reinterpret_cast<unsigned char*>(data.data()), kDataBytes, 0, 1, 0);
    COmnitraceFile log;
    if (!log.Open(path, 1, 1, 0)) {
        state.SkipWithError("cannot create the log");
        return false;
    }
    for (uint64_t i = 0; i < records; ++i) {
        message.SetMessageNumber(i);
        if (!log.WriteMessage(message)) {
            state.SkipWithError("write failed");
            return false;
        }
    }
    if (beforeClose)
        *beforeClose = Seconds(start);
    log.Close();
    return true;
}

// The log of RecordCount() messages at LogPath().
inline bool WriteLog(benchmark::State& state, Clock::time_point start = Clock::now(), double* beforeClose = nullptr)
{
    return WriteLog(state, LogPath(), RecordCount(), start, beforeClose);
}

} // namespace logbench
