// The time axes' labels against python's datetime (fixtures/make_time_labels.py writes the
// table), and the system-time axis' alternation.
#include "core/CSysTimeLabeler.h"
#include "core/CTimeLabels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct LabelRow {
    double seconds;
    std::string sysTime;
    std::string duration;
};

// Reads one row per line: seconds, system time and duration, separated by tabs. A file that cannot
// be opened gives no rows instead of an error, and std::stod throws on a line without a number.
std::vector<LabelRow> ReadLabelFixture()
{
    std::ifstream in(ZIRK_SOURCE_DIR "/ChartCtrl/tests/core/fixtures/time_labels.txt");
    std::vector<LabelRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string seconds, sysTime, duration;
        std::getline(fields, seconds, '\t');
        std::getline(fields, sysTime, '\t');
        std::getline(fields, duration, '\t');
        // The file writes a label's line break as backslash and n to keep a row on one line; here
        // it becomes a real one.
        for (std::size_t at; (at = sysTime.find("\\n")) != std::string::npos;)
            sysTime.replace(at, 2, "\n");
        rows.push_back({std::stod(seconds), sysTime, duration});
    }
    return rows;
}

TEST(TimeLabelsTest, MatchPythonsDatetime)
{
    const auto rows = ReadLabelFixture();
    // Without this an unreadable fixture would pass, as the loop would check nothing.
    ASSERT_GE(rows.size(), 10u);
    for (const LabelRow& row : rows) {
        EXPECT_EQ(CTimeLabels::SysTime(row.seconds), row.sysTime) << row.seconds;
        EXPECT_EQ(CTimeLabels::Duration(row.seconds), row.duration) << row.seconds;
    }
}

TEST(TimeLabelsTest, NamedCases)
{
    EXPECT_EQ(CTimeLabels::SysTime(-1), "N/A");
    EXPECT_EQ(CTimeLabels::SysTime(0), "1970-01-01\n0:0:0.0");
    // 3725.5 s is 1 h (3600), 2 min (120), 5 s and 500 ms.
    EXPECT_EQ(CTimeLabels::Duration(3725.5), "1:2:5.500");
    EXPECT_EQ(CTimeLabels::Duration(100 * 3600.0), "100:0:0.0");
    EXPECT_EQ(CTimeLabels::Duration(-1), "N/A");
    EXPECT_EQ(CTimeLabels::SysTime(std::numeric_limits<double>::quiet_NaN()), "N/A");
}

TEST(TimeLabelsTest, SysTimeAxisLabelsEveryOtherTickFromTheSecond)
{
    CSysTimeLabeler labeler;
    EXPECT_EQ(labeler.Next(0), "");
    EXPECT_EQ(labeler.Next(0), "1970-01-01\n0:0:0.0");
    EXPECT_EQ(labeler.Next(1), "");
    // Three calls have left a real label due next; restarting makes the next one empty again.
    labeler.Restart();
    EXPECT_EQ(labeler.Next(0), "");
    EXPECT_EQ(labeler.Next(60), "1970-01-01\n0:1:0.0");
}

} // namespace
