// The pane grid's arithmetic, one table per function.
#include "core/GraphArithmetic.h"

#include <gtest/gtest.h>

#include <vector>

using namespace GraphArithmetic;

namespace {

// Checks the arithmetic behind the pane grid: how a range follows the newest point, how a device
// time that went back is carried on, and how points are trimmed, found, zoomed, panned, laid out
// and put into text. Tables of cases feed one function at a time, and the case's name or input
// goes into the failure message so a broken row can be told from the others. The caller carries
// the time offset: it goes in as an argument and comes back in the result.
TEST(GraphArithmeticTest, FollowShiftKeepsTheNewestPointInView)
{
    struct Case {
        const char* name;
        double newest;
        double landsAt; // where the newest x sits afterwards, as a fraction of the span
    };
    // Range [100, 200].
    const Case cases[] = {
        {"left of the range lands at 37.5 %", 40, 0.375},
        {"on the maximum lands at 37.5 %", 200, 0.375},
        {"right of the range lands at 37.5 %", 420, 0.375},
        {"past 87.5 % jumps by half the span", 190, 0.40},
        {"on 87.5 % stays", 187.5, 0.875},
        {"inside the window stays", 150, 0.5},
        {"on the minimum stays", 100, 0.0},
    };
    for (const Case& c : cases) {
        const double shift = FollowShift(100, 200, c.newest);
        // Judges the shift by where the point ends up in the moved range: for 190 a shift of 50
        // gives [150, 250], and (190 - 150) / 100 = 0.40.
        EXPECT_NEAR((c.newest - (100 + shift)) / 100, c.landsAt, 1e-9) << c.name;
    }
}

TEST(GraphArithmeticTest, TimeOffsetCarriesASeriesOnAfterTheDeviceTimeWentBack)
{
    struct Case {
        const char* name;
        bool timeAxis;
        bool hasPoints;
        double largest, x, offset;
        OffsetX expected;
    };
    // Rows two and three take the largest x and the offset that the row before gave. In the third,
    // 1 + 6.002 = 7.002 lies behind 11.002, so the point goes to 11.004 and the offset becomes
    // 11.004 - 1 = 10.004.
    const Case cases[] = {
        {"time going back is drawn 2 ms after the last point", true, true, 10, 4, 0, {10.002, 6.002}},
        {"a later point keeps the offset", true, true, 10.002, 5, 6.002, {11.002, 6.002}},
        {"a second reset adds to the offset", true, true, 11.002, 1, 6.002, {11.004, 10.004}},
        {"within 1e-6 is not a reset", true, true, 10, 10 - 5e-7, 0, {10 - 5e-7, 0}},
        {"the first point only takes the offset", true, false, 0, 3, 1.5, {4.5, 1.5}},
        {"another axis draws the point at its own x", false, true, 10, 4, 0, {4, 0}},
    };
    for (const Case& c : cases) {
        const OffsetX got = TimeOffset(c.timeAxis, c.hasPoints, c.largest, c.x, c.offset);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(got.offset, c.expected.offset, 1e-9) << c.name;
    }
    EXPECT_TRUE(IsTimeStampTitle("UE Time Stamp"));
    EXPECT_TRUE(IsTimeStampTitle("Time Stamp"));
    EXPECT_FALSE(IsTimeStampTitle("PC Time"));
}

TEST(GraphArithmeticTest, TrimCountDropsAFifthOnceTheSeriesPassesTheMaximum)
{
    struct Case {
        std::size_t count, maximum, expected;
    };
    // The count must exceed the maximum before anything goes. The fifth is a whole-number
    // division, so with a maximum of 3 it comes to 0 and a series of 4 loses nothing.
    const Case cases[] = {{100000, 100000, 0}, {100001, 100000, 20000}, {11, 10, 2}, {9, 10, 0}, {4, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TrimCount(c.count, c.maximum), c.expected) << c.count << " of " << c.maximum;
}

TEST(GraphArithmeticTest, NearestPointFindsANeighbourByBinarySearch)
{
    const std::vector<std::uint64_t> numbers = {10, 20, 30, 40, 50};
    struct Case {
        std::uint64_t number;
        std::size_t expected;
    };
    // A number outside the list gives the end next to it. Between two entries the smaller distance
    // wins: 14 goes to 10 (index 0), 16 to 20 (index 1).
    const Case cases[] = {
        {5, 0}, {10, 0}, {14, 0}, {16, 1}, {30, 2}, {34, 2}, {36, 3}, {50, 4}, {99, 4},
    };
    std::size_t reads = 0;
    // The search sees the numbers only by index through this callable; they must ascend for a
    // binary search to work.
    const auto at = [&](std::size_t i) {
        ++reads;
        return numbers[i];
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestPoint(numbers.size(), at, c.number), c.expected) << c.number;
    EXPECT_EQ(NearestPoint(0, at, 7), std::nullopt);

    // Between two neighbours either may win, but it is one of the two.
    const auto between = NearestPoint(numbers.size(), at, 25);
    // The result is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(between);
    EXPECT_TRUE(*between == 1 || *between == 2);
}

TEST(GraphArithmeticTest, ZoomRangeStaysWithinTheSpanLimits)
{
    struct Case {
        const char* name;
        double min, max, value;
        int delta;
        double minSpan, maxSpan;
        double expectedMin, expectedMax;
    };
    // Wheel up takes a tenth off the distance from the value to each end; wheel down divides by
    // 0.9, so 9 becomes 10. In the third row the new span of 9 is below 9.5: the new minimum 0.5
    // stays and the maximum becomes 0.5 + 9.5 = 10.
    const Case cases[] = {
        {"wheel up zooms in about the value", 0, 10, 5, 120, 0, 100, 0.5, 9.5},
        {"wheel down zooms out", 0, 9, 0, -120, 0, 100, 0, 10},
        {"below the minimal span keeps it from the new minimum", 0, 10, 5, 120, 9.5, 100, 0.5, 10},
        {"above the maximal span keeps it from the new minimum", 0, 10, 0, -120, 0, 10.5, 0, 10.5},
    };
    for (const Case& c : cases) {
        const auto [min, max] = ZoomRange(c.min, c.max, c.value, c.delta, c.minSpan, c.maxSpan);
        EXPECT_NEAR(min, c.expectedMin, 1e-9) << c.name;
        EXPECT_NEAR(max, c.expectedMax, 1e-9) << c.name;
    }
}

TEST(GraphArithmeticTest, PanMovesTheRangeAgainstThePointer)
{
    // The pointer's way is scaled to axis units and its sign turned: -(100 * 10 / 1000) = -1.
    EXPECT_DOUBLE_EQ(PanShift(100, 10, 1000), -1.0);
    EXPECT_DOUBLE_EQ(PanShift(-50, 10, -500), 1.0) << "the axis' direction on screen does not matter";
    // An axis without length gives no shift instead of a division by zero.
    EXPECT_DOUBLE_EQ(PanShift(30, 10, 0), 0.0);
    const auto [min, max] = CenteredRange(0, 10, 42);
    EXPECT_DOUBLE_EQ(min, 37);
    EXPECT_DOUBLE_EQ(max, 47);
}

TEST(GraphArithmeticTest, LayoutSharesTheViewBetweenTheRowsAndColumnsWithCharts)
{
    using R = std::optional<Rect>;
    struct Case {
        const char* name;
        std::array<bool, 4> present;
        std::array<R, 4> expected;
    };
    // The slots go row by row: 0 and 1 are the upper row, 2 and 3 the lower. Sizes are whole
    // numbers, so two charts in a width of 801 get 400 each and one pixel is left over, while a
    // chart alone in its row gets all 801.
    const Case cases[] = {
        {"2 x 1", {true, false, true, false}, {R{{0, 0, 801, 300}}, R{}, R{{0, 300, 801, 300}}, R{}}},
        {"2 x 2",
         {true, true, true, true},
         {R{{0, 0, 400, 300}}, R{{400, 0, 400, 300}}, R{{0, 300, 400, 300}}, R{{400, 300, 400, 300}}}},
        {"a row without charts takes no space", {false, true, false, false}, {R{}, R{{0, 0, 801, 601}}, R{}, R{}}},
        {"one chart in the second row", {true, true, false, true},
         {R{{0, 0, 400, 300}}, R{{400, 0, 400, 300}}, R{}, R{{0, 300, 801, 300}}}},
        {"no charts", {false, false, false, false}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutRects(801, 601, c.present), c.expected) << c.name;
    EXPECT_EQ(ViewPoint(10, 20, 400, 300, 1, 1), std::make_pair(410, 320));
}

TEST(GraphArithmeticTest, ListTexts)
{
    struct UeCase {
        std::uint32_t t;
        const char* expected;
    };
    // The four numbers are bits 3 to 6, 7 to 16, 27 to 30 and 17 to 26, the last one multiplied by
    // 32: with all bits set it is 1023 * 32 = 32736.
    const UeCase ue[] = {
        {0, "00:0000:00:00000"},
        {0xFFFFFFFFu, "15:1023:15:32736"},
        {(3u << 3) | (17u << 7) | (2u << 27) | (1u << 17), "03:0017:02:00032"},
        {0x7u | (1u << 31), "00:0000:00:00000"}, // bits outside the masks
    };
    for (const UeCase& c : ue)
        EXPECT_EQ(UeTimeText(c.t), c.expected) << std::hex << c.t;

    // The expected texts are in UTC, so they must not depend on the machine's time zone.
    EXPECT_EQ(PcTimeText(0), "1970-01-01 00:00:00.000");
    EXPECT_EQ(PcTimeText(1765880000.5), "2025-12-16 10:13:20.500");

    struct RatioCase {
        const char* a;
        const char* b;
        const char* expected;
    };
    // The second number is divided by the first, both read as hexadecimal with or without 0x: a /
    // 3 is 10 / 3 = 3.33. A first number that is zero or unreadable gives 0.00.
    const RatioCase ratios[] = {
        {"0x4", "0x2", "0.50"}, {"0x0", "0x7", "0.00"}, {"0x7", "0x0", "0.00"},
        {"3", "a", "3.33"},     {"", "", "0.00"},       {"zz", "0x1", "0.00"},
    };
    for (const RatioCase& c : ratios)
        EXPECT_EQ(RatioText(c.a, c.b), c.expected) << c.a << " " << c.b;

    EXPECT_EQ(OddRowColour(0x1E1E1E), 0x282828u) << "RGB(30, 30, 30) becomes RGB(40, 40, 40)";
}

TEST(GraphArithmeticTest, PointTips)
{
    EXPECT_EQ(LongPointTip(7, "1:2:5.500", "", "cell 311"), "Index: 7\nX: 1:2:5.500\nY:  \ncell 311");
    EXPECT_EQ(ShortPointTip(7, "cell 311"), "Index:7\ncell 311");
}

} // namespace
