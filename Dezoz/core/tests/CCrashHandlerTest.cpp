/*
 * Tests crash reporting from the outside: a child process is made to crash in a chosen way, and
 * the parent then examines its exit signal, the report file, the console output and the marker
 * that the next start reads. The crash has to happen in a child because it ends the process.
 * Further tests run in this process and cover the marker without a crash, the file name, and the
 * guard that turns exceptions into log lines. Temporary folders keep the runs apart.
 */
#include "core/CCrashHandler.h"

#include "core/CLog.h"
#include "platform/CProcessRunner.h"
#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace {

using ::testing::HasSubstr;

std::vector<std::string> CrashFiles(const std::string& folder)
{
    // Eight digits of date, then nine of time down to the milliseconds; other files in the folder,
    // such as the marker, do not match.
    static const std::regex name(R"(zirk_crashlog-\d{8}-\d{9}\.dmp)");
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), name))
            found.push_back(entry.path().string());
    }
    return found;
}

// The child receives the report folder, the marker path and the kind of crash as arguments. The
// timeout ends a child that hangs instead of crashing.
ProcessResult RunCrashChild(const std::string& folder, const std::string& marker, const std::string& kind)
{
    ProcessRequest request;
    request.argv = {ZIRK_CORE_CHILD, "crash", folder, marker, kind};
    request.timeout = std::chrono::seconds(60);
    return CProcessRunner::Run(request);
}

// Seconds between the local time written in a crash file's name and now.
double AgeOfName(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    std::tm t{};
    // The prefix "zirk_crashlog-" is 14 characters long, so the year starts at 14 and, after the
    // second dash, the hour at 23. For 20240307-080905045 this gives tm_year 124, tm_mon 2 and
    // 08:09:05; the milliseconds are ignored.
    t.tm_year = std::stoi(name.substr(14, 4)) - 1900;
    t.tm_mon = std::stoi(name.substr(18, 2)) - 1;
    t.tm_mday = std::stoi(name.substr(20, 2));
    t.tm_hour = std::stoi(name.substr(23, 2));
    t.tm_min = std::stoi(name.substr(25, 2));
    t.tm_sec = std::stoi(name.substr(27, 2));
    // With -1 mktime works out daylight saving itself. The zero from the initialiser would mean
    // standard time and put the age an hour off in summer.
    t.tm_isdst = -1;
    return std::difftime(std::time(nullptr), std::mktime(&t));
}

struct CrashCase {
    const char* kind;
    int signal;
    std::vector<std::string> expected; // texts the crash file must hold
};

// GoogleTest finds this by argument-dependent lookup and prints the kind in place of the struct's
// raw bytes.
void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.kind;
}

class CCrashHandlerTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CCrashHandlerTest, FaultingChildLeavesACrashFileNamingTheFunction)
{
    const CrashCase& c = GetParam();
    zirktest::TempDir dir;
    const std::string marker = dir / "crash_pending";
    const ProcessResult result = RunCrashChild(dir.Path(), marker, c.kind);
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_TRUE(result.signaled) << "exit " << result.exitCode << "\n" << result.err;
    // For a signalled child, exitCode holds the signal number.
    EXPECT_EQ(result.exitCode, c.signal);

    const auto files = CrashFiles(dir.Path());
    // Must stop the test on failure, since files[0] is used below.
    ASSERT_EQ(files.size(), 1u) << result.err;
    EXPECT_LT(std::abs(AgeOfName(files[0])), 120) << files[0] << " is not named by the local time";
    const std::string report = zirktest::ReadFile(files[0]);
    EXPECT_THAT(report, HasSubstr("signal: " + std::to_string(c.signal) + " ("));
    EXPECT_THAT(report, HasSubstr("thread: "));
    EXPECT_THAT(report, HasSubstr("backtrace:\n"));
    for (const auto& text : c.expected)
        EXPECT_THAT(report, HasSubstr(text));
    EXPECT_THAT(result.err, HasSubstr(files[0])) << "the console is told where the report is";

    // The next start shows the message once.
    std::string crashFile;
    EXPECT_EQ(CCrashHandler::TakePendingCrashMessage(marker, &crashFile), CCrashHandler::kCrashMessage);
    EXPECT_EQ(crashFile, files[0]);
    // The first call used up the marker, so a second start stays silent.
    EXPECT_EQ(CCrashHandler::TakePendingCrashMessage(marker), "");
}

