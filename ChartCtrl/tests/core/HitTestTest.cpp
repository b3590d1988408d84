// The series' hit tests in pixels: the 5-pixel box, segments, vertical lines, bars, and what
// never hits (NaN points, empty series).
#include "core/CHitTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One pixel a unit: value (x, y) sits at pixel (x, 100 - y).
const CAxisMap kX(0, 100, 0, 100);
const CAxisMap kY(0, 100, 100, 0);

CChartPoints Line(std::initializer_list<std::pair<double, double>> xy)
{
    CChartPoints points;
    for (const auto& [x, y] : xy)
        points.Add(x, y, 0);
    return points;
}

TEST(HitTestTest, PointBoxIsFivePixelsEachWay)
{
    const CChartPoints points = Line({{10, 10}, {50, 50}});
    struct {
        double mx, my;
        long index;
    } cases[] = {{10, 90, 0}, {15, 95, 0}, {5, 85, 0}, {16, 90, -1}, {10, 96, -1}, {54, 46, 1}, {30, 30, -1}};
    for (const auto& c : cases) {
        const ChartHit hit = CHitTest::Points(points, 0, points.Size(), kX, kY, c.mx, c.my);
        EXPECT_EQ(hit.hit, c.index >= 0) << c.mx << "," << c.my;
        EXPECT_EQ(hit.index, c.index) << c.mx << "," << c.my;
    }
}

TEST(HitTestTest, SegmentsHitBetweenPointsWithTheEndInTheBox)
{
    // Points at pixels (0,100), (40,100), (40,60).
    const CChartPoints points = Line({{0, 0}, {40, 0}, {40, 40}});
    struct {
        double mx, my;
        bool hit;
        long index;
    } cases[] = {
        {20, 98, true, -1},  // on the first segment, no end near
        {20, 94, false, -1}, // 6 pixels off
        {3, 100, true, 0},   // a point's box wins first
        {42, 80, true, -1},  // on the upright segment
        {40, 64, true, 2},   // within the box of the later end
    };
    for (const auto& c : cases) {
        const ChartHit hit = CHitTest::PointsPlusLine(points, 0, points.Size(), kX, kY, c.mx, c.my);
        EXPECT_EQ(hit.hit, c.hit) << c.mx << "," << c.my;
        EXPECT_EQ(hit.index, c.index) << c.mx << "," << c.my;
    }
}

TEST(HitTestTest, SegmentEndsWithinFiveAcrossButNotUpCountAsNoIndex)
{
    // A steep segment: the pointer is near the line and 5 across from an end but 8 up from it.
    const CChartPoints points = Line({{10, 0}, {12, 50}});
    const ChartHit hit = CHitTest::PointsPlusLine(points, 0, 2, kX, kY, 10.5, 92);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.index, -1);
}

TEST(HitTestTest, VerticalLineIgnoresTheHeight)
{
    const CChartPoints points = Line({{20, 0}, {60, 0}});
    EXPECT_EQ(CHitTest::VerticalLines(points, 0, 2, kX, 24).index, 0);
    EXPECT_EQ(CHitTest::VerticalLines(points, 0, 2, kX, 57).index, 1);
    EXPECT_FALSE(CHitTest::VerticalLines(points, 0, 2, kX, 40).hit);
}

TEST(HitTestTest, BarsHitInsideTheirRectangle)
{
    const CChartPoints points = Line({{20, 30}, {60, -10}});
    EXPECT_EQ(CHitTest::Bars(points, 0, 2, kX, kY, 10, 0, 24, 80).index, 0);  // inside 15..25 x 70..100
    EXPECT_FALSE(CHitTest::Bars(points, 0, 2, kX, kY, 10, 0, 26, 80).hit);
    EXPECT_FALSE(CHitTest::Bars(points, 0, 2, kX, kY, 10, 0, 20, 65).hit);    // above the top
    EXPECT_EQ(CHitTest::Bars(points, 0, 2, kX, kY, 10, 0, 60, 105).index, 1); // below the base
}

TEST(HitTestTest, NanPointsAndEmptySeriesHitNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CChartPoints points = Line({{10, nan}, {nan, 10}});
    EXPECT_FALSE(CHitTest::Points(points, 0, 2, kX, kY, 10, 90).hit);
    EXPECT_FALSE(CHitTest::PointsPlusLine(points, 0, 2, kX, kY, 10, 90).hit);
    EXPECT_FALSE(CHitTest::VerticalLines(points, 0, 2, kX, 10).hit);
    const CChartPoints empty;
    EXPECT_FALSE(CHitTest::PointsPlusLine(empty, 0, 0, kX, kY, 0, 0).hit);
    EXPECT_FALSE(CHitTest::VerticalLines(empty, 0, 5, kX, 0).hit);
}

} // namespace
