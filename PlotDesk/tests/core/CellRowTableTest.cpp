// The value list's rows without a widget: the layout's rows and columns, cell messages written
// into them with the times and the ratio of each row they touch, and what is dropped.
#include "core/CCellRowTable.h"
#include "core/GxCellMessage.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

namespace {

// Row ids as the layout defines them: item 1 of signal 1059 is 66595, item 2 is 132131.
constexpr int kAp = 1 * 65536 + 1059;
constexpr int kCp = 2 * 65536 + 1059;

// Two rows and two value columns, followed by the ratio and the times. CP is listed first on
// purpose of no effect: the map sorts by name. Cell id 1060 has a second place in row 99, which no
// row has.
ListLayout Layout()
{
    ListLayout layout;
    layout.columns = {"Total", "Used", "Ratio", "UE Time", "PC Time"};
    layout.rows = {{"CP", kCp}, {"AP", kAp}};
    layout.cells[1059] = {{kAp, 0}, {kAp, 1}, {kCp, 0}, {kCp, 1}};
    layout.cells[1060] = {{kAp, 0}, {99, 1}};
    return layout;
}

std::shared_ptr<GxCellMessage> Cell(int id, std::vector<uint32_t> values, double ueTime = 0, double pcTime = 0)
{
    auto cell = std::make_shared<GxCellMessage>();
    cell->m_id = id;
    cell->m_values = std::move(values);
    cell->m_targetTs = ueTime;
    cell->m_time = pcTime;
    return cell;
}

// GoogleTest makes a new fixture for each test, so each one starts with the rows named and no
// values written.
struct RowTableFixture : ::testing::Test {
    CCellRowTable table;
    ListLayout layout = Layout();

    void SetUp() override { table.SetListLayout(&layout); }
    std::vector<std::string> Row(int rowId) const
    {
        std::vector<std::string> texts;
        for (int column = 0; column < table.ColumnCount(); ++column)
            texts.push_back(table.Text(table.RowOf(rowId), column));
        return texts;
    }
};

TEST_F(RowTableFixture, TheLayoutGivesTheRowsInNameOrderAndTheColumns)
{
    // The five columns of the layout plus the row name's own column in front, which has an empty
    // heading.
    ASSERT_EQ(table.ColumnCount(), 6);
    EXPECT_EQ(table.Columns()[0].heading, "");
    EXPECT_EQ(table.Columns()[0].width, 200);
    EXPECT_EQ(table.Columns()[5].heading, "PC Time");
    EXPECT_EQ(table.Columns()[5].width, 150);
    EXPECT_EQ(table.RowOf(kAp), 0);
    EXPECT_EQ(table.RowOf(kCp), 1);
    EXPECT_EQ(table.RowOf(99), -1);
}

TEST_F(RowTableFixture, ACellMessageOverTwoRowsUpdatesBothRowsTimesAndRatios)
{
    // Packs the target time: 3 from bit 3 and 17 from bit 7 come back as the first two fields of
    // 03:0017:00:00000.
    const uint32_t ue = (3u << 3) | (17u << 7);
    // The four values follow the pairs of cell id 1059: 4 and 2 go to AP, 0 and 7 to CP. The ratio
    // is the second value over the first, so AP shows 2 / 4 = 0.50.
    const auto changed = table.UpdateCells({Cell(1059, {4, 2, 0, 7}, ue, 1765880000.5)});
    EXPECT_EQ(changed.first, 0);
    EXPECT_EQ(changed.last, 1);
    EXPECT_EQ(Row(kAp), (std::vector<std::string>{"AP", "0x4", "0x2", "0.50", "03:0017:00:00000",
                                                  "2025-12-16 10:13:20.500"}));
    EXPECT_EQ(Row(kCp), (std::vector<std::string>{"CP", "0x0", "0x7", "0.00", "03:0017:00:00000",
                                                  "2025-12-16 10:13:20.500"}))
        << "a zero in column 1 gives 0.00";
}

TEST_F(RowTableFixture, FewerValuesThanPlacesFillOnlyTheirOwn)
{
    // One value for four places: it lands in AP's first column. CP is not touched, so even its
    // time and ratio stay empty.
    table.UpdateCells({Cell(1059, {5})});
    EXPECT_EQ(Row(kAp)[1], "0x5");
    EXPECT_EQ(Row(kAp)[3], "0.00");
    EXPECT_EQ(Row(kCp), (std::vector<std::string>{"CP", "", "", "", "", ""}));
}

TEST_F(RowTableFixture, ClearingKeepsTheRowNames)
{
    table.UpdateCells({Cell(1059, {4, 2, 1, 1})});
    // Clearing also empties the ratio and time columns, not just the values.
    table.ClearCells();
    EXPECT_EQ(Row(kAp), (std::vector<std::string>{"AP", "", "", "", "", ""}));
    EXPECT_EQ(Row(kCp)[0], "CP");
}

TEST_F(RowTableFixture, CellsTheLayoutLacksAreLoggedOncePerKindAndDropped)
{
    TraceLogCapture log;
    // Both ids are unknown, but only the first is reported. The report for a missing row is
    // separate, so row 99 is still logged below.
    table.UpdateCells({Cell(2000, {1, 2}), Cell(2001, {3})});
    EXPECT_EQ(Row(kAp), (std::vector<std::string>{"AP", "", "", "", "", ""}));
    table.UpdateCells({Cell(1060, {6, 8}), Cell(1060, {6, 8})});
    EXPECT_EQ(Row(kAp)[1], "0x6") << "the values with a row are kept";
    const std::string text = log.Text();
    EXPECT_NE(text.find("cell id 2000"), std::string::npos) << text;
    EXPECT_EQ(text.find("cell id 2001"), std::string::npos) << "logged once";
    EXPECT_NE(text.find("row id 99"), std::string::npos) << text;
    // Searches again from just past the first hit, so a second report of the same row would be
    // found.
    EXPECT_EQ(text.find("row id 99", text.find("row id 99") + 1), std::string::npos) << "logged once";
}

TEST(CellRowTableTest, WithoutAListNothingIsWritten)
{
    // Covers two states: no layout set at all, and a null layout, which counts as having a list
    // although it has no rows.
    CCellRowTable table;
    EXPECT_TRUE(table.UpdateCells({Cell(1059, {1})}).Empty());
    table.SetListLayout(nullptr);
    EXPECT_TRUE(table.HasList());
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_TRUE(table.UpdateCells({Cell(1059, {1})}).Empty());
}

} // namespace
