// ZIRK as a person runs it on a real X server, against the simulated device: the simulator
// plays device 0 on a pseudo-terminal and the data folder's configuration points slot 0 at it
// (as `./zirk run` does). ZIRK starts online, connects the device and loads device 0's
// database once; meanwhile the online lock is held, a second online start shows its message
// (saved as a picture) and ends, and an offline start runs beside it. SIGTERM closes each one
// with exit code 0 and the shutdown steps in order.
//
// ZIRK runs from a scratch program folder: the program's files linked in, plus a module file
// that asks for a capture once device 0's database is loaded (CapturePeerModule.cpp), so the
// Logger records the simulator's stream until the SIGTERM; every log it wrote must then read
// whole with its index in step.
//
// While it records, device 1 enabled on a missing port, the status bar is saved as a picture and
// its throughput colour and device 0's connected icon are looked for in its pixels.
//
// usage: zirk_end_to_end <program folder> <scratch folder> <picture of the second start>
//                        <capture peer module file> <picture of the status bar>
#include "CDevsimProcess.h"

#include "platform/CProcessRunner.h"
#include "platform/CTextCodec.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++g_failures;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> RunFolders(const fs::path& data)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(data / "Logs", error))
        folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

// One ZIRK process: started with an argument vector, its output in a file, its trace log in
// the run folder that appeared after it started.
class ZirkChild {
public:
    ZirkChild(const fs::path& program, const fs::path& data, std::vector<std::string> args, const std::string& name)
        : m_data(data), m_output(data.parent_path() / (name + ".out"))
    {
        // Run folders are named by the second: each start gets its own.
        std::this_thread::sleep_for(1100ms);
        m_before = RunFolders(data);
        args.insert(args.begin(), (program / "ZIRK").string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ZirkChild()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_pid > 0; }

    // The trace log so far (UTF-16 on disk).
    std::string Log()
    {
        if (m_log.empty()) {
            for (const fs::path& folder : RunFolders(m_data)) {
                if (std::find(m_before.begin(), m_before.end(), folder) == m_before.end())
                    m_log = folder / "ZIRK.log";
            }
        }
        return m_log.empty() ? std::string() : CTextCodec::Utf16LEBytesToUtf8(ReadFile(m_log));
    }

    bool WaitForLine(const std::string& line, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Log().find(line) != std::string::npos)
                return true;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return Log().find(line) != std::string::npos;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // Sends the signal and waits for the end: the exit code, 128 + signal when one ended it,
    // -1 when it had to be killed.
    int Terminate(int signal, std::chrono::seconds timeout)
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, signal);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }

    std::string Output() const { return ReadFile(m_output); }

private:
    fs::path m_data;
    fs::path m_output;
    fs::path m_log;
    std::vector<fs::path> m_before;
    pid_t m_pid = -1;
};

bool RunTool(const std::vector<std::string>& argv)
{
    ProcessRequest request;
    request.argv = argv;
    const ProcessResult result = CProcessRunner::Run(request);
    if (!result.Succeeded())
        std::printf("%s failed: %s%s\n", argv[0].c_str(), result.error.c_str(), result.err.c_str());
    return result.Succeeded();
}

bool PointSlotAt(const fs::path& program, const fs::path& data, const std::string& port)
{
    const std::string config = (data / "config/zirk.xml").string();
    fs::create_directories(data / "config");
    const std::string slot = "Communications\\Device_0_Settings\\";
    const std::pair<std::string, std::string> keys[] = {
        {slot + "Enabled", "1"},      {slot + "ProtocolType", "RawData"}, {slot + "CommunicationType", "Serial"},
        {slot + "COMName", port},     {slot + "COMNumber", "0"},          {slot + "BaudRate", "3000000"},
        // The machine's free space is not this test's business: the Logger's default minimum
        // (about 5 GB) would stop recording on a small disk.
        {"Logger\\MinFreeDiskSpace", "1"},
        // Device 1 is enabled on a port that is not there: its pane shows it disconnected.
        {"Communications\\Device_1_Settings\\Enabled", "1"},
        {"Communications\\Device_1_Settings\\ProtocolType", "RawData"},
        {"Communications\\Device_1_Settings\\COMName", "/dev/zirk-end-to-end-no-such-port"},
    };
    for (const auto& [key, value] : keys) {
        if (!RunTool({(program / "zirk-tool").string(), "config", "set", config, key, value}))
            return false;
    }
    return true;
}

