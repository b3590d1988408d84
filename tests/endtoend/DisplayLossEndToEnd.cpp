// Losing the display in the middle of a capture, as a dropped remote session loses it: ZIRK runs
// online on an X server of the driver's own against the simulated device, the Logger records
// (the capture peer asks for it), and the driver ends that X server. ZIRK must close the way a
// quit signal closes it, in order, and end with its display-lost exit code: every log finished
// with its index in step, no crash file, no sanitizer report, no death by a signal (so no core).
#include "CDevsimProcess.h"
#include "EndToEndSupport.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The exit code ZIRK names for a run its display left.
constexpr int kExitDisplayLost = 3;

std::vector<fs::path> CrashFiles(const fs::path& data)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data / "Logs", error))
        if (entry.path().filename().string().starts_with("zirk_crashlog-"))
            found.push_back(entry.path());
    return found;
}

TEST(DisplayLossEndToEnd, ACaptureEndsInOrderWithItsLogsWhole)
{
    const fs::path program = ZIRK_PROGRAM_DIR;
    const zirktest::TempDir scratch;
    const fs::path root = scratch.Path();
    const fs::path data = root / "data";
    const fs::path zirkFolder = root / "program";
    ASSERT_TRUE(endtoend::MakeProgramFolder(program, {{"libCommand.so", ZIRK_CAPTURE_PEER}}, zirkFolder));
    endtoend::UseScratchHome(root, data);

    endtoend::XServer server(ZIRK_XVFB, root / "xvfb.out");
    ASSERT_FALSE(server.Display().empty()) << zirktest::ReadFile((root / "xvfb.out").string());
    setenv("DISPLAY", server.Display().c_str(), 1);

    CDevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(endtoend::StartDevice(devsim, program, data, 2000, error)) << error;

    endtoend::ZirkChild zirk(zirkFolder, data, {"-c", "-s"}, "display-loss");
    ASSERT_TRUE(zirk.Started());
    const auto report = [&] { return endtoend::Report(zirk, devsim); };
    ASSERT_TRUE(zirk.WaitForLine("Start-up done: online", 60s)) << report();
    ASSERT_TRUE(zirk.WaitForLine("end-to-end peer: capture asked for", 60s)) << report();
    ASSERT_TRUE(zirk.WaitForLine(".lif was opened by Logger", 30s)) << report();

    server.End();
    const int exitCode = zirk.WaitForExit(60s);
    EXPECT_EQ(exitCode, kExitDisplayLost) << "128 + n: ended by signal n; -1: still running\n" << report();

    // The close a quit signal runs, in its order.
    const std::string log = zirk.Log();
    std::string missing;
    size_t last = 0;
    for (const char* line : {"The display is gone: closing", "shutdown (online)", "stopping the Logger",
                             "closing the modules", "shutdown done"}) {
        const size_t at = log.find(line, last);
        if (at == std::string::npos)
            missing += std::string(" \"") + line + "\"";
        else
            last = at;
    }
    EXPECT_TRUE(missing.empty()) << "not logged in order:" << missing << "\n" << report();
    EXPECT_EQ(CrashFiles(data), std::vector<fs::path>{});
    const std::string output = zirk.Output();
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;

    const std::vector<endtoend::RecordedLog> logs = endtoend::RecordedLogs(program, data);
    ASSERT_FALSE(logs.empty()) << "the capture left no log";
    uint64_t records = 0;
    for (const endtoend::RecordedLog& recorded : logs) {
        EXPECT_EQ(recorded.state, "finished") << recorded.path;
        EXPECT_FALSE(recorded.numbers.empty()) << recorded.path;
        EXPECT_EQ(recorded.indexNumbers, recorded.numbers) << recorded.path << "'s index";
        records += recorded.records;
    }
    EXPECT_GT(records, 0u);
    std::printf("exit code %d; %zu logs, %llu records\n", exitCode, logs.size(), static_cast<unsigned long long>(records));
    devsim.Stop();
}

} // namespace
