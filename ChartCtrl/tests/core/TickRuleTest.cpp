// Tick steps, first ticks and labels of the kit's axes.
#include "core/CTickRule.h"

#include <gtest/gtest.h>

namespace {

struct StepCase {
    double min, max;
    int pixels;
    bool horizontal;
    double step;
    int decimals;
};

TEST(TickRuleTest, StepIsTheFirstOfOneTwoFiveTenTimesThePowerNotBelowTheRawStep)
{
    const StepCase cases[] = {
        {0, 100, 500, true, 10, 0},     // 10 ticks: raw 10, base 10
        {0, 100, 250, false, 10, 0},    // upright: one tick per 25 pixels
        {0, 100, 300, true, 20, 0},     // raw 16.7 -> 2 x 10
        {0, 100, 150, true, 50, 0},     // raw 33.3 -> 5 x 10
        {0, 100, 100, true, 50, 0},     // raw 50
        {0, 1, 500, true, 0.1, 1},      // raw 0.1, one decimal
        {0, 1, 300, true, 0.2, 1},      // raw 0.167 -> 0.2
        {0, 0.7, 50, true, 1, 0},       // raw 0.7 -> 10 x 0.1, one decimal fewer
        {0, 0.07, 50, true, 0.1, 1},    // raw 0.07 -> 10 x 0.01: decimals 2 - 1
        {-5, 5, 1000, true, 0.5, 1},    // raw 0.5
        {0, 86400, 1000, true, 5000, 0}, // a day across 20 ticks
    };
    for (const StepCase& c : cases) {
        const TickStep step = CTickRule::Step(c.min, c.max, c.pixels, c.horizontal, {});
        EXPECT_DOUBLE_EQ(step.step, c.step) << c.min << ".." << c.max << " over " << c.pixels;
        EXPECT_EQ(step.decimals, c.decimals) << c.min << ".." << c.max << " over " << c.pixels;
    }
}

TEST(TickRuleTest, EmptyRangeGivesZeroStepAndNoTicks)
{
    EXPECT_EQ(CTickRule::Step(3, 3, 500, true, {2, 1}).step, 0.0);
    EXPECT_TRUE(CTickRule::Ticks(3, 3, 0).empty());
}

TEST(TickRuleTest, AxisTooShortForOneTickKeepsThePreviousStep)
{
    const TickStep previous{2.5, 1};
    const TickStep step = CTickRule::Step(0, 100, 49, true, previous);
    EXPECT_EQ(step.step, 2.5);
    EXPECT_EQ(step.decimals, 1);
    EXPECT_EQ(CTickRule::Step(0, 100, 24, false, previous).step, 2.5);
}

TEST(TickRuleTest, FirstTickIsTheSmallestMultipleNotBelowTheMinimum)
{
    struct {
        double min, step, first;
    } cases[] = {
        {0, 10, 0}, {1, 10, 10}, {10, 10, 10}, {-15, 10, -10}, {-20, 10, -20},
        {0.0000005, 0.5, 0.5},   // near zero counts from zero
        {3.3, 0.0000001, 3.3},   // a step at or below 1e-6 starts at the minimum
        {123456.7, 5000, 125000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CTickRule::FirstTick(c.min, c.step), c.first) << c.min << " by " << c.step;
}

TEST(TickRuleTest, TicksRunFromTheFirstTickToTheMaximum)
{
    const std::vector<double> expected{-10, 0, 10, 20};
    EXPECT_EQ(CTickRule::Ticks(-15, 25, 10), expected);
    EXPECT_EQ(CTickRule::Ticks(0, 1e12, 1, 50).size(), 50u);
}

TEST(TickRuleTest, LabelsCarryTheStepsDecimals)
{
    EXPECT_EQ(CTickRule::Label(2.5, 1), "2.5");
    EXPECT_EQ(CTickRule::Label(20, 0), "20");
    EXPECT_EQ(CTickRule::Label(-1e-17, 2), "0.00");
}

} // namespace
