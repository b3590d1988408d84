// A long capture through the whole program: ZIRK online on an X server of its own, the
// simulated device on a pseudo-terminal at 20,000 messages a second, the Logger recording from
// the start-up, both viewers open and live. A peer module inside ZIRK opens the viewers as a
// person does (View > Omnitrace, View > Callflow) and reports the payload stores and the lists
// (LongCapturePeerModule.cpp). Every sample period the benchmark prints the program's current
// resident memory (VmRSS, not the peak), the allocator's bytes in use, the ASN.1 and NVM
// payload stores (payloads, MiB), the viewers' caches of rows kept for the cached exports as
// the trace log (ZIRK.log) reports them (once a minute), the rows each viewer shows with its last message number,
// the recorded logs' size and the machine's one-minute load (other builders share it).
//
// Args: cache (0: the default settings, text and CSV caching off; 1: both on).
// Switches (before the benchmark's own): --minutes=N (default 10; fractions allowed),
// --sample-seconds=N (default 60), --rate=N (default 20000), --heaptrack (heaptrack attaches
// to ZIRK once the viewers are open and records until it ends; the profile lands in
// build/bench-long-capture/heaptrack-cache-<off|on>.zst; the memory figures then include
// heaptrack's own), --keep (the recorded logs stay).
// Counters: rss_mib_first (the first sample after the viewers opened), rss_mib_min2 (minute 2,
// or the sample nearest it), rss_mib_last, growth_after_min2_pct (the largest sample after
// minute 2 against minute 2), asn1_mib_per_min and nvm_mib_per_min (the stores' growth over the
// run), rows_per_s (the log viewer's message numbers a second over the run), load (mean of the
// samples). Never part of CI: it runs for minutes.
#include "CDevsimProcess.h"
#include "EndToEndSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
    double minutes = 10;
    int sampleSeconds = 60;
    int rate = 20000;
    bool heaptrack = false;
    bool keep = false;
};

Options g_options;

// Takes this benchmark's switches out of the command line.
void TakeSwitches(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--minutes="))
            g_options.minutes = std::max(0.05, std::atof(arg.c_str() + 10));
        else if (arg.starts_with("--sample-seconds="))
            g_options.sampleSeconds = std::max(1, std::atoi(arg.c_str() + 17));
        else if (arg.starts_with("--rate="))
            g_options.rate = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg == "--heaptrack")
            g_options.heaptrack = true;
        else if (arg == "--keep")
            g_options.keep = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// Starts heaptrack attached to the process; its pid, -1 when it did not start.
