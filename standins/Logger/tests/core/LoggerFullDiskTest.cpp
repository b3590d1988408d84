// A disk that really fills: a tmpfs of 4 MiB in a user and mount namespace of its own. The
// write that finds no room leaves no half record, recording stops, the user is told once.
#include "LoggerTestSupport.h"
#include "storage/COmnitraceFile.h"

#include <TestHelpers.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr const char* kTmpfsFolder = "ZIRK_LOGGER_TMPFS";

// Runs a program with its arguments; its exit status, or -1 when it could not run.
int RunProgram(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The child's part, inside the namespace with the tmpfs mounted.
ZIRK_TEST_HELPER(LoggerRecordsUntilTheDiskIsFull)
{
    const char* folder = std::getenv(kTmpfsFolder);
    ASSERT_TRUE(folder) << kTmpfsFolder << " names the mounted folder";
    loggertest::ManualProbe probe; // says there is room: the write itself finds there is none
    loggertest::Boxes boxes;
    CMessageDispatcher dispatcher;
    CLoggerSettings settings;
    settings.minFreeBytes = 0;
    CLogger logger(loggertest::MakeParts(std::string(folder) + "/omni_data", probe, boxes, true, &dispatcher, settings));
    logger.Init();
    logger.Recorder().SetRecording(true);
    uint64_t fed = 0;
    while (!logger.Recorder().GetStatus().diskFull && fed < 200000) {
        ASSERT_TRUE(loggertest::Feed(dispatcher, logger.Recorder(), fed, 500, 0, 1000));
        fed += 500;
        logger.Recorder().Sync();
    }
    logger.Recorder().CheckDisk(); // no more room than at the refused write: still stopped
    const auto status = logger.Recorder().GetStatus();
    ASSERT_TRUE(status.diskFull) << fed << " messages fitted";
    EXPECT_EQ(boxes.Texts().size(), 1u);
    const auto logs = CLogFolder(std::string(folder) + "/omni_data").Logs();
    ASSERT_EQ(logs.size(), 1u);
    COmnitraceFile log;
    ASSERT_TRUE(log.Open(logs[0], 0, 0, 1)) << log.GetLastErrorText();
    EXPECT_FALSE(log.IsRecoveredInMemory()) << "the log was finished with its header";
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t records = 0;
    while (log.GetNextMessage(message)) {
        ASSERT_EQ(message->GetMessageNumber(), records) << "whole records, in order";
        ASSERT_EQ(message->GetDataLength(), 1000u);
        ++records;
    }
    EXPECT_EQ(records, status.recorded);
    EXPECT_EQ(records + status.unrecorded, fed) << "what was not written is counted";
}

TEST(LoggerFullDisk, AWriteRefusedForWantOfSpaceLeavesNoHalfRecord)
{
    if (RunProgram({"unshare", "-rm", "true"}) != 0)
        GTEST_SKIP() << "user namespaces are not allowed here: no tmpfs of our own to fill";
    zirktest::TempDir dir;
    const std::string mount = dir / "small";
    fs::create_directories(mount);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    setenv(kTmpfsFolder, mount.c_str(), 1);
    const int status = RunProgram({"unshare", "-rm", "sh", "-c",
                                   "mount -t tmpfs -o size=4m none \"$1\" && exec \"$2\" \"$3\"", "sh", mount,
                                   self, zirktest::HelperArgument("LoggerRecordsUntilTheDiskIsFull")});
    unsetenv(kTmpfsFolder);
    EXPECT_EQ(status, 0) << "the child's checks (its output is above)";
}

} // namespace
