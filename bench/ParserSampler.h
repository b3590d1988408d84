#pragma once
// What the log viewer's live benchmarks watch of the parser job from outside.
#include "core/COmnitraceMessageParserJob.h"
#include "platform/CThreadName.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tdbench {

// Samples every millisecond, on a thread of its own from construction to Stop, how many
// messages wait for the parser job and how long its thread waited for a processor while
// runnable (the kernel adds a wait when the thread gets a processor again), keeping the most.
class ParserSampler {
public:
    // The parser job's thread as the kernel names it (15 characters).
    static constexpr const char* kThread = "OmnitraceMessag";

    explicit ParserSampler(const COmnitraceMessageParserJob& job) : m_thread([this, &job] { Run(job); }) {}
    ~ParserSampler() { Stop(); }
    ParserSampler(const ParserSampler&) = delete;
    ParserSampler& operator=(const ParserSampler&) = delete;

    void Stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Read after Stop.
    size_t MostWaiting() const { return m_mostWaiting; }
    double LongestRunQueueMs() const { return static_cast<double>(m_longestRunQueueNs) / 1e6; }

private:
    void Run(const COmnitraceMessageParserJob& job)
    {
        CThreadName::SetCurrent("parser-sampler");
        std::filesystem::path schedstat;
        uint64_t lastWait = 0;
        while (m_running.load()) {
            // The thread names itself once it runs.
            if (schedstat.empty() && !ParserTask().empty()) {
                schedstat = ParserTask() / "schedstat";
                lastWait = RunQueueNs(schedstat);
            }
            m_mostWaiting = std::max(m_mostWaiting, job.GetQueuedCount());
            if (!schedstat.empty()) {
                const uint64_t wait = RunQueueNs(schedstat);
                m_longestRunQueueNs = std::max(m_longestRunQueueNs, wait - std::min(wait, lastWait));
                lastWait = wait;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static std::filesystem::path ParserTask()
    {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == kThread)
                return task.path();
        }
        return {};
    }
    // The thread's total wait on a run queue (schedstat's second field).
    static uint64_t RunQueueNs(const std::filesystem::path& schedstat)
    {
        std::ifstream in(schedstat);
        uint64_t run = 0, wait = 0;
        in >> run >> wait;
        return wait;
    }

    std::atomic<bool> m_running{true};
    size_t m_mostWaiting = 0;
    uint64_t m_longestRunQueueNs = 0;
    std::thread m_thread; // last: it runs on the members above
};

} // namespace tdbench
