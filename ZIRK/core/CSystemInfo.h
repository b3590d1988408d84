#pragma once
// What the machine is: processor, operating system, memory, and the process's own processor
// use. Free functions without state, except the process-wide reference point of
// GetProcessCpuUsage (taken at its first successful call, under a lock, never moved).
// The readers of /proc and /etc files take the file's path, so that tests can hand them
// fixtures; a file that is missing or lacks what is read gives an empty text or 0 and one
// WARNING line naming the file and the reason. Nothing here throws. Any thread.
#include <cstdint>
#include <optional>
#include <string>

constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
constexpr const char* kMemInfoPath = "/proc/meminfo";
constexpr const char* kOsReleasePath = "/etc/os-release";
constexpr const char* kProcessStatmPath = "/proc/self/statm";

// Physical memory in bytes and the share of it in use, in percent.
struct MemoryStatus {
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint32_t memoryLoad = 0;
};

// One reading of the clocks the processor use is made of, in 100-ns units: a monotonic wall
// clock and the process's kernel plus user time.
struct CpuTimes {
    uint64_t wall = 0;
    uint64_t process = 0;
};

// The reference point: the processor count and the first reading (process time per
// processor); all 0 until taken.
struct CpuUsageReference {
    uint32_t processors = 0;
    uint64_t wall = 0;
    uint64_t processPerCpu = 0;
};

// Online logical processors.
uint32_t GetProcessorCount();

// The process's processor use in percent, averaged since the first call; false on the first
// call, when the clocks cannot be read, and when no time has passed since the first call.
bool GetProcessCpuUsage(uint32_t& percent);
// The same arithmetic on a given reading (empty: the clocks could not be read) and reference.
bool GetProcessCpuUsage(uint32_t& percent, const std::optional<CpuTimes>& now, uint32_t processors,
                        CpuUsageReference& reference);
// The clocks now; empty when the process times cannot be read.
std::optional<CpuTimes> ReadCpuTimes();

// MemTotal and MemAvailable of the file; false (and zeros) when either is missing.
bool GetMemoryStatus(MemoryStatus& status, const std::string& meminfoPath = kMemInfoPath);

// The process's resident size in bytes (the second field of statm, in pages); false when
// the file cannot be read.
bool GetProcessWorkingSet(uint64_t& bytes, const std::string& statmPath = kProcessStatmPath);

// "model name" then "vendor_id" of the first processor, joined without a separator.
std::string GetProcessorName(const std::string& cpuinfoPath = kCpuInfoPath);
// "x64", "x86", "ARM" or empty, from the machine name (uname's by default).
std::string GetCpuArchitecture();
std::string GetCpuArchitecture(const std::string& machine);
// 64, 32 or -1, from the machine name.
int GetOsBitness();
int GetOsBitness(const std::string& machine);
// The kernel release; "0.0.0" when it cannot be read.
std::string GetOsVersionNumber();
// The distribution's PRETTY_NAME.
std::string GetOsName(const std::string& osReleasePath = kOsReleasePath);

// The report of the machine: three NOTICE lines in the trace log (processor, operating
// system, memory).
void GetSysInfo();