// The program's files linked into a folder of its own, the executable hard-linked (the program
// folder is the executable's), with the peer as the module file "libCommand.so" (in place of
// that module's own file, should the build have one).
bool MakeProgramFolder(const fs::path& program, const fs::path& peer, const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    for (const auto& entry : fs::directory_iterator(program, error)) {
        const fs::path target = folder / entry.path().filename();
        if (entry.path().filename() == "libCommand.so")
            continue;
        if (entry.path().filename() == "ZIRK") {
            fs::create_hard_link(entry.path(), target, error);
            if (error)
                fs::copy_file(entry.path(), target, error);
        } else {
            fs::create_symlink(fs::absolute(entry.path()), target, error);
        }
        if (error) {
            std::printf("cannot put %s into %s: %s\n", entry.path().c_str(), folder.c_str(), error.message().c_str());
            return false;
        }
    }
    fs::create_symlink(fs::absolute(peer), folder / "libCommand.so", error);
    return !error;
}

// Every line once, in the given order.
void CheckInOrder(const std::string& log, const std::vector<std::string>& lines, const std::string& who)
{
    size_t last = 0;
    for (const std::string& line : lines) {
        const size_t at = log.find(line);
        const bool once = at != std::string::npos && log.find(line, at + 1) == std::string::npos;
        Check(once && at >= last, who + " logs \"" + line + "\" once, in order");
        if (at != std::string::npos)
            last = at;
    }
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// "hh:mm:ss.mmm" at the start of the trace line that holds the text, in milliseconds.
std::optional<long> LineTime(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t begin = log.rfind('\n', at);
    const std::string line = log.substr(begin == std::string::npos ? 0 : begin + 1, at - begin);
    unsigned h, m, s, ms;
    for (size_t i = 0; i + 12 <= line.size(); ++i) {
        if (std::sscanf(line.c_str() + i, "%2u:%2u:%2u.%3u", &h, &m, &s, &ms) == 4)
            return ((h * 60L + m) * 60L + s) * 1000L + ms;
    }
    return std::nullopt;
}

std::string Field(const std::string& text, const std::string& name)
{
    const size_t at = text.find("\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const size_t begin = at + name.size() + 3;
    return text.substr(begin, text.find('\n', begin) - begin);
}

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest window on the screen whose title begins with the text (xwininfo's tree).
std::optional<ScreenBox> FindWindow(const std::string& title)
{
    ProcessRequest request;
    request.argv = {"xwininfo", "-root", "-tree"};
    const ProcessResult tree = CProcessRunner::Run(request);
    std::optional<ScreenBox> found;
    std::istringstream lines(tree.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"" + title) == std::string::npos)
            continue;
        // '"<title>": ("ZIRK" "ZIRK")  853x533+0+0  +0+0': the size, the place in the parent, the
        // place on the screen.
        ScreenBox box;
        int px = 0, py = 0;
        const size_t at = line.rfind(')');
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at + 1, " %dx%d+%d+%d +%d+%d", &box.width, &box.height, &px, &py, &box.x, &box.y) != 6)
            continue;
        if (!found || box.width * box.height > found->width * found->height)
            found = box;
    }
    return found;
}

// The bottom of the main window (its status bar) saved as a picture; its pixels, 3 bytes each.
std::string StatusBarPicture(const ScreenBox& window, const fs::path& picture)
{
    constexpr int kBarHeight = 26;
    const std::string crop = std::to_string(window.width) + "x" + std::to_string(kBarHeight) + "+" +
                             std::to_string(window.x) + "+" + std::to_string(window.y + window.height - kBarHeight);
    if (!RunTool({"import", "-window", "root", "-crop", crop, "+repage", picture.string()}))
        return {};
    ProcessRequest pixels;
    pixels.argv = {"stream", "-map", "rgb", "-storage-type", "char", picture.string(), "-"};
    return CProcessRunner::Run(pixels).out;
}

