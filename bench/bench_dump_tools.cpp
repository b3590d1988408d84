// The dump tools' speed, on inputs generated here when the benchmark runs:
// - BM_AddressLookup: 20,000 code-address lookups (4,000 addresses, each five times, in a
//   shuffled order) on an ELF of 2,000 units built with GCC -gdwarf-4 -O2, the open included
//   (aim: under 5 s);
// - BM_HeapAnalysis: the heap analysis of a 256 MB plain dump with four trace records and
//   50,000 nodes, callers named by a stub (aim: under 3 s; peak resident memory, which the
//   mapped file's touched pages count in, no larger than the file);
// - BM_HeapAnalysisFromDialog: the same run from the "Dump Memory" dialog offscreen, with the
//   user-interface thread's worst lateness against the 65 ms aim.
#include "BenchApp.h"
#include "dump/CCodeAddressLookup.h"
#include "dump/CDumpMemAnalysis.h"
#include "dump/CDumpMemDlg.h"
#include "dump/CDumpOutputView.h"
#include "platform/CProcessRunner.h"
#include "ui/CUiStallProbe.h"

#include <DbTestSupport.h>

#include <QLineEdit>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kUnits = 2000;
constexpr int kDistinct = 4000;
// LookupAddresses repeats its list kLookups / kDistinct times, an integer division: 20,000 / 4,000
// gives five rounds, and a remainder would be dropped.
constexpr int kLookups = 20000;
constexpr uint64_t kDumpBytes = 256ull << 20;
constexpr uint32_t kNodes = 50000;
// Must divide kNodes, since each record gets kNodes / kRecords nodes, here 12,500.
constexpr uint32_t kRecords = 4;

// The process id keeps two runs at once out of each other's files. Everything generated goes below
// this folder, so main can clear it all with one removal.
fs::path Dir()
{
    static const fs::path dir = fs::temp_directory_path() / ("zirk-bench-dump-" + std::to_string(getpid()));
    return dir;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The kernel's high-water mark for the whole process, given in KiB on Linux. It never falls, so it
// also covers benchmarks that ran earlier in this process, but not child processes such as make
// and gcc.
double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// 2,000 small units, each with an inlined helper, a static and a public function; compiled
// three at a time, then linked.
std::string BuildLargeElf()
{
    const fs::path dir = Dir() / "elf";
    fs::create_directories(dir);
    std::vector<std::string> objects;
    std::vector<ProcessRequest> running;
    for (int i = 0; i < kUnits; ++i) {
        const std::string source = (dir / ("unit" + std::to_string(i) + ".c")).string();
        std::ofstream(source) << "static int s" << i << ";\n"
                              << "static inline __attribute__((always_inline)) int in" << i
                              << "(int x) { s" << i << " += x; return x * " << (i % 7 + 2) << " + s" << i << "; }\n"
                              << "static __attribute__((noinline)) int st" << i << "(int x) { return in" << i
                              << "(x) ^ " << i << "; }\n"
                              << "int f" << i << "(int x) { int y = in" << i << "(x); if (y > 9) y = st" << i
                              << "(y); return y + 1; }\n";
        // The object sits beside its source: "unit0.c" loses its last letter and gains "o".
        objects.push_back(source.substr(0, source.size() - 1) + "o");
    }
    std::fstream main((dir / "main.c").string(), std::ios::out);
    for (int i = 0; i < kUnits; ++i)
        main << "int f" << i << "(int);\n";
    main << "int main(int argc, char** argv) { (void)argv; int r = 0;\n";
    // Calling each unit's public function with argc, which the compiler cannot know, and returning
    // the sum keeps the calls from being folded away.
    for (int i = 0; i < kUnits; ++i)
        main << "  r += f" << i << "(argc);\n";
    main << "  return r & 0x7f; }\n";
    main.close();
    // Three compilers at a time through make.
    std::ofstream makefile((dir / "Makefile").string());
    makefile << "OBJS =";
    // Bare file names are enough because make runs inside the folder through -C.
    for (const std::string& o : objects)
        makefile << " " << fs::path(o).filename().string();
    // fw.elf is the first target, so make builds it without being told. The pattern rule compiles
    // main.c as well as the units.
    makefile << " main.o\nfw.elf: $(OBJS)\n\tgcc -o $@ $(OBJS)\n%.o: %.c\n\tgcc -gdwarf-4 -O2 -c -o $@ $<\n";
    makefile.close();
    ProcessRequest request;
    request.argv = {"make", "-s", "-j3", "-C", dir.string()};
    request.timeout = std::chrono::minutes(30);
    const ProcessResult result = CProcessRunner::Run(request);
    // An empty path tells BM_AddressLookup that there is no ELF to measure.
    if (!result.Succeeded()) {
        std::fprintf(stderr, "building the ELF failed: %s%s\n", result.err.c_str(), result.error.c_str());
        return {};
    }
    return (dir / "fw.elf").string();
}

// Takes function start addresses from nm and draws addresses a little way into them. The fixed
// seed gives the same draws for the same symbol list; without any functions the result is empty.
std::vector<uint64_t> LookupAddresses(const std::string& elf)
{
    ProcessRequest request;
    request.argv = {"nm", elf};
    std::istringstream out(CProcessRunner::Run(request).out);
    std::vector<uint64_t> functions;
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // Undefined symbols have no address column, so reading three fields fails and drops them.
        // T and t are global and local code symbols, which brings in the static functions too.
        if (fields >> address >> kind >> name && (kind == "T" || kind == "t"))
            functions.push_back(std::stoull(address, nullptr, 16));
    }
    std::mt19937 random(7);
    std::vector<uint64_t> distinct;
    // The offset of 0 to 23 bytes puts many lookups past a function's first instruction. Draws may
    // repeat, so 4,000 is the upper bound of different addresses. The emptiness test also prevents
    // a modulo by zero.
    for (int i = 0; i < kDistinct && !functions.empty(); ++i)
        distinct.push_back(functions[random() % functions.size()] + random() % 24);
    std::vector<uint64_t> all;
    for (int round = 0; round < kLookups / kDistinct; ++round)
        all.insert(all.end(), distinct.begin(), distinct.end());
    // Without the shuffle the five rounds would ask for the addresses in the same order each time.
    std::shuffle(all.begin(), all.end(), random);
    return all;
}

