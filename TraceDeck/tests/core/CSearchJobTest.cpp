#include "TraceLogCapture.h"
#include "core/CSearchJob.h"

#include <CaseRuleCases.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

struct MatchCase {
    const char* what;
    std::string keyword;
    std::string selector;
    std::string current;
    int matchCase;
    int wholeWord;
    int useExpression;
    std::string column;
    std::string text;
    bool hit;
};

} // namespace

TEST(CSearchJobTest, MatchFollowsTheSettings)
{
    const std::string padded = "  ERROR 5\r\n";
    const MatchCase cases[] = {
        {"trimmed text holds the keyword, any case", "err", "AllColumns", "", 0, 0, 0, "Message", padded, true},
        {"whole word wants the whole cell", "err", "AllColumns", "", 0, 1, 0, "Message", padded, false},
        {"whole word after the trim", "error 5", "AllColumns", "", 0, 1, 0, "Message", padded, true},
        {"match case", "err", "AllColumns", "", 1, 0, 0, "Message", "ERROR", false},
        {"match case, same case", "ERR", "AllColumns", "", 1, 0, 0, "Message", "ERROR", true},
        {"match case, whole word", "ERROR", "AllColumns", "", 1, 1, 0, "Message", "\tERROR ", true},
        {"an anchored expression after the trim", "", "AllColumns", "", 0, 1, 1, "Message", "  abcdef", true},
        {"lower-case AllColumns is a column name in plain mode", "err", "allcolumns", "", 0, 0, 0, "Message", "err",
         false},
        {"lower-case AllColumns is every column with an expression", "", "allcolumns", "", 0, 0, 1, "Message",
         "abc", true},
        {"CurrentColumn with an empty name", "err", "CurrentColumn", "", 0, 0, 0, "Message", "err", false},
        {"CurrentColumn with an empty name, an unnamed column", "err", "CurrentColumn", "", 0, 0, 0, "", "err", true},
        {"currentcolumn in any case", "err", "currentcolumn", "message", 0, 0, 0, "Message", "err", true},
        {"a selected column is compared exactly in plain mode", "err", "message", "", 0, 0, 0, "Message", "err",
         false},
        {"and without regard to case with an expression", "", "message", "", 0, 0, 1, "Message", "abc", true},
        {"another column", "err", "Message", "", 0, 0, 0, "PC Time", "err", false},
        {"an empty keyword is in every text", "", "AllColumns", "", 0, 0, 0, "Message", "x", true},
    };
    for (const MatchCase& c : cases) {
        CSearchJob job;
        if (c.useExpression) {
            ASSERT_TRUE(job.CheckRegexString("^abc", c.matchCase)) << c.what;
        }
        job.SetSearchParams(c.keyword, c.selector, c.current, c.matchCase, c.wholeWord, c.useExpression, 0);
        EXPECT_EQ(job.Match(c.column, c.text), c.hit) << c.what;
    }
}

// The letters the two viewers' finds disagree on: this one upper-cases.
TEST(CSearchJobTest, WithoutMatchCaseTheTextsAreUpperCased)
{
    for (const casetest::CaseRuleCase& c : casetest::kCaseRuleCases) {
        CSearchJob job;
        job.SetSearchParams(c.keyword, "AllColumns", "", 0, 0, 0, 0);
        EXPECT_EQ(job.Match("Message", c.text), c.upperFinds) << c.what;
    }
}

TEST(CSearchJobTest, ExpressionsCompileOrSayWhyNot)
{
    TraceLogCapture log;
    CSearchJob job;
    ASSERT_TRUE(job.CheckRegexString("ab+c", 0));
    EXPECT_FALSE(job.CheckRegexString("(ab", 0));
    const std::string text = log.Text();
    EXPECT_NE(text.find("regex_error: "), std::string::npos) << text;
    // The last good expression stays; case follows the compilation.
    job.SetSearchParams("", "AllColumns", "", 0, 0, 1, 0);
    EXPECT_TRUE(job.Match("Message", "xABBC"));
    ASSERT_TRUE(job.CheckRegexString("ab+c", 1));
    EXPECT_FALSE(job.Match("Message", "xABBC"));
    // Code points, not bytes.
    ASSERT_TRUE(job.CheckRegexString("^信.$", 1));
    EXPECT_TRUE(job.Match("Message", "信号"));
}

TEST(CSearchJobTest, AnExpressionOverALongCellNeitherOverflowsNorOutlivesAStop)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's own record of the call stack has a fixed size that a recursion of
    // a frame or more per character overruns; the other trees check this.
    GTEST_SKIP() << "recursion deeper than the thread sanitizer follows";
#endif
    std::string cell;
    while (cell.size() < 60000)
        cell += "ab";
    CSearchJob job;
    ASSERT_TRUE(job.CheckRegexString("(a|b)*c", 1));
    job.SetSearchParams("", "AllColumns", "", 1, 0, 1, 0);
    EXPECT_TRUE(job.Match("Message", cell + "c"));

    // Without a c every start is tried to the end: a stop ends it.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    EXPECT_FALSE(job.Match("Message", cell, &stop));
    stopper.join();
}

// Repeats of repeats that match nothing try their paths without reading a character: a stop
// ends them all the same (without it this one runs for many minutes).
TEST(CSearchJobTest, RepeatsThatMatchNothingEndAtAStop)
{
    CSearchJob job;
    ASSERT_TRUE(job.CheckRegexString("s*****." + std::string(23, '*') + "x", 1));
    job.SetSearchParams("", "AllColumns", "", 1, 0, 1, 0);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    EXPECT_FALSE(job.Match("Message", "ial), state 12", &stop));
    stopper.join();
}
