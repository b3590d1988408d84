#pragma once
// The processor time of the process, and of each of its threads by name (the kernel keeps 15 characters
// of a name), in ns, as the scheduler counts it. Any thread.
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace benchcpu {

inline std::map<std::string, uint64_t> ThreadCpu()
{
    std::map<std::string, uint64_t> cpu;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm"), sched(task.path() / "schedstat");
        std::string name;
        uint64_t ns = 0;
        std::getline(comm, name);
        sched >> ns;
        cpu[name] += ns;
    }
    return cpu;
}

// The process's user and system seconds so far, every thread's (ended ones too).
inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace benchcpu
