// The playback chart's time-axis arithmetic: following the play position, the wheel zoom
// within the full range, and the cursor's 3-pixel rule.
#include "core/PlaybackAxis.h"

#include <gtest/gtest.h>

namespace {

using PlaybackAxis::Range;

// The ends are compared within 1e-6 because tenths such as 0.4 have no exact binary value.
void ExpectRange(const Range& got, const Range& want, const char* what)
{
    EXPECT_NEAR(got.min, want.min, 1e-6) << what;
    EXPECT_NEAR(got.max, want.max, 1e-6) << what;
}

TEST(PlaybackAxisTest, ScrollToPositionKeepsThePositionInView)
{
    // In the last case 52 % of the 0.02 span is 0.0104, so t = 0.0105 is past it, but the step of
    // 4 % is just 0.0008 and the range stays. For t = 11 the new start is 11 - 0.48 * 10 = 6.2.
    struct Case {
        const char* what;
        Range visible;
        double t;
        double end;
        Range want;
    } cases[] = {
        {"left half: stays", {0, 10}, 4, 100, {0, 10}},
        {"past 52 %: on by 4 % of the span", {0, 10}, 6, 100, {0.4, 10.4}},
        {"past the right end: t at 48 %", {0, 10}, 11, 100, {6.2, 16.2}},
        {"at the right end", {0, 10}, 10, 100, {5.2, 15.2}},
        {"the new end past the timeline end: up to the end from the old start", {0, 10}, 11, 15, {0, 15}},
        {"left of the range: t at 48 %", {10, 20}, 5, 100, {0.2, 10.2}},
        {"a shift of 0.001 or less keeps the range", {0, 0.02}, 0.0105, 100, {0, 0.02}},
    };
    for (const Case& c : cases)
        ExpectRange(PlaybackAxis::ScrollToPosition(c.visible, c.t, c.end), c.want, c.what);
}

TEST(PlaybackAxisTest, TheWheelZoomsAroundThePointerWithinTheFullRange)
{
    const Range full{0, 10};
    // The axis drawn from pixel 100 to 600: its middle is pixel 350.
    const Range in = PlaybackAxis::WheelZoom({0, 10}, full, 120, 350, 100, 600);
    // One step of 120 leaves 90 % of the span; with the pointer at the middle, the 1 removed is
    // split 0.5 to each side.
    ExpectRange(in, {0.5, 9.5}, "forward zooms in");
    // Zooming out must undo the step exactly: 9 / 0.9 = 10, whereas adding 10 % of 9 would give
    // 9.9.
    ExpectRange(PlaybackAxis::WheelZoom(in, full, -120, 350, 100, 600), {0, 10}, "back zooms out again");
    ExpectRange(PlaybackAxis::WheelZoom({0, 10}, full, -120, 350, 100, 600), {0, 10}, "no further than the full range");
    // The pointer is at fraction 0 of the axis, so the whole cut comes off the right end.
    ExpectRange(PlaybackAxis::WheelZoom({0, 10}, full, 120, 100, 100, 600), {0, 9}, "at the start the start stays");
    // Left and right pixels are equal here, so the pointer has no fraction to divide out and the
    // range must come back unchanged.
    ExpectRange(PlaybackAxis::WheelZoom({2, 4}, full, 120, 350, 350, 350), {2, 4}, "an axis of no length");
}

TEST(PlaybackAxisTest, AClickReportsOnlyThreePixelsFromThePreviousClick)
{
    // The first two rows form a slow drift, 100 to 102 to 104: each pair is judged alone, so the
    // total of 4 pixels does not count.
    struct Case {
        int previous;
        int x;
        bool reports;
    } cases[] = {{100, 102, false}, {102, 104, false}, {100, 103, true}, {100, 97, true}, {100, 98, false}, {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackAxis::ClickReports(c.previous, c.x), c.reports) << c.previous << " -> " << c.x;
}

} // namespace
