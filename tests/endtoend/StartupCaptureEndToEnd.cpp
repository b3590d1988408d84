// ZIRK started online as `./zirk run` starts it, on a real X server, against the simulated device
// on a pseudo-terminal, with nothing pressed: the main window's play state is "started" from its
// start, so the Logger records from the first messages. Within 5 s of the start-up's end a log
// grows in omni_data, and the tool lists its records while it is written. After SIGTERM the log
// names device 0 with the trace protocol.
//
// Then ZIRK starts offline from a scratch program folder that holds the open peer
// (OfflineOpenPeerModule.cpp): once the start-up is done the peer opens both viewers and drops
// the recorded log on the window. Both viewers list its rows (the signalling viewer only does
// for a trace device), and the log and its index are left as they were, bytes and time.
#include "CDevsimProcess.h"
#include "EndToEndSupport.h"

#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<fs::path> LogsIn(const fs::path& folder)
{
    std::vector<fs::path> logs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".otr")
            logs.push_back(entry.path());
    std::sort(logs.begin(), logs.end());
    return logs;
}

uintmax_t SizeOf(const fs::path& file)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

struct OnDisk {
    std::string bytes;
    fs::file_time_type modified;
    bool operator==(const OnDisk&) const = default;
};

OnDisk Look(const fs::path& file)
{
    std::error_code error;
    return {endtoend::ReadFile(file), fs::last_write_time(file, error)};
}

// "end-to-end peer: rows TraceDeck <n> CallflowDesk <m>" of the trace log: {n, m}.
std::pair<int, int> PeerRows(const std::string& log)
{
    const std::string mark = "end-to-end peer: rows TraceDeck ";
    const size_t at = log.find(mark);
    int traceDeck = 0, callflow = 0;
    if (at != std::string::npos)
        std::sscanf(log.c_str() + at + mark.size(), "%d CallflowDesk %d", &traceDeck, &callflow);
    return {traceDeck, callflow};
}

TEST(StartupCaptureEndToEnd, ALogGrowsFromStartUpWithNoButtonPressed)
{
    const fs::path program = ZIRK_PROGRAM_DIR;
    const zirktest::TempDir scratch;
    const fs::path root = scratch.Path();
    const fs::path data = root / "data";
    const fs::path logs = data / "omni_data";
    endtoend::UseScratchHome(root, data);

    // The rate `./zirk run` uses.
    CDevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(endtoend::StartDevice(devsim, program, data, 100, error)) << error;

    endtoend::ZirkChild zirk(program, data, {"-c", "-s"}, "startup-capture");
    ASSERT_TRUE(zirk.Started());
    const auto report = [&] { return endtoend::Report(zirk, devsim); };
    ASSERT_TRUE(zirk.WaitForLine("Start-up done: online", 60s)) << report();
    const auto ready = std::chrono::steady_clock::now();

    // A log that grows: two looks at its size, the second larger.
    fs::path log;
    uintmax_t firstSize = 0;
    const bool grows = zirktest::Eventually(
        [&] {
            const auto found = LogsIn(logs);
            if (found.empty())
                return false;
            if (log != found.front()) {
                log = found.front();
                firstSize = SizeOf(log);
                return false;
            }
            return SizeOf(log) > firstSize && firstSize > 0;
        },
        5s, 100ms);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
    ASSERT_TRUE(grows) << "no growing log in " << logs << " within 5 s of start-up (" << log << ", " << SizeOf(log)
                       << " bytes)\n" << report();
    std::printf("%s grows %.2f s after start-up\n", log.filename().c_str(), seconds);

    const ProcessResult listed = endtoend::Tool(program, {"log", "list", log.string()});
    EXPECT_TRUE(listed.Succeeded()) << listed.error << listed.err;
    EXPECT_GT(endtoend::ListedRecords(listed.out), 0u) << listed.out.substr(0, 2000);

    EXPECT_EQ(zirk.Terminate(SIGTERM, 60s), 0) << report();
    const ProcessResult info = endtoend::Tool(program, {"log", "info", log.string()});
    ASSERT_TRUE(info.Succeeded()) << info.error << info.err;
    EXPECT_NE(info.out.find("state: finished"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("device 0: value 1,"), std::string::npos)
        << "device 0 is stored with the trace protocol\n" << info.out;
    devsim.Stop();

    // Offline, the log as a person opens it, in both viewers.
    const fs::path index = fs::path(log).replace_extension(".lif");
    fs::last_write_time(log, fs::file_time_type::clock::now() - 1h);
    const OnDisk logBefore = Look(log), indexBefore = Look(index);
    const fs::path offlineProgram = root / "program";
    ASSERT_TRUE(endtoend::MakeProgramFolder(program, {{"libCommand.so", ZIRK_OPEN_PEER}}, offlineProgram));
    const fs::path request = root / "open-request";
    setenv("ZIRK_E2E_OPEN_REQUEST", request.c_str(), 1);
    endtoend::ZirkChild offline(offlineProgram, data, {"-b", "-s"}, "offline-open");
    ASSERT_TRUE(offline.WaitForLine("Start-up done: offline", 60s)) << offline.Log() << offline.Output();
    {
        std::ofstream written(root / "open-request.new");
        written << log.string() << '\n';
    }
    fs::rename(root / "open-request.new", request);
    ASSERT_TRUE(offline.WaitForLine("end-to-end peer: rows", 90s)) << offline.Log() << offline.Output();
    const auto [traceDeck, callflow] = PeerRows(offline.Log());
    EXPECT_GT(traceDeck, 0) << "the log viewer lists the log";
    EXPECT_GT(callflow, 0) << "the signalling viewer lists the log: device 0 is a trace device";
    const fs::path picture = fs::path(ZIRK_SCREENSHOTS) / "offline-open-recorded.png";
    fs::create_directories(picture.parent_path());
    EXPECT_TRUE(endtoend::RunTool({"import", "-window", "root", picture.string()})) << picture;
    std::printf("rows: TraceDeck %d, CallflowDesk %d; picture %s\n", traceDeck, callflow, picture.c_str());
    EXPECT_EQ(offline.Terminate(SIGTERM, 60s), 0) << offline.Log();
    EXPECT_TRUE(Look(log) == logBefore) << "opening the log changed it";
    EXPECT_TRUE(Look(index) == indexBefore) << "opening the log changed its index";
}

} // namespace
