// The log list's rules without a widget: the saved page's bytes, long texts, the font size
// and what showing or hiding a column does to the header.
#include "core/COmnitraceListRules.h"

#include <gtest/gtest.h>

namespace {

TEST(COmnitraceListRulesTest, PageTextKeepsOneLinePerRowEndedByCrLf)
{
    const std::vector<std::vector<std::string>> cells = {{"1", "two\r\nlines"}, {"2", "a\nb\rc"}};
    const std::string text = COmnitraceListRules::PageText(
        {"Index", "Message"}, 2, [&](int row, int column) { return cells[row][column]; });
    EXPECT_EQ(text, "Index\tMessage\t\r\n\r\n"
                    "1\ttwo lines\t\r\n"
                    "2\ta b c\t\r\n");
    EXPECT_EQ(COmnitraceListRules::PageText({}, 0, nullptr), "\r\n\r\n");
}

TEST(COmnitraceListRulesTest, LongTextsAreCutAtTwoThousandCharacters)
{
    const std::string exact(2000, 'x');
    EXPECT_EQ(COmnitraceListRules::ForDrawing(exact), exact);
    EXPECT_EQ(COmnitraceListRules::ForDrawing(exact + "y"), exact + "...Attention: string is too big, not completed!");
    EXPECT_EQ(COmnitraceListRules::ForTip(exact + "y"), exact + "...string is too long to be truncated, not completed!");
    // Characters, not bytes: a multi-byte character is never split.
    std::string wide;
    for (int i = 0; i < 2001; ++i)
        wide += "\xC3\xA9";
    EXPECT_EQ(COmnitraceListRules::ForTip(wide), wide.substr(0, 4000) + "...string is too long to be truncated, not completed!");
}

TEST(COmnitraceListRulesTest, FontSizesOutsideTenToThirtyBecomeSixteen)
{
    const std::pair<int, int> cases[] = {{9, 16}, {10, 10}, {12, 12}, {30, 30}, {31, 16}, {40, 16}, {-1, 16}};
    for (const auto& [size, used] : cases)
        EXPECT_EQ(COmnitraceListRules::FontSize(size), used) << size;
    EXPECT_EQ(COmnitraceListRules::RowHeight(12), 24);
    EXPECT_EQ(COmnitraceListRules::ColumnWidth(0), 10);
    EXPECT_EQ(COmnitraceListRules::ColumnWidth(-5), 10);
    EXPECT_EQ(COmnitraceListRules::ColumnWidth(55), 55);
}

TEST(COmnitraceListRulesTest, ToggleColumn)
{
    std::vector<DefMenu> menu = {{"Index", false, 0}, {"Message", true, 1}, {"UE Time", true, 2}};
    std::vector<HeaderItem> header = {{"UE Time", 0, 120}, {"Message", 1, 300}};

    EXPECT_FALSE(COmnitraceListRules::ToggleColumn(header, menu, 7));
    ASSERT_TRUE(COmnitraceListRules::ToggleColumn(header, menu, 2)); // hide "UE Time"
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].Name, "Message");
    EXPECT_EQ(header[0].Order, 0);
    EXPECT_FALSE(menu[2].Shown);

    // Hiding the last shown column brings "Index" back as the only column.
    ASSERT_TRUE(COmnitraceListRules::ToggleColumn(header, menu, 1));
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].Name, "Index");
    EXPECT_EQ(header[0].Width, 80);
    EXPECT_TRUE(menu[0].Shown);
    EXPECT_FALSE(menu[1].Shown);

    // A hidden column comes back at the end, 80 pixels wide.
    ASSERT_TRUE(COmnitraceListRules::ToggleColumn(header, menu, 2));
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header[1].Name, "UE Time");
    EXPECT_EQ(header[1].Order, 1);
    EXPECT_EQ(header[1].Width, 80);
}

} // namespace
