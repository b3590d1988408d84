/*
 * Covers the scrolling of a large window inside a smaller pane. Tables of numbers first check the
 * static calculations: ComputeBar for a new pane size, ScrollTarget for a scroll request and
 * PlanWheel for the mouse wheel. The last test then joins them on real widgets, where OnSize must
 * run after each resize before bars and positions are right.
 */
#include "ui/CPaneScroller.h"

#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

using S = CPaneScroller;

TEST(CPaneScrollerTest, BarFollowsTheClientSize)
{
    struct Case {
        const char* what;
        int client, content, page, position, barPosition;
        // The four numbers are the page, the new position, the maximum (content - 1) and how far
        // the position moved back. When the page grows from 200 to 300, position 120 scales to
        // 180, is limited to 417 - 300 = 117, and the last number is 120 - 117 = 3. The scaling
        // truncates: 101 * 150 / 200 gives 75. An old page of 0 cannot be divided by, so the
        // position is kept.
        S::BarSetting expected;
    };
    const Case cases[] = {
        {"contents larger: a bar", 200, 418, 0, 0, 0, {200, 0, 417, 0}},
        {"contents fit: no bar, back to the origin", 500, 418, 200, 120, 120, {0, 0, 0, 120}},
        {"exact fit: no bar", 418, 418, 200, 0, 0, {0, 0, 0, 0}},
        {"page grows: position scaled and limited", 300, 418, 200, 120, 120, {300, 117, 417, 3}},
        {"page shrinks: position scaled", 100, 418, 200, 120, 120, {100, 60, 417, 60}},
        {"position 0 stays 0", 150, 318, 200, 0, 0, {150, 0, 317, 0}},
        {"no old page: position kept", 200, 418, 0, 50, 50, {200, 50, 417, 0}},
        {"truncated scale", 150, 1000, 200, 101, 101, {150, 75, 999, 26}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::ComputeBar(c.client, c.content, c.page, c.position, c.barPosition), c.expected) << c.what;
}

TEST(CPaneScrollerTest, ScrollRequestsStayWithinTheContents)
{
    struct Case {
        const char* what;
        // Only the thumb codes use track. A line is 60 and a page is the page size, and the result
        // stays between 0 and content - page, here 418 - 200 = 218.
        int code, position, page, content, track;
        int expected;
    };
    const Case cases[] = {
        {"line right", S::SB_LINEDOWN, 0, 200, 418, 0, 60},
        {"line right stops at content - page", S::SB_LINEDOWN, 180, 200, 418, 0, 218},
        {"line left stops at 0", S::SB_LINEUP, 30, 200, 418, 0, 0},
        {"page right", S::SB_PAGEDOWN, 0, 200, 418, 0, 200},
        {"page left", S::SB_PAGEUP, 210, 200, 418, 0, 10},
        {"thumb track", S::SB_THUMBTRACK, 10, 200, 418, 150, 150},
        {"thumb position beyond the end", S::SB_THUMBPOSITION, 10, 200, 418, 400, 218},
        {"other codes are ignored", S::SB_ENDSCROLL, 70, 200, 418, 0, 70},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::ScrollTarget(c.code, c.position, c.page, c.content, c.track), c.expected) << c.what;

    int position = 0;
    std::vector<int> stops;
    for (int i = 0; i < 5; ++i) {
        position = S::ScrollTarget(S::SB_LINEDOWN, position, 200, 418, 0);
        stops.push_back(position);
    }
    EXPECT_EQ(stops, (std::vector<int>{60, 120, 180, 218, 218}));
}

TEST(CPaneScrollerTest, WheelNotchesBecomeLineSteps)
{
    struct Case {
        const char* what;
        // A notch is a delta of 120. Lines of -1 mean one page whatever the delta, so 360 is still
        // one page up.
        int lines, delta;
        S::WheelScroll expected;
    };
    const Case cases[] = {
        {"high-resolution delta: zero notches, still one line", 3, 60, {S::SB_LINEUP, 1}},
        {"one notch of three lines: one line", 3, 120, {S::SB_LINEUP, 1}},
        {"four notches (twelve lines): four lines", 3, 480, {S::SB_LINEUP, 4}},
        {"towards the user scrolls down", 3, -240, {S::SB_LINEDOWN, 2}},
        {"zero delta scrolls down", 3, 0, {S::SB_LINEDOWN, 1}},
        {"page per notch", -1, -120, {S::SB_PAGEDOWN, 1}},
        {"page per notch, up", -1, 360, {S::SB_PAGEUP, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::PlanWheel(c.lines, c.delta), c.expected) << c.what;
}

TEST(CPaneScrollerTest, LargeWindowScrollsInsideASmallPane)
{
    QWidget pane;
    pane.resize(200, 150);
    CPaneScroller scroller;
    scroller.SetWindow(&pane);
    auto* hosted = new QWidget(scroller.Viewport());
    hosted->resize(400, 300);
    // With the extra 18, the contents measure 418 by 318, which gives the maxima 218 and 168
    // checked below.
    scroller.SetContentSize(hosted->width() + 18, hosted->height() + 18);
    pane.show();
    scroller.OnSize();

    QScrollBar* horz = scroller.ScrollBar(S::SB_HORZ);
    QScrollBar* vert = scroller.ScrollBar(S::SB_VERT);
    EXPECT_TRUE(horz->isVisible());
    EXPECT_TRUE(vert->isVisible());
    EXPECT_EQ(scroller.PageWidth(), 200);
    EXPECT_EQ(scroller.PageHeight(), 150);
    EXPECT_EQ(horz->maximum(), 418 - 200);
    EXPECT_EQ(vert->maximum(), 318 - 150);
    EXPECT_EQ(horz->pageStep(), 200);

    for (int i = 0; i < 5; ++i)
        scroller.OnHScroll(S::SB_LINEDOWN);
    EXPECT_EQ(scroller.HorzPosition(), 218);
    EXPECT_EQ(horz->value(), 218);
    EXPECT_EQ(hosted->pos(), QPoint(-218, 0));

    // One notch towards the user is one line of 60, applied to the vertical bar while the
    // horizontal position stays.
    EXPECT_TRUE(scroller.OnMouseWheel(-120));
    EXPECT_EQ(scroller.VertPosition(), 60);
    EXPECT_EQ(hosted->pos(), QPoint(-218, -60));

    // The user drags the thumb.
    vert->setSliderPosition(100);
    EXPECT_EQ(scroller.VertPosition(), 100);
    EXPECT_EQ(hosted->pos(), QPoint(-218, -100));

    pane.resize(500, 400);
    scroller.OnSize();
    EXPECT_FALSE(horz->isVisible());
    EXPECT_FALSE(vert->isVisible());
    EXPECT_EQ(hosted->pos(), QPoint(0, 0)) << "the contents move back to the origin";
    EXPECT_FALSE(scroller.OnMouseWheel(-120)) << "nothing to scroll";
}
