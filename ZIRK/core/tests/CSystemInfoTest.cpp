// The machine report and its readers: the real files against python's reading of them, and
// fixtures that lack what is read.
#include "CSystemInfo.h"

#include "platform/CProcessRunner.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <regex>
#include <sstream>
#include <vector>

namespace {

// What python makes of the same files.
std::string Python(const std::string& script)
{
    ProcessRequest request;
    // The script is an argument of its own with no shell between, so its quotes and backslashes
    // reach python unchanged.
    request.argv = {"python3", "-c", script};
    const ProcessResult result = CProcessRunner::Run(request);
    // An ASSERT cannot be used in a function that returns a value; after a failure the test goes
    // on with whatever was printed.
    EXPECT_TRUE(result.Succeeded()) << result.error << result.err;
    std::string out = result.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The online processors as getconf counts them: nproc would follow the test's processor
// affinity and OMP_NUM_THREADS, which the machine report does not.
std::string OnlineProcessors()
{
    ProcessRequest request;
    request.argv = {"getconf", "_NPROCESSORS_ONLN"};
    const ProcessResult result = CProcessRunner::Run(request);
    EXPECT_TRUE(result.Succeeded()) << result.error;
    return result.out.substr(0, result.out.find('\n'));
}

size_t Count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    // The search moves on by one character, so overlapping matches would count separately.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The line of the log that starts with the text after the function name.
std::string LineStarting(const std::string& log, const std::string& start)
{
    // Searching from the function name on keeps earlier log text with the same start, such as
    // another "CPU:", from being taken. If either search fails, the empty result makes the
    // caller's comparison fail.
    const size_t at = log.find("CMainFrame::GetSysInfo");
    if (at == std::string::npos)
        return {};
    const size_t begin = log.find(start, at);
    if (begin == std::string::npos)
        return {};
    // The line ends before its '\r'. Without one, the length becomes so large that substr takes
    // the rest of the log.
    return log.substr(begin, log.find('\r', begin) - begin);
}

} // namespace

TEST(CSystemInfoTest, TheThreeLinesAgreeWithTheMachinesFiles)
{
    TraceLogCapture capture;
    GetSysInfo();
    const std::string log = capture.Text();

    // One run of python (its start is slow) prints the six values, one a line.
    const std::string values = Python(
        "import os, shlex\n"
        "lines = open('/proc/cpuinfo').read().split('\\n\\n')[0].splitlines()\n"
        "fields = {}\n"
        "for l in lines:\n"
        "    k, _, v = l.partition(':')\n"
        "    fields.setdefault(k.strip(), v.strip())\n"
        "print((fields.get('model name', '') + fields.get('vendor_id', '')).rstrip())\n"
        "for l in open('/etc/os-release'):\n"
        "    if l.startswith('PRETTY_NAME='):\n"
        "        print(shlex.split(l.partition('=')[2])[0])\n"
        "for l in open('/proc/meminfo'):\n"
        "    if l.startswith('MemTotal:'):\n"
        "        print(int(l.split()[1]) >> 10)\n"
        "print(os.uname().machine)\n"
        "print(os.uname().release)");
    // The reads must follow the order of the prints. An empty processor name still prints its
    // line, so the values after it do not shift.
    std::istringstream lines(values);
    std::string cpuName, osName, totalMb, machine, release;
    std::getline(lines, cpuName);
    std::getline(lines, osName);
    std::getline(lines, totalMb);
    std::getline(lines, machine);
    std::getline(lines, release);
    const std::string arch = machine == "x86_64" ? "x64" : machine == "aarch64" ? "ARM" : "";

    EXPECT_EQ(LineStarting(log, "CPU:"), "CPU:" + cpuName + " " + arch + ", Processor:" + OnlineProcessors()) << log;
    const std::string bits = machine.ends_with("64") ? "64" : "32";
    EXPECT_EQ(LineStarting(log, "OS:"), "OS:" + release + ", " + osName + ", " + bits + "bit") << log;
    const std::string memory = LineStarting(log, "Memory:");
    std::smatch m;
    // This has to be an ASSERT: without a match the groups are empty and std::stoull would throw.
    // The groups also point into the string memory, which must therefore outlive m.
    ASSERT_TRUE(std::regex_match(memory, m, std::regex(R"(Memory: total: (\d+)MB, avai: (\d+)MB, (\d+)% in use\.)")))
        << memory;
    EXPECT_EQ(m[1].str(), totalMb);
    // Available memory changes between two readings, so it is held only to its bounds, while the
    // total must equal python's figure, kB shifted right by 10.
    EXPECT_LE(std::stoull(m[2].str()), std::stoull(m[1].str()));
    EXPECT_LE(std::stoi(m[3].str()), 100);
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << "the machine's own files are whole";
}

TEST(CSystemInfoTest, FilesThatLackWhatIsReadGiveEmptyTextsAndOneWarning)
{
    zirktest::TempDir dir;
    struct Case {
        std::string (*reader)(const std::string&);
        const char* name;
        std::string content; // empty: no file
        std::string expected;
    };
    // The name and the vendor are joined with nothing between, after the spaces at the end of the
    // name are dropped: "A B " and "V" give "A BV". The reading ends at the first blank line, so
    // the second processor's vendor_id does not count for "Chip".
    const std::vector<Case> texts = {
        {GetProcessorName, "cpuinfo missing", "", ""},
        {GetProcessorName, "name without vendor",
         "processor\t: 0\nmodel name\t: Chip  \n\nprocessor\t: 1\nvendor_id\t: V\n", "Chip"},
        {GetProcessorName, "vendor without name", "processor\t: 0\nvendor_id\t: GenuineX \n", "GenuineX"},
        {GetProcessorName, "both, first block only", "model name : A B \nvendor_id : V\n\nmodel name : C\n", "A BV"},
        {GetProcessorName, "neither", "processor : 0\nflags : fpu\n", ""},
        {GetOsName, "os-release missing", "", ""},
        {GetOsName, "quoted", "NAME=x\nPRETTY_NAME=\"Plain \\\"Linux\\\" 1\"\n", "Plain \"Linux\" 1"},
        {GetOsName, "bare", "PRETTY_NAME=Bare\n", "Bare"},
        {GetOsName, "without", "NAME=\"Only a name\"\n", ""},
    };
    for (const Case& c : texts) {
        const std::string path = dir / c.name;
        if (!c.content.empty())
            zirktest::WriteFile(path, c.content);
        // A capture for each case, so the count below holds this reader's warnings and not those
        // of the rows before.
        TraceLogCapture capture;
        EXPECT_EQ(c.reader(path), c.expected) << c.name;
        const std::string log = capture.Text();
        EXPECT_EQ(Count(log, "WARNING"), c.expected.empty() ? 1u : 0u) << c.name << "\n" << log;
        if (c.expected.empty()) {
            EXPECT_NE(log.find(path), std::string::npos) << "the warning names the file";
        }
    }

    // A second value of 0 marks a reading that must fail: no file, no MemAvailable, or a total
    // that is not a number. In the last row 4194304 kB are 4096 MB and 1048576 kB are 1024 MB, so
    // (4096 - 1024) / 4096 gives a load of 75%. MemFree plays no part in it.
    const std::vector<std::pair<std::string, uint64_t>> mem = {
        {"", 0},
        {"MemTotal: 2048 kB\nMemFree: 10 kB\n", 0},
        {"MemTotal: garbage\nMemAvailable: 1 kB\n", 0},
        {"MemTotal:  4194304 kB\nMemFree: 1 kB\nMemAvailable: 1048576 kB\n", 4096ull << 20},
    };
    for (size_t i = 0; i < mem.size(); ++i) {
        const std::string path = dir / ("meminfo-" + std::to_string(i));
        if (!mem[i].first.empty())
            zirktest::WriteFile(path, mem[i].first);
        MemoryStatus status;
        TraceLogCapture capture;
        EXPECT_EQ(GetMemoryStatus(status, path), mem[i].second != 0) << i;
        // After a failure the total is 0 even where MemTotal itself was readable, as in the row
        // with 2048 kB.
        EXPECT_EQ(status.totalPhys, mem[i].second) << i;
        EXPECT_EQ(capture.Text().find("WARNING") != std::string::npos, mem[i].second == 0) << i;
        if (mem[i].second) {
            EXPECT_EQ(status.availPhys, 1024ull << 20);
            EXPECT_EQ(status.memoryLoad, 75u);
        }
    }
}

TEST(CSystemInfoTest, ArchitectureAndBitnessByMachineName)
{
    // The two answers are independent: riscv64 has no architecture text but still counts as 64
    // bit, while mips gives -1 because its bitness is not known.
    const struct {
        const char* machine;
        const char* arch;
        int bits;
    } cases[] = {
        {"x86_64", "x64", 64}, {"i686", "x86", 32},  {"i386", "x86", 32},  {"armv7l", "ARM", 32},
        {"aarch64", "ARM", 64}, {"riscv64", "", 64}, {"mips", "", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCpuArchitecture(c.machine), c.arch) << c.machine;
        EXPECT_EQ(GetOsBitness(c.machine), c.bits) << c.machine;
    }
}

TEST(CSystemInfoTest, ProcessorUseIsTheAverageSinceTheFirstReading)
{
    CpuUsageReference reference;
    // A value above 100, so that it can be seen that the calls returning false leave the output
    // alone.
    uint32_t percent = 777;
    // Two processors; times in 100-ns units.
    EXPECT_FALSE(GetProcessCpuUsage(percent, std::nullopt, 2, reference)) << "unreadable clocks";
    EXPECT_FALSE(GetProcessCpuUsage(percent, CpuTimes{1'000'000, 400'000}, 2, reference)) << "first reading";
    // No wall time has passed, so there is nothing to divide by. The 900000 is not kept either:
    // the reference stays at the 400000 of the first reading.
    EXPECT_FALSE(GetProcessCpuUsage(percent, CpuTimes{1'000'000, 900'000}, 2, reference)) << "same tick";
    EXPECT_EQ(percent, 777u);
    ASSERT_TRUE(GetProcessCpuUsage(percent, CpuTimes{2'000'000, 1'400'000}, 2, reference));
    EXPECT_EQ(percent, 50u) << "(700000-200000)/1000000 of one processor's time";
    // The processor time has not moved since the last call, so a reference that had moved along
    // would give 0. From the first reading it is (1400000 - 400000) / 2 = 500000 over 4000000,
    // which is 12.5% and rounds to 13.
    ASSERT_TRUE(GetProcessCpuUsage(percent, CpuTimes{5'000'000, 1'400'000}, 2, reference));
    EXPECT_EQ(percent, 13u) << "averaged from the first reading, rounded: 500000/4000000";
    EXPECT_EQ(reference.wall, 1'000'000u) << "the reference never moves";
    EXPECT_EQ(reference.processors, 2u);

    uint32_t live = 0;
    // This call may do no more than set the reference, so its result is not checked. The polling
    // below then waits until the clocks have moved on.
    GetProcessCpuUsage(live);
    EXPECT_TRUE(zirktest::Eventually([&] { return GetProcessCpuUsage(live); }, std::chrono::seconds(5)));
    EXPECT_LE(live, 100u);
}
