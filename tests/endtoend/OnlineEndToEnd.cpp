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
#include "EndToEndSupport.h"

#include "platform/CProcessRunner.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using endtoend::MakeProgramFolder;
using endtoend::RunTool;
using endtoend::SetConfig;
using endtoend::StartDevice;
using endtoend::UseScratchHome;
using endtoend::ZirkChild;

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++g_failures;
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
    uint64_t records = 0;
    const std::vector<endtoend::RecordedLog> logs = endtoend::RecordedLogs(program, data);
    for (const endtoend::RecordedLog& log : logs) {
        Check(log.state == "finished", log.path.string() + " is finished");
        Check(!log.numbers.empty() && log.indexNumbers == log.numbers,
              log.path.string() + "'s index covers its records (" + log.numbers + ")");
        records += log.records;
    }
    std::printf("recorded logs checked: %zu, %llu records\n", logs.size(), static_cast<unsigned long long>(records));
    Check(!logs.empty() && records > 0, "the capture left logs with records");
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
    if (!MakeProgramFolder(program, {{"libCommand.so", argv[4]}}, zirkFolder)) {
        std::printf("FAILED: the scratch program folder %s could not be made\n", zirkFolder.c_str());
        return 1;
    }
    UseScratchHome(scratch, data);

    CDevsimProcess devsim;
    std::string error;
    if (!StartDevice(devsim, program, data, 100, error)) {
        std::printf("FAILED: the simulator did not start on slot 0: %s\n", error.c_str());
        return 1;
    }
    // Device 1 is enabled on a port that is not there: its pane shows it disconnected.
    const std::string slot1 = "Communications\\Device_1_Settings\\";
    Check(SetConfig(program, data,
                    {{slot1 + "Enabled", "1"},
                     {slot1 + "ProtocolType", "RawData"},
                     {slot1 + "COMName", "/dev/zirk-end-to-end-no-such-port"}}),
          "slot 1 points at a missing port");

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