void BM_AddressLookup(benchmark::State& state)
{
    const auto built = Clock::now();
    const std::string elf = BuildLargeElf();
    const double buildSeconds = Seconds(built);
    if (elf.empty()) {
        state.SkipWithError("the ELF could not be built");
        return;
    }
    const std::vector<uint64_t> addresses = LookupAddresses(elf);
    double seconds = 0;
    size_t units = 0, named = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // A new lookup in each iteration keeps the open inside the measured time and lets no
        // iteration profit from what an earlier object has loaded.
        CCodeAddressLookup lookup(elf);
        // Reset here so that the counter describes one pass over the addresses, not the sum of the
        // iterations.
        named = 0;
        for (uint64_t pc : addresses)
            named += lookup.Find(pc).functions.empty() ? 0 : 1;
        seconds = Seconds(start);
        units = lookup.IndexedUnits();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["aim_s"] = 5;
    state.counters["lookups"] = static_cast<double>(addresses.size());
    state.counters["named"] = static_cast<double>(named);
    state.counters["units"] = static_cast<double>(units);
    state.counters["elf_MB"] = fs::file_size(elf) / 1048576.0;
    state.counters["build_s"] = buildSeconds;
}

// Writes at an absolute offset in the host's byte order, leaving the file position alone. A short
// or failed write ends the program, so no half-written dump is measured.
void Put32(int fd, uint64_t at, uint32_t value)
{
    if (pwrite(fd, &value, 4, static_cast<off_t>(at)) != 4)
        std::abort();
}

// 256 MB of memory image: four heaps of 12,500 nodes spread over the image, each block with
// its guards, the control tables legal, the trailer at the end.
std::string MakeLargeDump()
{
    fs::create_directories(Dir());
    const std::string path = (Dir() / "large.bin").string();
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    // Leaves exactly 72 bytes for the trailer: four records of 16 bytes and a closing 8.
    const uint64_t image = kDumpBytes - (kRecords * 16 + 8);
    // Setting the full size first leaves a file that reads as zeros wherever nothing is written
    // later.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(kDumpBytes)) != 0)
        return {};
    std::vector<uint8_t> trailer;
    const uint32_t perRecord = kNodes / kRecords;
    // Each heap has 67,108,846 bytes. Its control table starts at 0x1000, its node array at
    // 0x10000 (300,000 bytes, ending at 0x593E0) and its blocks at 0x100000, one every 4,096
    // bytes, ending by 52,248,576. More nodes or larger blocks must still fit these gaps.
    const uint64_t heapSpan = image / kRecords;
    for (uint32_t r = 0; r < kRecords; ++r) {
        const uint64_t base = r * heapSpan;
        const uint32_t control = static_cast<uint32_t>(base + 0x1000);
        const uint32_t array = static_cast<uint32_t>(base + 0x10000);
        std::vector<uint8_t> nodes(size_t(perRecord) * 24, 0);
        for (uint32_t n = 0; n < perRecord; ++n) {
            const uint32_t block = static_cast<uint32_t>(base + 0x100000 + uint64_t(n) * 4096);
            const uint32_t size = 100 + n % 900;
            Put32(fd, block - 16, 0xBEAFDEAD);
            // The rear guard goes at the size rounded up to a multiple of four: 101 bytes put it
            // at block + 104, while 100 bytes need no padding.
            Put32(fd, block + size + (4 - size % 4) % 4, 0xDEADBEAF);
            // The second word cycles through 3,000 values, 0x400001 to 0x40BB71, so callers recur
            // within a heap.
            const uint32_t fields[3] = {block, 0x00400001u + (n % 3000) * 16, size};
            std::memcpy(&nodes[size_t(n) * 24], fields, 12);
            // The name fills the second half of the 24-byte node, after the three words. "Task00"
            // to "Task39" fit its 12 bytes with their terminator.
            std::snprintf(reinterpret_cast<char*>(&nodes[size_t(n) * 24 + 12]), 12, "Task%02u", n % 40);
        }
        if (pwrite(fd, nodes.data(), nodes.size(), static_cast<off_t>(array)) != static_cast<ssize_t>(nodes.size()))
            return {};
        // All 256 words hold the same address, control + 0x40, which lies inside the table itself.
        for (uint32_t w = 0; w < 16 * 16; ++w)
            Put32(fd, control + 8 + w * 4, control + 0x40);
        const uint8_t head[4] = {16, 16, 8, 0};
        const uint32_t words[3] = {control, perRecord, array};
        trailer.insert(trailer.end(), head, head + 4);
        trailer.insert(trailer.end(), reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + 12);
    }
    // The record count and the flag come last, so they end on the file's final byte.
    const uint32_t tail[2] = {kRecords, CDumpMemAnalysis::kTraceMemoryFlag};
    trailer.insert(trailer.end(), reinterpret_cast<const uint8_t*>(tail), reinterpret_cast<const uint8_t*>(tail) + 8);
    if (pwrite(fd, trailer.data(), trailer.size(), static_cast<off_t>(image)) != static_cast<ssize_t>(trailer.size()))
        return {};
    ::close(fd);
    return path;
}

