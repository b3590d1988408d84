// A recording process killed with SIGKILL mid-capture: the logs it finished are intact and the
// one it was writing repairs to whole records.
#include "LoggerTestSupport.h"

#include <TestHelpers.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child sees
// the variable set just before.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// The environment variable that carries the folder from the test to its child process.
constexpr const char* kChildFolder = "ZIRK_LOGGER_CHILD_FOLDER";

// The child's part: records into the folder until it is killed.
ZIRK_TEST_HELPER(LoggerRecordsUntilKilled)
{
    const char* folder = std::getenv(kChildFolder);
    ASSERT_TRUE(folder) << kChildFolder << " names the folder";
    loggertest::ManualProbe probe;
    loggertest::Boxes boxes;
    CMessageDispatcher dispatcher;
    CLoggerSettings settings;
    // Logs of 1 MiB fill quickly, so several are finished before the kill. The minimum of 0 keeps
    // the free-space check from ending the recording.
    settings.maxLogBytes = 1024 * 1024;
    settings.minFreeBytes = 0;
    CLogger logger(loggertest::MakeParts(folder, probe, boxes, true, &dispatcher, settings));
    logger.Init();
    logger.Recorder().SetRecording(true);
    // Has no end of its own. SIGKILL runs no destructors, so the last log is left as the writer
    // had it at that moment.
    for (uint64_t i = 0;; ++i) {
        dispatcher.HandleMessage(loggertest::LiveMessage(i));
        // A pause of 2 ms after every 100 messages holds the feed to at most 50000 messages, or 5
        // MB of data, a second.
        if (i % 100 == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The child's part: records a few messages, says so once they are taken, and waits to be killed.
ZIRK_TEST_HELPER(LoggerRecordsAFewAndWaits)
{
    const char* folder = std::getenv(kChildFolder);
    ASSERT_TRUE(folder) << kChildFolder << " names the folder";
    loggertest::ManualProbe probe;
    loggertest::Boxes boxes;
    CMessageDispatcher dispatcher;
    CLoggerSettings settings;
    settings.minFreeBytes = 0;
    CLogger logger(loggertest::MakeParts(folder, probe, boxes, true, &dispatcher, settings));
    logger.Init();
    logger.Recorder().SetRecording(true);
    // Returns only when all 200 are counted and the backlog is empty, so the marker file below
    // cannot appear too early.
    ASSERT_TRUE(loggertest::Feed(dispatcher, logger.Recorder(), 0, 200));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the writer's turn ends
    // The empty file is the signal the parent waits for; the temporary stream creates and closes
    // it within this statement.
    std::ofstream(fs::path(folder) / "taken");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Starts this same test program again with the argument that selects the named helper. Gives the
// child's process id, or -1 when it could not be started; the caller must kill the child and wait
// for it.
pid_t SpawnHelper(const char* name, const std::string& folder)
{
    std::string helper = zirktest::HelperArgument(name);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{self.data(), helper.data(), nullptr};
    // Must be set before the spawn, which copies the environment, and is removed right after so
    // that it does not reach programs started later.
    setenv(kChildFolder, folder.c_str(), 1);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ);
    unsetenv(kChildFolder);
    return spawned == 0 ? child : -1;
}

// Killed within the log's first second, before the writer's first sync: every record it took
// is in the file.
TEST(LoggerKill, RecordsTakenBeforeTheFirstSyncSurviveTheKill)
{
    zirktest::TempDir dir;
    const std::string folder = dir / "omni_data";
    fs::create_directories(folder);
    const pid_t child = SpawnHelper("LoggerRecordsAFewAndWaits", folder);
    ASSERT_GT(child, 0);
    const bool taken = zirktest::Eventually([&] { return fs::exists(fs::path(folder) / "taken"); },
                                            std::chrono::seconds(30));
    // The child is killed and waited for before the result is asserted, since a failed assertion
    // leaves the test and would leave the child running.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(taken) << "the child recorded nothing";
    const std::vector<std::string> logs = CLogFolder(folder).Logs();
    ASSERT_EQ(logs.size(), 1u);
    // The killed child had no chance to finish its log, so it is repaired before it is listed.
    const ProcessResult repair = loggertest::Tool({"log", "repair", logs[0]});
    EXPECT_TRUE(repair.Succeeded()) << repair.err;
    const ProcessResult list = loggertest::Tool({"log", "list", logs[0]});
    ASSERT_TRUE(list.Succeeded()) << list.err;
    const std::vector<uint64_t> numbers = loggertest::ListedNumbers(list.out);
    // The child's dispatcher numbers from 0, so its 200 messages must come back as 0 to 199 with
    // none missing at the end.
    ASSERT_EQ(numbers.size(), 200u);
    for (uint64_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], i);
}

TEST(LoggerKill, FinishedLogsAreIntactAndTheOpenOneRepairsToWholeRecords)
{
    zirktest::TempDir dir;
    const std::string folder = dir / "omni_data";
    const pid_t child = SpawnHelper("LoggerRecordsUntilKilled", folder);
    ASSERT_GT(child, 0);
    CLogFolder logs(folder);
    // Killed once three logs are finished and the open one (the newest) has records on disk.
    const bool enough = zirktest::Eventually([&] {
        const auto all = logs.Logs();
        std::error_code ec;
        // Four logs mean three finished ones and the open one. The 300 KiB asked of the newest put
        // the kill well inside a log and not at its start.
        return all.size() >= 4 && fs::file_size(all.back(), ec) > 300 * 1024;
    }, std::chrono::seconds(60));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(enough) << "the child wrote no logs";

    std::vector<std::string> otr;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".otr")
            otr.push_back(entry.path().string());
    // A directory is listed in no set order. The numbers are followed from log to log and the last
    // one is taken for the open one, so the logs must be in the order they were written.
    std::sort(otr.begin(), otr.end(), [](const std::string& a, const std::string& b) {
        return CLogFolder::TitleBefore(fs::path(a).filename().string(), fs::path(b).filename().string());
    });
    ASSERT_GE(otr.size(), 4u);
    // Runs on across the logs, so a message lost or doubled between two of them is found as well
    // as one inside a log.
    uint64_t next = 0;
    for (size_t i = 0; i < otr.size(); ++i) {
        // Only the newest log is repaired. The others are read just as the kill left them, and
        // must already say that they are finished.
        const bool open = i + 1 == otr.size();
        if (open) {
            const ProcessResult repair = loggertest::Tool({"log", "repair", otr[i]});
            EXPECT_TRUE(repair.Succeeded()) << repair.err;
        }
        const ProcessResult list = loggertest::Tool({"log", "list", otr[i]});
        ASSERT_TRUE(list.Succeeded()) << otr[i] << ": " << list.err;
        const ProcessResult info = loggertest::Tool({"log", "info", otr[i]});
        EXPECT_NE(info.out.find("state: finished"), std::string::npos) << otr[i] << "\n" << info.out;
        for (uint64_t number : loggertest::ListedNumbers(list.out))
            ASSERT_EQ(number, next++) << otr[i];
    }
    // Empty listings would pass the loop above without a single comparison.
    EXPECT_GT(next, 0u);
}

} // namespace