bool HasPixel(const std::string& rgb, unsigned char r, unsigned char g, unsigned char b)
{
    for (size_t i = 0; i + 3 <= rgb.size(); i += 3) {
        if (static_cast<unsigned char>(rgb[i]) == r && static_cast<unsigned char>(rgb[i + 1]) == g &&
            static_cast<unsigned char>(rgb[i + 2]) == b)
            return true;
    }
    return false;
}

// Device 0 streams and device 1's port is missing: the status bar shows the throughput in its
// light blue and device 0's connected icon (its green check) once a sample with data arrived.
void CheckStatusBar(const fs::path& picture)
{
    const auto window = FindWindow("ZIRK - V");
    Check(window.has_value(), "the main window is on the screen");
    if (!window)
        return;
    std::string pixels;
    const auto throughput = [&] { return HasPixel(pixels, 138, 180, 248); };
    const auto connected = [&] { return HasPixel(pixels, 30, 170, 60); };
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        pixels = StatusBarPicture(*window, picture);
        if (throughput() && connected())
            break;
        std::this_thread::sleep_for(500ms);
    } while (std::chrono::steady_clock::now() < deadline);
    Check(throughput(), "the throughput pane's text is drawn in (138, 180, 248): " + picture.string());
    Check(connected(), "device 0's pane shows the connected icon (its green check)");
}