class StubCallerNames final : public ICodeAddressNames {
public:
    // Names a caller by the low 16 bits in decimal, 0x400011 becoming "fn_17". This keeps the cost
    // of reading an ELF out of the heap figures.
    std::string Describe(uint64_t pc, bool) override { return "fn_" + std::to_string(pc & 0xFFFF); }
};

// The path is ignored. The dialog takes this function as it is and can pass a path, while
// BM_HeapAnalysis calls it through a lambda, relying on the default argument.
std::unique_ptr<ICodeAddressNames> OpenStub(const std::string& = {})
{
    return std::make_unique<StubCallerNames>();
}

// Built on first use and then shared by both heap benchmarks, which ask for it before their loops
// so that its making is not timed.
const std::string& LargeDump()
{
    static const std::string path = MakeLargeDump();
    return path;
}

void BM_HeapAnalysis(benchmark::State& state)
{
    const std::string& dump = LargeDump();
    double seconds = 0;
    size_t entries = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const CDumpMemAnalysis::Result result = CDumpMemAnalysis::Run(dump, [] { return OpenStub(); });
        seconds = Seconds(start);
        entries = result.entries.size();
        // A non-empty message means the analysis failed, and the benchmark is reported as an error
        // instead of a time.
        if (!result.message.empty())
            state.SkipWithError(result.message.c_str());
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["aim_s"] = 3;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["file_MB"] = kDumpBytes / 1048576.0;
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_HeapAnalysisFromDialog(benchmark::State& state)
{
    const std::string& dump = LargeDump();
    dbtest::RecordingNotifier notifier;
    CUiStallProbe probe;
    double seconds = 0;
    size_t lines = 0;
    for (auto _ : state) {
        CDumpMemDlg dialog(16, notifier, nullptr, OpenStub);
        dialog.show();
        dialog.DumpEdit()->setText(QString::fromStdString(dump));
        dialog.ElfEdit()->setText(QStringLiteral("fw.elf"));
        // Started only after the dialog is shown and filled in, so its set-up does not count as a
        // stall. The reset makes the stall counters describe the last iteration.
        probe.Reset();
        probe.Start();
        // Starts the analysis as the OK button would and waits until the dialog is no longer busy,
        // so the time includes showing the report if that is part of being busy.
        seconds = benchmain::RunUntil([&] { dialog.OnOk(); }, [&] { return !dialog.IsBusy(); });
        probe.Stop();
        lines = static_cast<size_t>(dialog.Output()->document()->blockCount());
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["report_lines"] = static_cast<double>(lines);
    state.counters["stall_worst_ms"] = probe.WorstLatenessMs();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    state.counters["stall_aim_ms"] = CUiStallProbe::kAimMs;
}

// Manual time makes the library use the SetIterationTime values, and the fixed counts stop it from
// choosing its own number of these long runs.
BENCHMARK(BM_AddressLookup)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_HeapAnalysis)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_HeapAnalysisFromDialog)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    const int status = benchmain::RunWithApplication(argc, argv, Dir() / "data", [] { return true; });
    std::error_code ec;
    // The error code overload does not throw on a failed removal, so clean-up cannot change the
    // status returned.
    fs::remove_all(Dir(), ec);
    return status;
}
