/*
 * Reads facts about the machine and the process from system calls and small text files. The file
 * readers share one line splitter and keep only the keys they need, while the processor use
 * compares a fresh clock reading with a stored reference point. The pure overloads take their
 * input as arguments, and the short ones fetch the live values and pass them on.
 */
#include "CSystemInfo.h"
#include "TextConversion.h"

#include "core/CLog.h"

#include <cinttypes>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char* kBlanks = " \t\r\n";

std::string TrimRight(std::string text)
{
    // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(kBlanks) + 1);
    return text;
}

// "key<sep>value" split at the first separator, both sides trimmed; false without one.
bool SplitLine(const std::string& line, char separator, std::string& key, std::string& value)
{
    const size_t at = line.find(separator);
    if (at == std::string::npos)
        return false;
    key = TrimBlanks(line.substr(0, at));
    value = TrimBlanks(line.substr(at + 1));
    return true;
}

std::string Machine()
{
    utsname name{};
    return uname(&name) == 0 ? name.machine : "";
}

uint64_t ToHundredNs(const timespec& t)
{
    // Both overloads give 100-ns units, so wall and process time can be divided by each other: 1.5
    // s becomes 15,000,000.
    return static_cast<uint64_t>(t.tv_sec) * 10'000'000u + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

uint64_t ToHundredNs(const timeval& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 10'000'000u + static_cast<uint64_t>(t.tv_usec) * 10u;
}

// A value of os-release: quotes removed and the shell escapes \" \\ \$ \` undone.
std::string Unquote(const std::string& value)
{
    // A value without a matching pair of quotes is returned unchanged, including a lone quote
    // character.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the escaped character inside the closing quote. A backslash before any
        // other character is copied as it stands.
        if (value[i] == '\\' && i + 2 < value.size() && std::strchr("\"\\$`", value[i + 1]))
            ++i;
        out += value[i];
    }
    return out;
}

} // namespace

uint32_t GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure. The result is at least 1, so it can serve as a divisor.
    return count > 0 ? static_cast<uint32_t>(count) : 1u;
}

std::optional<CpuTimes> ReadCpuTimes()
{
    timespec wall{};
    rusage usage{};
    if (clock_gettime(CLOCK_MONOTONIC, &wall) != 0 || getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    return CpuTimes{ToHundredNs(wall), ToHundredNs(usage.ru_utime) + ToHundredNs(usage.ru_stime)};
}

bool GetProcessCpuUsage(uint32_t& percent, const std::optional<CpuTimes>& now, uint32_t processors,
                        CpuUsageReference& reference)
{
    // The count is fixed on the first call, even one without a reading, so later averages are
    // divided by the same number.
    if (reference.processors == 0)
        reference.processors = processors > 0 ? processors : 1u;
    if (!now)
        return false;
    const uint64_t processPerCpu = now->process / reference.processors;
    // The first usable reading only sets the reference. While the process time per processor is
    // still 0, the reference counts as not taken and the next call sets it again.
    if (reference.wall == 0 || reference.processPerCpu == 0) {
        reference.wall = now->wall;
        reference.processPerCpu = processPerCpu;
        return false;
    }
    // Guards the division below and the unsigned subtraction.
    if (now->wall <= reference.wall)
        return false;
    const int64_t elapsed = static_cast<int64_t>(now->wall - reference.wall);
    const int64_t used = static_cast<int64_t>(processPerCpu) - static_cast<int64_t>(reference.processPerCpu);
    // Adding half the divisor rounds to the nearest percent. With 40,000,000 units elapsed and
    // 10,000,000 used per processor, (1,000,000,000 + 20,000,000) / 40,000,000 gives 25.
    percent = static_cast<uint32_t>((used * 100 + elapsed / 2) / elapsed);
    return true;
}

bool GetProcessCpuUsage(uint32_t& percent)
{
    static std::mutex mutex;
    static CpuUsageReference reference;
    // The clocks are read under the lock too, so no thread brings a reading older than the
    // reference another thread has just set.
    std::lock_guard lock(mutex);
    return GetProcessCpuUsage(percent, ReadCpuTimes(), reference.processors ? 0 : GetProcessorCount(), reference);
}

bool GetMemoryStatus(MemoryStatus& status, const std::string& meminfoPath)
{
    status = {};
    std::ifstream in(meminfoPath);
    if (!in) {
        ZLOG_WARNING("cannot read %s: %s", meminfoPath.c_str(), std::strerror(errno));
        return false;
    }
    std::optional<uint64_t> totalKb, availKb;
    std::string line, key, value;
    while (std::getline(in, line)) {
        if (!SplitLine(line, ':', key, value))
            continue;
        uint64_t kb = 0;
        // Only the leading number is taken, so a unit after it does no harm.
        if (std::sscanf(value.c_str(), "%" SCNu64, &kb) != 1)
            continue;
        if (key == "MemTotal")
            totalKb = kb;
        else if (key == "MemAvailable")
            availKb = kb;
    }
    // Rules out a division by zero and an unsigned underflow in the load below.
    if (!totalKb || !availKb || *totalKb == 0 || *availKb > *totalKb) {
        ZLOG_WARNING("%s: no usable MemTotal and MemAvailable", meminfoPath.c_str());
        return false;
    }
    status.totalPhys = *totalKb * 1024;
    status.availPhys = *availKb * 1024;
    // Rounds down: 8000 kB in total with 2000 kB available gives 6000 * 100 / 8000 = 75.
    status.memoryLoad = static_cast<uint32_t>((*totalKb - *availKb) * 100 / *totalKb);
    return true;
}

bool GetProcessWorkingSet(uint64_t& bytes, const std::string& statmPath)
{
    std::ifstream in(statmPath);
    uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) {
        ZLOG_WARNING("cannot read the resident size from %s", statmPath.c_str());
        return false;
    }
    // statm counts pages: 2560 pages of 4096 bytes are 10,485,760 bytes.
    bytes = resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return true;
}

