// What a series draws: the visible part (culling), the per-pixel reduction that keeps each
// column's extremes, and the colour runs.
#include "core/CDecimator.h"
#include "core/CPointUserData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TEST(DecimatorTest, KeepsEachPixelColumnsFirstLowestHighestAndLast)
{
    // 1,000 points across 10 pixels: 100 a column, with a spike up and down in each.
    CChartPoints points;
    // With x = i + 0.5 and 0..1000 on 10 pixels, points 0 to 99 share column 0, 100 to 199 column
    // 1, and so on. The sine stays within -1..1, so offsets 37 and 61 are the highest and lowest
    // of their column.
    for (int i = 0; i < 1000; ++i) {
        const double y = i % 100 == 37 ? 500.0 : i % 100 == 61 ? -500.0 : std::sin(i * 0.01);
        points.Add(i + 0.5, y, 0); // off the column borders
    }
    const CAxisMap x(0, 1000, 0, 10);
    const auto kept = CDecimator::Decimate(points, 0, points.Size(), x, false);
    // Four distinct points from each of the 10 columns, as ascending indices so that a line
    // through them keeps the points' order.
    EXPECT_EQ(kept.size(), 40u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    for (int column = 0; column < 10; ++column) {
        for (const int offset : {0, 37, 61, 99}) {
            const std::size_t index = static_cast<std::size_t>(column * 100 + offset);
            EXPECT_TRUE(std::find(kept.begin(), kept.end(), index) != kept.end()) << index;
        }
    }
}

// 50 units over 500 pixels put the points 10 pixels apart, so there is nothing to reduce.
TEST(DecimatorTest, KeepsEveryPointWhenEachHasItsOwnColumn)
{
    CChartPoints points;
    for (int i = 0; i < 50; ++i)
        points.Add(i, i % 3, 0);
    const auto kept = CDecimator::Decimate(points, 0, 50, CAxisMap(0, 50, 0, 500), false);
    EXPECT_EQ(kept.size(), 50u);
}

TEST(DecimatorTest, ColourChangeInsideAColumnIsKept)
{
    CChartPoints points;
    for (int i = 0; i < 10; ++i)
        points.Add(i * 0.01, 0, i < 5 ? 1u : 2u);
    const CAxisMap x(0, 1, 0, 10); // every point in column 0
    // The y values are all equal, so lowest and highest add nothing to the first and last, points
    // 0 and 9.
    EXPECT_EQ(CDecimator::Decimate(points, 0, 10, x, false).size(), 2u);
    // By colour, both sides of the change stay as well: 0, 4, 5 and 9.
    const auto byColour = CDecimator::Decimate(points, 0, 10, x, true);
    ASSERT_EQ(byColour.size(), 4u);
    EXPECT_EQ(byColour[1], 4u);
    EXPECT_EQ(byColour[2], 5u);
}

TEST(DecimatorTest, SkipsPointsThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CChartPoints points;
    points.Add(0, 0, 0);
    points.Add(1, nan, 0);
    points.Add(std::numeric_limits<double>::infinity(), 1, 0);
    points.Add(3, 1, 0);
    const auto kept = CDecimator::Decimate(points, 0, 4, CAxisMap(0, 4, 0, 400), false);
    // A bad x or a bad y alone rules a point out. The result holds indices into the original
    // points, so the gap between 0 and 3 remains.
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 3}));
}

TEST(DecimatorTest, RunsStartAtThePointBeforeAColourChange)
{
    CChartPoints points;
    const ChartColor colours[] = {1, 1, 1, 2, 2, 1};
    for (int i = 0; i < 6; ++i)
        points.Add(i, 0, colours[i]);
    const std::vector<std::size_t> kept{0, 1, 2, 3, 4, 5};
    const auto runs = CDecimator::Runs(points, kept, true, 9);
    // begin and end are positions in kept, with end exclusive. Each later run starts on the last
    // point of the run before it, so the joining segment is drawn and the line has no gap.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].begin, 0u);
    EXPECT_EQ(runs[0].end, 3u);
    EXPECT_EQ(runs[0].colour, 1u);
    EXPECT_EQ(runs[1].begin, 2u); // the segment 2-3 is drawn in point 3's colour
    EXPECT_EQ(runs[1].end, 5u);
    EXPECT_EQ(runs[1].colour, 2u);
    EXPECT_EQ(runs[2].begin, 4u);
    EXPECT_EQ(runs[2].end, 6u);
    // Per-point colours off: one run in the series colour.
    const auto single = CDecimator::Runs(points, kept, false, 9);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].colour, 9u);
    EXPECT_EQ(single[0].end, 6u);
}

