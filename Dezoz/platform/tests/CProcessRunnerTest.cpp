/*
 * Runs real command-line programs through the process runner. Run blocks until the child ends or
 * its time is up and returns output, exit code and error together; StartDetached returns a pid
 * while the child still runs, and WaitDetachedEnded later tells that it is gone.
 */
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(CProcessRunnerTest, OutputsExitCodeAndInput)
{
    struct Case {
        std::vector<std::string> argv;
        std::string stdinData;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{"sh", "-c", "printf 'a b'; printf err >&2; exit 3"}, "", 3, "a b", "err"},
        {{"cat"}, "fed through stdin", 0, "fed through stdin", ""},
        // Arguments reach the child as they are: nothing is interpreted by a shell.
        {{"printf", "%s|", "$HOME", "a;b", "*"}, "", 0, "$HOME|a;b|*|", ""},
    };
    for (const auto& c : cases) {
        ProcessRequest req;
        req.argv = c.argv;
        req.stdinData = c.stdinData;
        ProcessResult r = CProcessRunner::Run(req);
        // An exit code of 3 still counts as started: starting and succeeding are separate answers.
        EXPECT_TRUE(r.started) << r.error;
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.argv[0];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CProcessRunnerTest, LargeOutputIsReadWhileTheChildRuns)
{
    ProcessRequest req;
    // Far more than a pipe holds, so a runner that read only after the child's exit would wait for
    // ever on a child blocked in its write.
    req.argv = {"head", "-c", "5000000", "/dev/zero"};
    ProcessResult r = CProcessRunner::Run(req);
    EXPECT_TRUE(r.Succeeded()) << r.error;
    EXPECT_EQ(r.out.size(), 5000000u);
    // The limit cuts what is kept, not what the child may write: it still ends with success.
    req.maxOutputBytes = 1000;
    r = CProcessRunner::Run(req);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.out.size(), 1000u);
}

TEST(CProcessRunnerTest, HangingChildAndItsChildrenAreKilledAtTheTimeout)
{
    ProcessRequest req;
    // The background sleep inherits the output pipes. If only the shell were killed, they would
    // stay open for 30 seconds and the bound of 5 seconds below would fail.
    req.argv = {"sh", "-c", "sleep 30 & sleep 30"};
    req.timeout = 300ms;
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = CProcessRunner::Run(req);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_NE(r.error.find("did not finish"), std::string::npos);
}

TEST(CProcessRunnerTest, MissingProgramIsAFailureWithAReason)
{
    ProcessRequest req;
    req.argv = {"/nonexistent/zirk-no-such-program"};
    ProcessResult r = CProcessRunner::Run(req);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(CProcessRunner::FindOnPath("zirk-no-such-program").empty());
    EXPECT_EQ(CProcessRunner::FindOnPath("sh").substr(0, 1), "/");
}

TEST(CProcessRunnerTest, OurDescriptorsDoNotLeakIntoTheChild)
{
    char path[] = "/tmp/zirk-fd-XXXXXX";
    int fd = mkostemp(path, O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ProcessRequest req;
    // The closing true sets the exit code to 0 even when readlink fails on a descriptor that has
    // closed meanwhile.
    req.argv = {"sh", "-c", "for f in /proc/$$/fd/*; do readlink $f; done; true"};
    ProcessResult r = CProcessRunner::Run(req);
    close(fd);
    unlink(path);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.out.find(path), std::string::npos) << r.out;
}

TEST(CProcessRunnerTest, WorkingDirectory)
{
    ProcessRequest req;
    req.argv = {"pwd"};
    req.workingDir = "/tmp";
    EXPECT_EQ(CProcessRunner::Run(req).out, "/tmp\n");
}

} // namespace

// A detached child runs on its own and is reaped when it ends: no zombie stays behind it.
TEST(CProcessRunnerTest, DetachedChildrenAreReapedAndNeverWaitedFor)
{
    const auto zombie = [](int pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state letter follows the program name in parentheses, and Z marks a zombie. Once a
        // child is reaped its stat file is gone, the line stays empty and the answer is false.
        return line.find(") Z ") != std::string::npos;
    };
    // It outlives the call: the start returns while the child still sleeps.
    const DetachedStart slow = CProcessRunner::StartDetached({"sleep", "0.3"});
    ASSERT_TRUE(slow.started) << slow.error;
    const DetachedStart quick = CProcessRunner::StartDetached({"true"});
    ASSERT_TRUE(quick.started) << quick.error;
    EXPECT_TRUE(CProcessRunner::WaitDetachedEnded(quick.pid, std::chrono::seconds(20)));
    EXPECT_TRUE(CProcessRunner::WaitDetachedEnded(slow.pid, std::chrono::seconds(20)));
    EXPECT_FALSE(zombie(quick.pid));
    EXPECT_FALSE(zombie(slow.pid));

    const DetachedStart missing = CProcessRunner::StartDetached({"/no/such/program"});
    // A program that cannot be executed is reported by the start itself, with no pid to wait for.
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error.find("/no/such/program"), std::string::npos) << missing.error;
}
