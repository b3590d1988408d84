// The table of window-message ranges: the main program's blocks and the module table's meet
// nowhere, and a row whose block meets another's is caught.
#include "ui/CWindowMessageRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CWindowMessageRangesTest, TheShippedBlocksMeetNowhere)
{
    const std::vector<WindowMessageRange> ranges = CWindowMessageRanges::Ranges();
    EXPECT_EQ(CWindowMessageRanges::FirstOverlap(ranges), (std::pair<std::string, std::string>{}));
    // Every module row with messages is there with its own block.
    size_t modules = 0;
    for (const ModuleRow& row : CModuleTable::kRows) {
        if (row.firstMessage == 0 && row.lastMessage == 0)
            continue;
        ++modules;
        EXPECT_EQ(CWindowMessageRanges::OwnerOf(row.firstMessage), row.name);
        EXPECT_EQ(CWindowMessageRanges::OwnerOf(row.lastMessage), row.name);
    }
    EXPECT_EQ(ranges.size(), modules + 3);
}

TEST(CWindowMessageRangesTest, ANumberNamesItsOwner)
{
    const struct {
        unsigned n;
        std::string owner;
    } cases[] = {
        {100, "module contract"}, {104, "module contract"}, {107, "module contract"}, {108, ""},
        {200, "ZIRK"},            {224, "ZIRK"},            {231, "ZIRK"},            {232, ""},
        {400, "TraceDeck"},       {467, "TraceDeck"},       {468, ""},                {605, "CallflowDesk"},
        {707, "PlotDesk"},        {819, "Audio"},           {901, "Command"},         {902, ""},
        {1000, "CatalogSync"},    {1009, "CatalogSync"},    {1010, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWindowMessageRanges::OwnerOf(c.n), c.owner) << "WM_USER+" << c.n;
}

TEST(CWindowMessageRangesTest, AnAddedRowWhoseBlockMeetsAnotherIsCaught)
{
    const struct {
        unsigned first;
        unsigned last;
        std::pair<std::string, std::string> overlap;
    } cases[] = {
        {950, 959, {}},                          // a free block
        {460, 470, {"TraceDeck", "NoteDesk"}},   // runs into a module's
        {231, 260, {"ZIRK", "NoteDesk"}},        // starts in the main program's
        {90, 100, {"module contract", "NoteDesk"}},
    };
    for (const auto& c : cases) {
        std::vector<ModuleRow> rows = CModuleTable::Rows();
        rows.push_back(
            {6, "NoteDesk", "libNoteDesk.so", true, true, 0, "", ModuleRow::ViewWhen::Always, c.first, c.last});
        EXPECT_EQ(CWindowMessageRanges::FirstOverlap(CWindowMessageRanges::Ranges(rows)), c.overlap)
            << c.first << " to " << c.last;
    }
}
