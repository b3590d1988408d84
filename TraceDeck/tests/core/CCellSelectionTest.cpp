// The log list's cell selection: Ctrl+clicks, drags in display order, and the copy text.
#include "core/CCellSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;

// Keeps the order in which the selection hands out its cells, so comparisons check the sorting by
// row and then column as well.
std::vector<Cell> Cells(const CCellSelection& selection)
{
    std::vector<Cell> cells;
    for (const ListMinItem& item : selection.Cells())
        cells.emplace_back(item.Row, item.Column);
    return cells;
}

// Names a cell by its position, so copied text shows which cells were asked for.
std::string TextOf(int row, int column)
{
    return "r" + std::to_string(row) + "c" + std::to_string(column);
}

TEST(CCellSelectionTest, AtStartTheFirstCellIsHighlighted)
{
    CCellSelection selection;
    // Nothing was pressed yet: the anchor starts at row 0, column 0, and it is what gets
    // highlighted and copied.
    EXPECT_TRUE(selection.IsHighlighted(0, 0));
    EXPECT_FALSE(selection.IsHighlighted(0, 1));
    EXPECT_EQ(selection.CopyText(TextOf), "r0c0");
}

TEST(CCellSelectionTest, CtrlClicks)
{
    // The third case traced: after the press and two Ctrl+clicks the cells are (1,1), (2,0) and
    // (3,0) with the anchor at (2,0). Clicking (2,0) again removes it, and (3,0) moves up into its
    // place and becomes the anchor. When the removed cell was the last, nothing follows it, so the
    // anchor falls back to the one before.
    struct Case {
        const char* title;
        Cell press;
        std::vector<Cell> ctrlClicks;
        std::vector<Cell> cells;
        Cell anchor;
    } cases[] = {
        {"the only selected cell stays", {0, 0}, {{0, 0}}, {{0, 0}}, {0, 0}},
        {"a new cell joins in key order and becomes the anchor", {2, 1}, {{1, 3}}, {{1, 3}, {2, 1}}, {1, 3}},
        {"one of three goes; the anchor moves to the cell taking its place", {1, 1}, {{3, 0}, {2, 0}, {2, 0}},
         {{1, 1}, {3, 0}}, {3, 0}},
        {"the last of three goes; the anchor moves to the one before", {1, 1}, {{2, 0}, {3, 0}, {3, 0}},
         {{1, 1}, {2, 0}}, {2, 0}},
        {"a cell that is not the anchor goes; the anchor stays", {1, 1}, {{2, 0}, {3, 0}, {1, 1}},
         {{2, 0}, {3, 0}}, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CCellSelection selection;
        selection.SetColCount(4);
        selection.Press(c.press.first, c.press.second);
        selection.Release();
        for (const Cell& cell : c.ctrlClicks)
            selection.CtrlClick(cell.first, cell.second);
        EXPECT_EQ(Cells(selection), c.cells);
        EXPECT_EQ(Cell(selection.AnchorRow(), selection.AnchorCol()), c.anchor);
        for (const Cell& cell : c.cells)
            EXPECT_TRUE(selection.IsHighlighted(cell.first, cell.second));
    }
}

TEST(CCellSelectionTest, ADragSelectsTheRectangleInDisplayOrder)
{
    // List columns 0 "Index", 1 "Message", 2 "Time", 3 "Length", moved by the user so that
    // they show as Message, Time, Index, Length.
    const std::vector<int> orderOfColumn = {2, 0, 1, 3};
    // The inverse of orderOfColumn: place 0 shows column 1, and column 1 has order 0. The two
    // lists have to agree, since the drag turns columns into places and back.
    const std::vector<int> columnAtOrder = {1, 2, 0, 3};
    const auto orderOf = [&](int column) { return orderOfColumn.at(static_cast<size_t>(column)); };
    const auto columnAt = [&](int order) { return columnAtOrder.at(static_cast<size_t>(order)); };

    CCellSelection selection;
    selection.SetColCount(4);
    selection.Press(5, 1); // row 5, "Message"
    EXPECT_TRUE(selection.DragTo(2, 0, orderOf, columnAt)); // row 2, "Index"
    // A second move within the same cell changes nothing, and the false result says so.
    EXPECT_FALSE(selection.DragTo(2, 0, orderOf, columnAt));
    // "Message" is at place 0 and "Index" at place 2, so the drag also covers "Time" between them.
    // That makes columns 0, 1 and 2 for rows 2 to 5, listed by column number and not by place.
    std::vector<Cell> expected;
    for (int row = 2; row <= 5; ++row)
        for (int column : {0, 1, 2})
            expected.emplace_back(row, column);
    EXPECT_EQ(Cells(selection), expected);
    // "Length" is at place 3, outside the dragged range.
    EXPECT_FALSE(selection.IsHighlighted(3, 3));

    // Back over the anchor's own column: only it remains, row by row.
    EXPECT_TRUE(selection.DragTo(4, 1, orderOf, columnAt));
    EXPECT_EQ(Cells(selection), (std::vector<Cell>{{4, 1}, {5, 1}}));
    // A new press drops the cells.
    selection.Press(0, 3);
    EXPECT_TRUE(selection.Cells().empty());
    // The pressed cell is highlighted as the anchor although the list of selected cells is empty.
    EXPECT_TRUE(selection.IsHighlighted(0, 3));
}

TEST(CCellSelectionTest, CopyJoinsCellsByTabAndRowsByLineFeed)
{
    // Gives "?" for rows other than 3 and 4, so a wrongly copied row shows in the text.
    const auto textOf = [](int row, int column) {
        if (row == 3)
            return std::string(column == 0 ? "a" : "b");
        return std::string(row == 4 ? "c" : "?");
    };
    CCellSelection selection;
    selection.SetColCount(12);
    selection.Press(3, 0);
    selection.CtrlClick(3, 1);
    selection.CtrlClick(4, 0);
    // Row 4 has one cell and gets neither a tab nor a closing line feed. The cell of the first
    // press is copied too, since the Ctrl+clicks add to it.
    EXPECT_EQ(selection.CopyText(textOf), "a\tb\nc");
}

} // namespace
