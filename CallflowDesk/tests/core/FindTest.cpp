/*
 * Checks the message search: stepping up and down, matching with and without case, the keyword
 * history and the column searched for each chip. The finder is given only a row count and a
 * callback for a row's text. It remembers the next start row between calls, so the steps of one
 * case build on each other and must run in order.
 */
#include "core/CCallflowFind.h"

#include <CaseRuleCases.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Without case "attach" is in rows 0, 1 and 3, with case only in row 1; "Detach" does not contain
// it.
const std::vector<std::string> kRows{"ATTACH REQUEST", "attach accept", "Detach", "ATTACH complete", "paging"};

std::string RowText(size_t row)
{
    // at() throws on a row past the end, so a search that runs beyond the count cannot go
    // unnoticed.
    return kRows.at(row);
}

} // namespace

TEST(FindTest, StepsThroughTheMessagesAsTheDialogAsks)
{
    // -1 stands for no selection in selected and for no hit in found.
    struct Step {
        const char* text;
        bool up;
        bool matchCase;
        long long selected; // the list's selection before the step
        long long found;
    };
    const struct {
        const char* name;
        long long start;
        std::vector<Step> steps;
    } cases[] = {
        {"lower case without Match Case finds capitals, Find Next goes on after the hit", 0,
         {{"attach", false, false, -1, 0}, {"attach", false, false, 0, 1}, {"attach", false, false, 1, 3},
          {"attach", false, false, 3, -1}}},
        {"Match Case keeps to the exact letters", 0, {{"attach", false, true, -1, 1}, {"attach", false, true, 1, -1}}},
        {"a row chosen by hand moves the start next to it", 0,
         {{"attach", false, false, -1, 0}, {"attach", false, false, 2, 3}}},
        {"searching up from the end", 4, {{"ACH", true, true, -1, 3}, {"ACH", true, true, 3, 0}}},
        {"past the last row: nothing found, the next start stays", 4,
         {{"attach", false, false, -1, -1}, {"paging", false, false, -1, 4}}},
        {"an empty text finds nothing", 0, {{"", false, false, -1, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCallflowFind find;
        find.SetNextRow(c.start);
        for (const Step& s : c.steps) {
            const long long before = find.NextRow();
            const long long found = find.FindNextMatch(s.text, s.up, s.matchCase, s.selected, kRows.size(), RowText);
            EXPECT_EQ(found, s.found) << s.text;
            // A miss must not move the start: "attach" from row 4 finds nothing, and "paging" then
            // still hits row 4.
            if (found < 0) {
                EXPECT_EQ(find.NextRow(), before);
            }
        }
    }
}

// The letters the two viewers' finds disagree on: this one lower-cases.
TEST(FindTest, WithoutMatchCaseTheTextsAreLowerCased)
{
    for (const casetest::CaseRuleCase& c : casetest::kCaseRuleCases) {
        CCallflowFind find;
        const std::string row = c.text;
        const long long found = find.FindNextMatch(c.keyword, false, false, -1, 1, [&](size_t) { return row; });
        EXPECT_EQ(found == 0, c.lowerFinds) << c.what;
    }
}

TEST(FindTest, TheHistoryIsNewestFirstAndTheColumnFollowsTheChip)
{
    CCallflowFind find;
    find.FindNextMatch("a", false, false, -1, kRows.size(), RowText);
    // No row contains a "b": a keyword enters the history even when it finds nothing.
    find.FindNextMatch("b", false, false, -1, kRows.size(), RowText);
    EXPECT_EQ(find.History(), (std::deque<std::string>{"b", "a"}));
    EXPECT_EQ(CCallflowFind::SearchColumn(CHIP_MV220), 3);
    EXPECT_EQ(CCallflowFind::SearchColumn(CHIP_MV400), 3);
    // Counted from 0, the place of Message when no Type column stands before it; with one it is 3.
    EXPECT_EQ(CCallflowFind::SearchColumn(CHIP_MV210), 2);
}