TEST(DecimatorTest, AlternatingColoursMakeTwoPointRuns)
{
    CChartPoints points;
    for (int i = 0; i < 8; ++i)
        points.Add(i, i % 2, i % 2 ? 7u : 8u);
    const std::vector<std::size_t> kept{0, 1, 2, 3, 4, 5, 6, 7};
    const auto runs = CDecimator::Runs(points, kept, true, 0);
    // Run 0 is [0, 1) and a later run r is [r - 1, r + 1): one segment, coloured by its later
    // point, which is kept[end - 1].
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].end - runs[0].begin, 1u); // the lone first point draws no line
    for (std::size_t r = 1; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].end - runs[r].begin, 2u);
        EXPECT_EQ(runs[r].colour, points[kept[runs[r].end - 1]].colour);
    }
}

TEST(ChartPointsTest, VisiblePartIsFoundInSortedPointsWidenedByOne)
{
    CChartPoints points;
    for (int i = 0; i < 100; ++i)
        points.Add(i, 0, 0);
    // Points 11 to 20 lie inside; one neighbour on each side makes 10 to 21, so the exclusive end
    // is 22.
    EXPECT_EQ(points.Visible(10.5, 20.5), (std::pair<std::size_t, std::size_t>{10, 22}));
    EXPECT_EQ(points.Visible(-5, 0), (std::pair<std::size_t, std::size_t>{0, 2}));
    // Nothing lies inside, yet the left neighbour, point 99, is still returned.
    EXPECT_EQ(points.Visible(200, 300), (std::pair<std::size_t, std::size_t>{99, 100}));
    points.Add(50, 0, 0); // out of order: every point is visited
    EXPECT_FALSE(points.IsSorted());
    EXPECT_EQ(points.Visible(10, 20), (std::pair<std::size_t, std::size_t>{0, 101}));
}

TEST(ChartPointsTest, RangesIgnorePointsThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CChartPoints points;
    ChartRange range;
    EXPECT_FALSE(points.KeyRange(range));
    points.Add(nan, 1e9, 0);
    points.Add(1, std::numeric_limits<double>::infinity(), 0);
    // Neither point counts: the 1e9 has a NaN x, and the other's y is infinite. That second
    // point's x of 1 stays out of the key range below too.
    EXPECT_FALSE(points.ValueRange(range));
    points.Add(2, 5, 0);
    points.Add(4, -3, 0);
    ASSERT_TRUE(points.KeyRange(range));
    EXPECT_EQ(range.min, 2);
    EXPECT_EQ(range.max, 4);
    ASSERT_TRUE(points.ValueRange(range));
    EXPECT_EQ(range.min, -3);
    EXPECT_EQ(range.max, 5);
    // Removes the two points that are not finite and the one at x = 2, so the range must shrink to
    // the point at 4.
    points.RemoveFront(3);
    ASSERT_TRUE(points.KeyRange(range));
    EXPECT_EQ(range.min, 4);
}

TEST(ChartPointsTest, UserDataIsReleasedByTheLastHolder)
{
    auto* data = new CPointUserData(42, "tip");
    {
        CChartPoints points;
        // Add takes over the reference the object was created with, so the count stays 1 until the
        // copy adds its own.
        points.Add(0, 0, 0, data);
        CChartPoints copy = points;
        EXPECT_EQ(data->References(), 2);
        points.RemoveFront(1);
        EXPECT_EQ(data->References(), 1);
        data->AddRef(); // the test's own look after the copy goes
    }
    EXPECT_EQ(data->References(), 1);
    EXPECT_EQ(data->number, 42u);
    // Drops the last reference, which deletes the object; data must not be used after this.
    data->Release();
}

} // namespace