// A log the SIGTERM ended reads whole: finished, every record read back, and its index covers
// the same numbers.
void CheckRecordedLogs(const fs::path& program, const fs::path& data)
{
    std::error_code error;
    int logs = 0;
    uint64_t records = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data / "omni_data", error)) {
        if (entry.path().extension() != ".otr")
            continue;
        ++logs;
        ProcessRequest info;
        info.argv = {(program / "zirk-tool").string(), "log", "info", entry.path().string()};
        const ProcessResult log = CProcessRunner::Run(info);
        info.argv = {(program / "zirk-tool").string(), "index", "info", entry.path().string()};
        const ProcessResult index = CProcessRunner::Run(info);
        Check(log.Succeeded() && Field("\n" + log.out, "state") == "finished", entry.path().string() + " is finished");
        const std::string numbers = Field("\n" + log.out, "numbers");
        Check(index.Succeeded() && !numbers.empty() && Field("\n" + index.out, "numbers") == numbers,
              entry.path().string() + "'s index covers its records (" + numbers + ")");
        records += std::strtoull(Field("\n" + log.out, "records").c_str(), nullptr, 10);
    }
    std::printf("recorded logs checked: %d, %llu records\n", logs, static_cast<unsigned long long>(records));
    Check(logs > 0 && records > 0, "the capture left logs with records");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: zirk_end_to_end <program folder> <scratch folder> <picture> <capture peer> "
                             "<status bar picture>\n");
        return 2;
    }
    const fs::path statusBar = argv[5];
    const fs::path program = argv[1];
    const fs::path scratch = argv[2];
    const fs::path picture = argv[3];
    const fs::path data = scratch / "data";
    fs::remove_all(scratch);
    fs::create_directories(data);
    fs::create_directories(picture.parent_path());
    const fs::path zirkFolder = scratch / "program";
    if (!MakeProgramFolder(program, argv[4], zirkFolder)) {
        std::printf("FAILED: the scratch program folder %s could not be made\n", zirkFolder.c_str());
        return 1;
    }
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "userconfig").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    CDevsimProcess devsim;
    std::string error;
    if (!devsim.Start(CDevsimProcess::ProgramIn(program.string()), {"--rate", "100"}, error)) {
        std::printf("FAILED: the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    std::string port;
    for (const auto& p : devsim.Ports())
        if (p.index == 0 && !p.at)
            port = p.path;
    Check(!port.empty() && PointSlotAt(program, data, port), "slot 0 points at the simulator's " + port);

    ZirkChild online(zirkFolder, data, {"-c", "-s"}, "online");
    Check(online.Started(), "ZIRK starts online");
    Check(online.WaitForLine("Start-up done: online", 60s), "the online start-up ends");
    Check(online.WaitForLine("NewDevice , DeviceNum:0 Status:1 Protocol:1", 30s), "device 0 connects");
    Check(online.WaitForLine("Loaded database devid: 0", 30s), "device 0's database loads");
    Check(online.WaitForLine("end-to-end peer: capture asked for", 30s), "the peer module asks for a capture");
    Check(online.WaitForLine(".lif was opened by Logger", 30s), "the Logger records the simulator's stream");
    Check(online.WaitForLine("Device 1 Status Changed to DISCONNECTED", 30s), "device 1's missing port: disconnected");
    CheckStatusBar(statusBar);

    // The online lock is held: a shell's flock cannot take it, a second online start refuses.
    ProcessRequest flock;
    flock.argv = {"flock", "-n", (data / "ZIRK-Online.lock").string(), "true"};
    const ProcessResult locked = CProcessRunner::Run(flock);
    Check(locked.started && locked.exitCode != 0, "flock -n on ZIRK-Online.lock fails while ZIRK runs online");
    {
        ZirkChild second(zirkFolder, data, {"-c", "-s"}, "second");
        Check(second.WaitForLine("Another ZIRK Online instance is running in current directory.", 60s),
              "a second online start shows the message");
        std::this_thread::sleep_for(1500ms); // the box is drawn
        Check(RunTool({"import", "-window", "root", picture.string()}), "picture of the message: " + picture.string());
        // No one answers the box on this display: the close comes as a logout would bring it.
        Check(second.Terminate(SIGTERM, 30s) == 0, "the second start ends with exit code 0");
        const std::string log = second.Log();
        Check(log.find("IMC registration") == std::string::npos, "the second start runs none of the start-up");
        CheckInOrder(log, {"shutdown (online)", "IMC unregistration", "CloseModule end.", "shutdown done"},
                     "the second start");
        Check(log.find("chip type") == std::string::npos, "the second start remembers no chip type");
    }
    {
        ZirkChild offline(zirkFolder, data, {"-b", "-s"}, "offline");
        Check(offline.WaitForLine("Start-up done: offline", 60s), "an offline start runs beside the online one");
        Check(offline.Terminate(SIGTERM, 30s) == 0, "the offline start closes with exit code 0");
        CheckInOrder(offline.Log(), {"database folder", "start-up done (offline)", "shutdown (offline)", "shutdown done"},
                     "the offline start");
    }

    const int exitCode = online.Terminate(SIGTERM, 60s);
    Check(exitCode == 0, "SIGTERM closes the online start with exit code 0 (got " + std::to_string(exitCode) + ")");
    const std::string log = online.Log();
    CheckInOrder(log,
                 {"IMC registration", " Startup Modules...", "Load Communications...", "starting the dispatcher",
                  "starting the load monitor", "database folder", "device status registration",
                  "loading the database of device 0", "device filters", "starting the error report",
                  "throughput registration", "start-up done (online)", "Signal 15: closing", "shutdown (online)",
                  "throughput unregistration", "Terminating Communication",
                  "stopping the RAM dump supervisor", "stopping the version query and the dispatcher",
                  "automatic deletion off", "stopping the load monitor", "stopping the error report",
                  "IMC unregistration", "closing the modules", "CloseModule end.", "chip type", "shutdown done"},
                 "the online start");
    CheckRecordedLogs(program, data);
    Check(CountOf(log, "Finished CDataReader LoadDatabase (Device0)") == 1, "device 0's database is read once");
    const auto started = LineTime(log, "Command line:");
    const auto ready = LineTime(log, "start-up done (online)");
    const auto loaded = LineTime(log, "Loaded database devid: 0");
    if (started && ready && loaded)
        std::printf("start-up time from the command line: %ld ms to start-up done, %ld ms to device 0's database\n",
                    *ready - *started, *loaded - *started);
    if (g_failures) {
        std::printf("--- online trace log\n%s\n--- online output\n%s\n", log.c_str(), online.Output().c_str());
        std::printf("--- simulator\n%s\n", devsim.Output().c_str());
    }
    devsim.Stop();
    std::printf("%d failed\n", g_failures);
    return g_failures ? 1 : 0;
}
