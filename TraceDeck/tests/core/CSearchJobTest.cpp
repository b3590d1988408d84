/*
 * Checks when a search calls a text a hit, for one cell and for a whole row. CheckRegexString
 * compiles an expression, SetSearchParams sets the keyword, the column choice and the switches,
 * and Match, MatchText or MatchRow then answers from both. An expression must be compiled before
 * it is matched, and its case rule is fixed at that moment. CSearchRow gathers a row's cells so
 * that one MatchRow call can stand for MatchText on each cell, and the last test checks how such a
 * row is built and cut.
 */
#include "TraceLogCapture.h"
#include "core/CSearchJob.h"
#include "core/CSearchRow.h"

#include <CaseRuleCases.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// One group of settings, one cell and the expected answer. The current field names the column that
// CurrentColumn stands for. Expression cases leave keyword empty, as their pattern is compiled in
// the loop.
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
    // Column names follow the mode: plain search compares AllColumns and a named column exactly,
    // while an expression search ignores their case. CurrentColumn ignores case in plain mode too,
    // both in the selector and in the column it points at. Whole word does not bind an expression:
    // ^abc hits abcdef with it set.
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
        // A new job for each case keeps an expression or setting from carrying over to the next.
        CSearchJob job;
        if (c.useExpression) {
            // The case switch has to be given here as well as to SetSearchParams, because an
            // expression takes its case rule when it is compiled.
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
    // Must exist before the failing compilation below, so that the message it logs is captured.
    TraceLogCapture log;
    CSearchJob job;
    ASSERT_TRUE(job.CheckRegexString("ab+c", 0));
    EXPECT_FALSE(job.CheckRegexString("(ab", 0));
    const std::string text = log.Text();
    EXPECT_NE(text.find("regex_error: "), std::string::npos) << text;
    // The last good expression stays; case follows the compilation.
    job.SetSearchParams("", "AllColumns", "", 0, 0, 1, 0);
    // The failed "(ab" has not replaced "ab+c", which was compiled without regard to case and so
    // finds ABBC.
    EXPECT_TRUE(job.Match("Message", "xABBC"));
    ASSERT_TRUE(job.CheckRegexString("ab+c", 1));
    // SetSearchParams was not called again and its case switch is still 0; the new compilation
    // alone turns the hit into a miss.
    EXPECT_FALSE(job.Match("Message", "xABBC"));
    // Code points, not bytes.
    ASSERT_TRUE(job.CheckRegexString("^信.$", 1));
    // The second character takes three bytes in UTF-8. A dot that took one byte would leave two
    // before the end anchor and miss.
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
    // The group repeats once per character, so a matcher that recursed on the call stack for each
    // round would go some 60000 levels deep.
    ASSERT_TRUE(job.CheckRegexString("(a|b)*c", 1));
    job.SetSearchParams("", "AllColumns", "", 1, 0, 1, 0);
    EXPECT_TRUE(job.Match("Message", cell + "c"));

    // Without a c every start is tried to the end: a stop ends it.
    std::atomic<bool> stop{false};
    // From each start the group runs to the end of the cell and finds no c, which adds up to
    // roughly 60000 * 60000 / 2, or 1.8 billion, steps. The stop cuts this short after about 50
    // ms.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    // A stopped match answers false, the same as a miss.
    EXPECT_FALSE(job.Match("Message", cell, &stop));
    // The thread writes to a local by reference and must be joined before that local goes;
    // destroying a joinable thread would also end the program.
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
    // The text holds no x, so no path can succeed and the answer is false either way. What counts
    // is that the call returns soon after the stop.
    EXPECT_FALSE(job.Match("Message", "ial), state 12", &stop));
    stopper.join();
}

