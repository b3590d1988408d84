// The axis range rules: which ranges are taken, and the span limits every zoom keeps.
#include "core/CAxisSpan.h"
#include "core/CAxisMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(AxisSpanTest, RefusesRangesThatAreNotFiniteOrTurnedRound)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(CAxisSpan::IsValidRange(0, 1));
    EXPECT_TRUE(CAxisSpan::IsValidRange(2, 2));
    EXPECT_FALSE(CAxisSpan::IsValidRange(2, 1));
    EXPECT_FALSE(CAxisSpan::IsValidRange(nan, 1));
    EXPECT_FALSE(CAxisSpan::IsValidRange(0, inf));
    EXPECT_FALSE(CAxisSpan::IsValidRange(-inf, 0));
}

TEST(AxisSpanTest, ClampKeepsTheSpanBetweenTheLimitsAnchoredAtTheMinimum)
{
    const CAxisSpan span(1.0, 100.0);
    struct {
        double min, max, clampedMax;
    } cases[] = {{0, 10, 10}, {5, 5.5, 6}, {5, 5, 6}, {-50, 200, 50}, {0, 1, 1}, {0, 100, 100}};
    for (const auto& c : cases) {
        const auto [min, max] = span.Clamp(c.min, c.max);
        EXPECT_EQ(min, c.min);
        EXPECT_DOUBLE_EQ(max, c.clampedMax) << c.min << ".." << c.max;
    }
}

TEST(AxisSpanTest, ZoomAboutAValueThenClamp)
{
    // One wheel step in at the middle of 0..10, and back out.
    auto [min, max] = CAxisSpan::ZoomAbout(0, 10, 5, 0.9);
    EXPECT_DOUBLE_EQ(min, 0.5);
    EXPECT_DOUBLE_EQ(max, 9.5);
    std::tie(min, max) = CAxisSpan::ZoomAbout(min, max, 5, 1 / 0.9);
    EXPECT_NEAR(min, 0, 1e-12);
    EXPECT_NEAR(max, 10, 1e-12);
    // A zoom below the minimal span stays at the minimal span from the new minimum.
    const CAxisSpan limits(2.0, 1e9);
    std::tie(min, max) = CAxisSpan::ZoomAbout(4, 6.1, 5, 0.9);
    std::tie(min, max) = limits.Clamp(min, max);
    EXPECT_DOUBLE_EQ(max - min, 2.0);
    EXPECT_DOUBLE_EQ(min, 5 - 1 * 0.9);
}

TEST(AxisSpanTest, LimitsMustBeOrderedAndNotNegative)
{
    CAxisSpan span;
    EXPECT_FALSE(span.SetLimits(5, 1));
    EXPECT_FALSE(span.SetLimits(-1, 1));
    EXPECT_FALSE(span.SetLimits(std::nan(""), 1));
    EXPECT_EQ(span.MinSpan(), CAxisSpan::kDefaultMinSpan);
    EXPECT_TRUE(span.SetLimits(0.5, 5));
    EXPECT_EQ(span.MaxSpan(), 5);
}

TEST(AxisMapTest, LinearAndLogarithmicBothWays)
{
    const CAxisMap linear(0, 10, 100, 600); // 50 pixels a unit
    EXPECT_DOUBLE_EQ(linear.ToPixel(2), 200);
    EXPECT_DOUBLE_EQ(linear.ToValue(350), 5);
    const CAxisMap upright(0, 10, 500, 0); // a vertical axis counts up the screen
    EXPECT_DOUBLE_EQ(upright.ToPixel(10), 0);
    EXPECT_DOUBLE_EQ(upright.ToValue(250), 5);
    const CAxisMap log(1, 1000, 0, 300, true);
    EXPECT_NEAR(log.ToPixel(10), 100, 1e-9);
    EXPECT_NEAR(log.ToValue(200), 100, 1e-9);
    const CAxisMap empty(3, 3, 10, 20);
    EXPECT_EQ(empty.ToPixel(3), 10);
}

} // namespace