std::string GetProcessorName(const std::string& cpuinfoPath)
{
    std::ifstream in(cpuinfoPath);
    if (!in) {
        ZLOG_WARNING("cannot read %s: %s", cpuinfoPath.c_str(), std::strerror(errno));
        return {};
    }
    std::string model, vendor, line, key, value;
    bool inFirst = false;
    while (std::getline(in, line)) {
        // Blank lines ahead of the first block are skipped; the first one after it ends the
        // reading.
        if (TrimBlanks(line).empty()) {
            if (inFirst)
                break; // the first processor's block ends here
            continue;
        }
        inFirst = true;
        if (!SplitLine(line, ':', key, value))
            continue;
        if (key == "model name" && model.empty())
            model = value;
        else if (key == "vendor_id" && vendor.empty())
            vendor = value;
    }
    const std::string name = TrimRight(TrimBlanks(model) + vendor);
    if (name.empty())
        ZLOG_WARNING("%s: the first processor has no model name and no vendor_id", cpuinfoPath.c_str());
    return name;
}

std::string GetCpuArchitecture(const std::string& machine)
{
    if (machine == "x86_64")
        return "x64";
    // Matches i386 to i686: four characters, an i, and 86 at the end.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return "x86";
    if (machine.rfind("arm", 0) == 0 || machine == "aarch64")
        return "ARM";
    return {};
}

std::string GetCpuArchitecture()
{
    return GetCpuArchitecture(Machine());
}

int GetOsBitness(const std::string& machine)
{
    // The suffix is tested before the arm prefix, so arm64 counts as 64 while armv7l falls through
    // to 32.
    if (machine.size() >= 2 && machine.compare(machine.size() - 2, 2, "64") == 0)
        return 64;
    if (GetCpuArchitecture(machine) == "x86" || machine.rfind("arm", 0) == 0)
        return 32;
    return -1;
}

int GetOsBitness()
{
    return GetOsBitness(Machine());
}

std::string GetOsVersionNumber()
{
    utsname name{};
    if (uname(&name) != 0 || !*name.release) {
        ZLOG_WARNING("uname gives no kernel release: %s", std::strerror(errno));
        return "0.0.0";
    }
    return name.release;
}

std::string GetOsName(const std::string& osReleasePath)
{
    std::ifstream in(osReleasePath);
    if (!in) {
        ZLOG_WARNING("cannot read %s: %s", osReleasePath.c_str(), std::strerror(errno));
        return {};
    }
    std::string line, key, value;
    while (std::getline(in, line)) {
        // The split is at the first equals sign, so a value may contain others. The first
        // PRETTY_NAME wins.
        if (SplitLine(line, '=', key, value) && key == "PRETTY_NAME")
            return Unquote(value);
    }
    ZLOG_WARNING("%s has no PRETTY_NAME", osReleasePath.c_str());
    return {};
}

void GetSysInfo()
{
    constexpr const char* kFunction = "CMainFrame::GetSysInfo";
    ZLOG_AS(LL_NOTICE, kFunction, "CPU:%s %s, Processor:%d", GetProcessorName().c_str(), GetCpuArchitecture().c_str(),
            static_cast<int>(GetProcessorCount()));
    ZLOG_AS(LL_NOTICE, kFunction, "OS:%s, %s, %dbit", GetOsVersionNumber().c_str(), GetOsName().c_str(),
            GetOsBitness());
    // The fields start at 0 and stay 0 on failure, so the memory line is logged either way.
    MemoryStatus memory;
    GetMemoryStatus(memory);
    ZLOG_AS(LL_NOTICE, kFunction, "Memory: total: %" PRIu64 "MB, avai: %" PRIu64 "MB, %ld%% in use.",
            memory.totalPhys >> 20, memory.availPhys >> 20, static_cast<long>(memory.memoryLoad));
}