pid_t AttachHeaptrack(pid_t pid, const fs::path& output, const fs::path& log)
{
    std::vector<std::string> args{"/usr/bin/heaptrack", "-o", output.string(), "-p", std::to_string(pid)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// VmRSS of the process in MiB; 0 when it is gone.
double ResidentMib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:"))
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The peer's last line, as words.
std::vector<std::string> PeerStats(const fs::path& file)
{
    std::istringstream in(endtoend::ReadFile(file));
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The word after `key` in the peer's line, as a number; 0 when missing.
double StatAfter(const std::vector<std::string>& words, const std::string& key, size_t offset = 1)
{
    const auto it = std::find(words.begin(), words.end(), key);
    if (it == words.end() || static_cast<size_t>(words.end() - it) <= offset)
        return 0;
    return std::atof((it + static_cast<std::ptrdiff_t>(offset))->c_str());
}

std::string WordAfter(const std::vector<std::string>& words, const std::string& key, size_t offset)
{
    const auto it = std::find(words.begin(), words.end(), key);
    if (it == words.end() || static_cast<size_t>(words.end() - it) <= offset)
        return "-";
    return *(it + static_cast<std::ptrdiff_t>(offset));
}

// The last "<what>: <n> rows, <bytes> bytes" line of a module's trace log, as "<n> rows <MiB> MiB".
std::string CacheLine(const fs::path& file, const std::string& what)
{
    // The log is UTF-16 and still being written: the mark is looked for in its bytes, so that
    // a half-written character at its end cannot spoil the whole text.
    const std::string log = endtoend::ReadFile(file);
    std::string mark;
    for (char c : what + ": ") {
        mark += c;
        mark += '\0';
    }
    const size_t at = log.rfind(mark);
    if (at == std::string::npos)
        return "-";
    std::string line;
    for (size_t i = at + mark.size(); i < log.size() && i < at + mark.size() + 160; i += 2)
        line += log[i];
    unsigned long long rows = 0, bytes = 0;
    if (std::sscanf(line.c_str(), "%llu rows, %llu bytes", &rows, &bytes) != 2)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%llu rows %.1f MiB", rows, static_cast<double>(bytes) / 1048576.0);
    return text;
}

uintmax_t FolderBytes(const fs::path& folder)
{
    uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            total += entry.file_size(error);
    return total;
}

struct Sample {
    double minute = 0;
    double rss = 0;
    double asn1 = 0;
    double nvm = 0;
    double index = 0;
    double load = 0;
};

void BM_LongCapture(benchmark::State& state)
{
    const bool cache = state.range(0) == 1;
    const fs::path program = ZIRK_PROGRAM_DIR;
    const fs::path root = fs::path(ZIRK_BUILD_DIR) / "bench-long-capture" / (cache ? "cache-on" : "cache-off");
    std::error_code error;
    fs::remove_all(root, error);
    const fs::path data = root / "data";
    const fs::path zirkFolder = root / "program";
    fs::create_directories(data);
    if (!endtoend::MakeProgramFolder(program, {{"libCommand.so", ZIRK_LONG_CAPTURE_PEER}}, zirkFolder)) {
        state.SkipWithError("cannot make the program folder");
        return;
    }
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "userconfig").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const fs::path request = root / "peer-request";
    const fs::path stats = root / "peer-stats";
    setenv("ZIRK_BENCH_PEER_REQUEST", request.c_str(), 1);
    setenv("ZIRK_BENCH_PEER_STATS", stats.c_str(), 1);

    endtoend::XServer server(ZIRK_XVFB, root / "xvfb.out");
    if (server.Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    setenv("DISPLAY", server.Display().c_str(), 1);

    CDevsimProcess devsim;
    std::string reason;
    if (!devsim.Start(CDevsimProcess::ProgramIn(program.string()),
                      {"--rate", std::to_string(g_options.rate), "--seed", "1"}, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    std::string port;
    for (const auto& p : devsim.Ports())
        if (p.index == 0 && !p.at)
            port = p.path;
    const char* flag = cache ? "true" : "false";
    if (port.empty() || !endtoend::PointSlotAt(program, data, port) ||
        !endtoend::SetConfig(program, data, {{"TraceDeck\\cachecsvlog", flag}, {"CallflowDesk\\cachetxtlog", flag}})) {
        state.SkipWithError("cannot point device 0 at the simulator");
        return;
    }

    endtoend::ZirkChild zirk(zirkFolder, data, {"-c", "-s"}, "zirk");
    if (!zirk.Started() || !zirk.WaitForLine("Start-up done: online", 180s)) {
        state.SkipWithError(("ZIRK did not start online; see " + (root / "zirk.out").string()).c_str());
        return;
    }
    std::ofstream(request) << "open\n";
    // Both viewers live: each list shows rows.
    const auto opened = Clock::now() + 120s;
    std::vector<std::string> words;
    while (Clock::now() < opened) {
        words = PeerStats(stats);
        if (StatAfter(words, "tracedeck") > 0 && StatAfter(words, "callflow") > 0)
            break;
        std::this_thread::sleep_for(500ms);
    }
    if (StatAfter(words, "tracedeck") <= 0 || StatAfter(words, "callflow") <= 0) {
        state.SkipWithError("the viewers did not show live rows");
        return;
    }
    const pid_t pid = zirk.Pid();
    pid_t heaptrack = -1;
    if (g_options.heaptrack) {
        const fs::path profile = fs::path(ZIRK_BUILD_DIR) / "bench-long-capture" /
                                 (std::string("heaptrack-") + (cache ? "cache-on" : "cache-off"));
        heaptrack = AttachHeaptrack(pid, profile, root / "heaptrack.out");
        if (heaptrack <= 0) {
            state.SkipWithError("heaptrack did not start");
            return;
        }
    }

    std::printf("long capture, caching %s, %d messages a second, %.1f minutes, a sample every %d s%s\n",
                cache ? "on" : "off", g_options.rate, g_options.minutes, g_options.sampleSeconds,
                g_options.heaptrack ? " (heaptrack attached)" : "");
    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto length = std::chrono::duration<double>(g_options.minutes * 60.0);
    for (auto _ : state) {
        for (int k = 0;; ++k) {
            const auto due = start + std::chrono::seconds(static_cast<int64_t>(k) * g_options.sampleSeconds);
            if (due - start > length)
                break;
            std::this_thread::sleep_until(due);
            words = PeerStats(stats);
            const fs::path run = endtoend::RunFolders(data).back();
            Sample s;
            s.minute = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
            s.rss = ResidentMib(pid);
            s.asn1 = StatAfter(words, "asn1", 2) / 1048576.0;
            s.nvm = StatAfter(words, "nvm", 2) / 1048576.0;
            s.index = std::atof(WordAfter(words, "tracedeck", 2).c_str());
            s.load = LoadAverage();
            samples.push_back(s);
            std::printf("  min %5.2f  rss %7.1f MiB  heap %7.1f MiB  asn1 %7.0f %6.1f MiB  nvm %7.0f %6.1f MiB"
                        "  tracedeck %s #%s  callflow %s #%s  csv-cache %s  text-cache %s  logs %.0f MiB"
                        "  load %.1f\n",
                        s.minute, s.rss, StatAfter(words, "heap") / 1048576.0, StatAfter(words, "asn1"), s.asn1,
                        StatAfter(words, "nvm"), s.nvm, WordAfter(words, "tracedeck", 1).c_str(),
                        WordAfter(words, "tracedeck", 2).c_str(), WordAfter(words, "callflow", 1).c_str(),
                        WordAfter(words, "callflow", 2).c_str(), CacheLine(run / "ZIRK.log", "cached CSV rows").c_str(),
                        CacheLine(run / "ZIRK.log", "text-log cache").c_str(),
                        static_cast<double>(FolderBytes(data / "omni_data")) / 1048576.0, s.load);
            std::fflush(stdout);
            if (s.rss <= 0) {
                state.SkipWithError("ZIRK ended during the run");
                return;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const int exitCode = zirk.Terminate(SIGTERM, 300s);
    // heaptrack writes its profile once the program ended.
    if (heaptrack > 0)
        waitpid(heaptrack, nullptr, 0);
    devsim.Stop();
    server.End();
    if (!g_options.keep)
        fs::remove_all(data / "omni_data", error);
    if (exitCode != 0)
        std::printf("ZIRK's exit code after SIGTERM: %d (see %s)\n", exitCode, (root / "zirk.out").c_str());
    if (samples.size() < 2)
        return;

    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const auto atTwo = std::min_element(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        return std::abs(a.minute - 2) < std::abs(b.minute - 2);
    });
    double most = atTwo->rss;
    double load = 0;
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        if (it > atTwo)
            most = std::max(most, it->rss);
        load += it->load;
    }
    const double minutes = std::max(1e-9, last.minute - first.minute);
    state.counters["rss_mib_first"] = first.rss;
    state.counters["rss_mib_min2"] = atTwo->rss;
    state.counters["rss_mib_last"] = last.rss;
    state.counters["growth_after_min2_pct"] = atTwo->rss > 0 ? (most - atTwo->rss) / atTwo->rss * 100.0 : 0;
    state.counters["asn1_mib_per_min"] = (last.asn1 - first.asn1) / minutes;
    state.counters["nvm_mib_per_min"] = (last.nvm - first.nvm) / minutes;
    state.counters["rows_per_s"] = (last.index - first.index) / (minutes * 60.0);
    state.counters["load"] = load / static_cast<double>(samples.size());
    state.counters["exit_code"] = exitCode;
}

BENCHMARK(BM_LongCapture)->ArgNames({"cache"})->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    TakeSwitches(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
