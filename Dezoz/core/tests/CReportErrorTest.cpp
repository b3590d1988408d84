/*
 * Checks an error log written to ReportError.txt in a given folder, by reading the file back as
 * UTF-16LE text. Lines are kept only when the report is both enabled and in offline mode, so the
 * tests set the two switches in different combinations and orders. Each calls Stop before it looks
 * at the file, since the closing line is expected by then.
 */
#include "core/CReportError.h"

#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

namespace {

std::string ReportText(const std::string& path)
{
    return CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(path));
}

TEST(CReportErrorTest, OfflineReportWritesErrorLinesAndEndsWithTheEndLine)
{
    zirktest::TempDir dir;
    CReportError report(dir.Path());
    report.SetEnable(true);
    report.SetMode(true);
    EXPECT_TRUE(report.IsAvailable());
    std::thread other([&] { report.WriteLog("bad frame 7"); });
    other.join();
    report.WriteLog("bad frame 7"); // repeated lines are kept
    report.Stop();

    const std::string text = ReportText(dir / "ReportError.txt");
    static const std::regex line(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} T:[0-9A-F]{4,}   ERROR: bad frame 7\r\n)");
    // The distance between the iterators is the number of matches: one line from the other thread
    // and one from this thread. Lines merged or cut by each other would not match the pattern.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 2)
        << text;
    EXPECT_THAT(text, ::testing::StartsWith("ZIRK trace file\r\n"));
    EXPECT_THAT(text, ::testing::EndsWith("/*----------------------End-------------------*/ \r\n"));
}

TEST(CReportErrorTest, OnlineOrDisabledWritesNothing)
{
    zirktest::TempDir dir;
    CReportError report(dir.Path());
    report.SetEnable(true);
    report.SetMode(false); // online
    EXPECT_FALSE(report.IsAvailable());
    report.WriteLog("not written");
    report.Stop();
    EXPECT_THAT(ReportText(dir / "ReportError.txt"), ::testing::Not(::testing::HasSubstr("not written")));

    zirktest::TempDir other;
    CReportError disabled(other.Path());
    disabled.SetMode(true);
    disabled.WriteLog("not written");
    disabled.Stop(); // never enabled: nothing to close
    EXPECT_FALSE(std::filesystem::exists(other / "ReportError.txt"));
}

TEST(CReportErrorTest, EnablingAgainStartsTheFileAnew)
{
    zirktest::TempDir dir;
    CReportError report(dir.Path());
    report.SetMode(true);
    report.SetEnable(true);
    report.WriteLog("first run");
    // No SetEnable(false) comes between: the second call by itself must discard what the first run
    // wrote.
    report.SetEnable(true);
    report.WriteLog("second run");
    report.Stop();
    const std::string text = ReportText(dir / "ReportError.txt");
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("first run")));
    EXPECT_THAT(text, ::testing::HasSubstr("second run"));
}

TEST(CReportErrorTest, AFolderThatCannotHoldTheFileDropsLines)
{
    zirktest::TempDir dir;
    // Only dir exists, not the folder below it, and the last check shows that the report does not
    // create it.
    CReportError report(dir / "missing");
    report.SetMode(true);
    report.SetEnable(true);
    report.WriteLog("dropped");
    report.Stop();
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