// Matching a row in one call must not find what no cell holds (a hit across two cells, an
// anchor at a cell's edge) nor miss what one does.
TEST(CSearchJobTest, ARowAnswersAsItsCellsOneByOne)
{
    struct RowCase {
        const char* what;
        std::string keyword; // or pattern
        int useExpression;
        int matchCase;
        int wholeWord;
        std::vector<std::string> cells;
        bool hit;
    };
    // Cells stay apart whatever the pattern allows between them: a[^z]b, a\Db and a\sb would
    // accept a separator between xa and by, yet must miss. The keyword a, line feed, b hits inside
    // one cell but not over the cells a and b. The stray bytes C3 and 89 would form one letter if
    // joined, so they too must miss.
    const RowCase cases[] = {
        {"plain in the second cell", "bc", 0, 1, 0, {"x", "abcd"}, true},
        {"plain across two cells", "ab", 0, 1, 0, {"xa", "by"}, false},
        {"plain over the trimmed edges", "a b", 0, 1, 0, {"xa ", " by"}, false},
        {"a keyword with a line feed", "a\nb", 0, 1, 0, {"a", "b"}, false},
        {"a keyword with a line feed within a cell", "a\nb", 0, 1, 0, {"x", "a\nb"}, true},
        {"no case, ASCII", "ERR", 0, 0, 0, {"ok", "an error"}, true},
        {"no case, a cell outside ASCII", "\xC3\x89T\xC3\x89", 0, 0, 0, {"x", "\xC3\xA9t\xC3\xA9"}, true},
        {"no case, a stray byte before the next cell", "\xC3\x89", 0, 0, 0, {"a\xC3", "\x89"}, false},
        {"an empty keyword, an empty cell", "", 0, 1, 0, {""}, true},
        {"no cell", "", 0, 1, 0, {}, false},
        {"whole word is a whole cell", "err", 0, 0, 1, {"error", " Err "}, true},
        {"whole word is not a run of cells", "a\nb", 0, 1, 1, {"a", "b"}, false},
        {"an expression in the last cell", "b+c", 1, 1, 0, {"x", "y", "abbc"}, true},
        {"an expression across two cells", "a.*b", 1, 1, 0, {"xa", "by"}, false},
        {"a start anchor at a later cell", "^by", 1, 1, 0, {"xa", "by"}, true},
        {"a start anchor mid cell", "^y", 1, 1, 0, {"xa", "by"}, false},
        {"an end anchor at an earlier cell", "a$", 1, 1, 0, {"xa", "by"}, true},
        {"an empty cell matches both anchors", "^$", 1, 1, 0, {"a", "", "b"}, true},
        {"an empty last cell", "^$", 1, 1, 0, {"a", ""}, true},
        {"no empty cell", "^$", 1, 1, 0, {"a", "b"}, false},
        {"a word boundary at a cell end", "a\\b", 1, 1, 0, {"xa", "by"}, true},
        {"no word boundary within", "x\\B", 1, 1, 0, {"xa", "bx"}, true},
        {"a look-ahead at a cell end", "a(?!\\s)", 1, 1, 0, {"xa", "by"}, true},
        {"a look-ahead wanting the next cell", "a(?=b)", 1, 1, 0, {"xa", "by"}, false},
        {"white space across cells", "a\\sb", 1, 1, 0, {"xa", "by"}, false},
        {"a negated class across cells", "a[^z]b", 1, 1, 0, {"xa", "by"}, false},
        {"a non-digit across cells", "a\\Db", 1, 1, 0, {"xa", "by"}, false},
        {"a class range over the line feed", "a[\\x00-\\x20]b", 1, 1, 0, {"xa", "by"}, false},
        {"a line feed within a cell", "a\\nb", 1, 1, 0, {"x", "a\nb"}, true},
        {"an anchor beside a cell's own line feed", "^b", 1, 1, 0, {"x", "a\nb"}, false},
        {"no case", "ERR", 1, 0, 0, {"x", "an error"}, true},
        {"a back reference within a cell", "(a)x\\1", 1, 1, 0, {"a", "axa"}, true},
        {"a back reference across cells", "(a)\\s*\\1", 1, 1, 0, {"xa", "ay"}, false},
    };
    for (const RowCase& c : cases) {
        CSearchJob job;
        if (c.useExpression) {
            ASSERT_TRUE(job.CheckRegexString(c.keyword, c.matchCase)) << c.what;
        }
        job.SetSearchParams(c.keyword, "AllColumns", "", c.matchCase, c.wholeWord, c.useExpression, 0);
        CSearchRow row;
        bool byCells = false;
        for (const std::string& cell : c.cells) {
            row.Add(cell);
            // MatchText stands first, so it runs on every cell even after a hit.
            byCells = job.MatchText(cell) || byCells;
        }
        // The cell-by-cell answer is held against the table first, so a wrong expectation can be
        // told from a row that differs from its cells.
        EXPECT_EQ(byCells, c.hit) << c.what;
        EXPECT_EQ(job.MatchRow(row), c.hit) << c.what;
    }
}

// A cell written straight into the row is trimmed as one added whole; a dropped cell, or the
// first one dropped afterwards, leaves the row the others make.
TEST(CSearchRowTest, CellsWrittenInPlaceAreTheCellsAddedWhole)
{
    // Covers blanks at either end, an empty cell, one of white space only and a line feed within a
    // cell, which is no end of the cell.
    const std::vector<std::string> cells = {" a ", "", "\t\r\n", "b\n c", "  x", "y  ", "z"};
    const auto expectSameRow = [](const CSearchRow& row, const CSearchRow& expected) {
        EXPECT_EQ(row.Text(), expected.Text());
        // Stops the helper when the counts differ, so the loop does not ask for a cell the other
        // row lacks.
        ASSERT_EQ(row.Cells(), expected.Cells());
        for (size_t at = 0; at < expected.Cells(); ++at)
            EXPECT_EQ(row.Cell(at), expected.Cell(at)) << at;
    };
    CSearchRow added;
    CSearchRow written;
    for (const std::string& cell : cells) {
        added.Add(cell);
        // BeginCell returns the string to append to, and the cell counts once EndCell closes it.
        // DropCell takes the place of EndCell when the open cell is not wanted.
        written.BeginCell() += cell;
        written.EndCell();
        // Appended and then dropped: nothing of it stays.
        written.BeginCell() += "dropped";
        // Asked while the cell is open, this must look at the text of that cell alone, as earlier
        // cells are already in the row.
        EXPECT_FALSE(written.CellEmpty());
        written.DropCell();
    }
    expectSameRow(written, added);

    CSearchRow rest;
    for (size_t at = 1; at < cells.size(); ++at)
        rest.Add(cells[at]);
    // The six cells left must be found at their new places, so each is compared as well as the
    // joined text.
    written.DropFirstCell();
    expectSameRow(written, rest);

    CSearchRow one;
    one.BeginCell() += " only ";
    one.EndCell();
    // Dropping the only cell must leave no count and no text behind; the cell begun next then
    // starts out empty.
    one.DropFirstCell();
    EXPECT_EQ(one.Cells(), 0u);
    EXPECT_EQ(one.Text(), "");
    one.BeginCell();
    EXPECT_TRUE(one.CellEmpty());
}
