#pragma once
// The processor time of each of the process's threads by name (the kernel keeps 15 characters
// of a name), in ns, as the scheduler counts it. Any thread.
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

} // namespace benchcpu