// The index keeps test names unique, as in segv0. It shifts where the division case is left out:
// that case needs an integer division by zero to trap, as it does on x86.
INSTANTIATE_TEST_SUITE_P(
    Faults, CCrashHandlerTest,
    ::testing::Values(
        CrashCase{"segv", SIGSEGV, {"(SIGSEGV)", "fault address: 0x0000000000000010", "CrashBySegv", "process: "}},
#if defined(__x86_64__) || defined(__i386__)
        CrashCase{"division", SIGFPE, {"(SIGFPE)", "CrashByDivision"}},
#endif
        CrashCase{"thread", SIGSEGV, {"\"CrashWorker\"", "CrashBySegv"}},
        CrashCase{"recursion", SIGSEGV, {"(SIGSEGV)", "CrashByRecursion"}},
        CrashCase{"abort", SIGABRT, {"(SIGABRT)", "CrashByAbort"}},
        CrashCase{"uncaught", SIGABRT, {"uncaught exception: boom\n", "CrashByUncaught"}}),
    [](const auto& info) { return std::string(info.param.kind) + std::to_string(info.index); });

TEST(CCrashHandlerMarker, AReportThatCouldNotBeWrittenStillGivesAMessage)
{
    zirktest::TempDir dir;
    const std::string marker = dir / "crash_pending";
    // The report folder does not exist but the marker's folder does, so the crash is still noted
    // and a different message results.
    const ProcessResult result = RunCrashChild(dir / "no-such-folder", marker, "segv");
    EXPECT_TRUE(result.signaled);
    EXPECT_EQ(CCrashHandler::TakePendingCrashMessage(marker), CCrashHandler::kCrashFailedMessage);
    EXPECT_EQ(CCrashHandler::TakePendingCrashMessage(marker), "");
}

TEST(CCrashHandlerMarker, NoCrashNoMessage)
{
    zirktest::TempDir dir;
    // A preset value shows that the output is left untouched when there is no marker.
    std::string crashFile = "unchanged";
    EXPECT_EQ(CCrashHandler::TakePendingCrashMessage(dir / "crash_pending", &crashFile), "");
    EXPECT_EQ(crashFile, "unchanged");
}

TEST(CCrashHandlerName, CrashFileName)
{
    SYSTEMTIME t;
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 8;
    t.wMinute = 9;
    t.wSecond = 5;
    t.wMilliseconds = 45;
    // Parts are padded with zeros: 8, 9, 5 and 45 become 080905045. AgeOfName and the pattern in
    // CrashFiles depend on these fixed widths.
    EXPECT_EQ(CCrashHandler::CrashFileName("/run/Logs/x", t), "/run/Logs/x/zirk_crashlog-20240307-080905045.dmp");
}

TEST(CCrashHandlerGuard, CaughtExceptionsAreLoggedAndTheCallerGoesOn)
{
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "ZIRK.log"));
    EXPECT_FALSE(CCrashHandler::Guard("PumpMessage()", [] { throw std::runtime_error("bad message"); }));
    // An int is thrown to reach the path for exceptions not derived from std::exception.
    EXPECT_FALSE(CCrashHandler::Guard("Process", [] { throw 42; }));
    EXPECT_TRUE(CCrashHandler::Guard("FuncLoadingDb.", [] {}));
    CLog::GetInstance().Close();
    // The log is stored as UTF-16LE and must be converted before searching for UTF-8 text.
    const std::string log = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "ZIRK.log"));
    EXPECT_THAT(log, HasSubstr("ERROR: CCrashHandler::LogCaughtException"));
    EXPECT_THAT(log, HasSubstr("Exception throw from PumpMessage()"));
    EXPECT_THAT(log, HasSubstr("exception: bad message"));
    EXPECT_THAT(log, HasSubstr("Exception throw from Process"));
    EXPECT_THAT(log, HasSubstr("(not a std::exception)"));
    // A call that does not throw leaves no line in the log.
    EXPECT_THAT(log, ::testing::Not(HasSubstr("FuncLoadingDb.")));
}

} // namespace
