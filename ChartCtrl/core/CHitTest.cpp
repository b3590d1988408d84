/*
 * Tests the mouse against a series in pixels, so the tolerance is the same at every zoom. The
 * tests over a series walk the window [first, last), cut to the list's size, skip points that are
 * not finite and return the first match in index order, not the nearest.
 */
#include "CHitTest.h"

#include <algorithm>
#include <cmath>

bool CHitTest::InBox(double px, double py, double mouseX, double mouseY)
{
    return std::fabs(px - mouseX) <= kHitTolerance && std::fabs(py - mouseY) <= kHitTolerance;
}

double CHitTest::SegmentDistance(double ax, double ay, double bx, double by, double px, double py)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // Projects the mouse onto the line through a and b; a zero-length segment uses a itself.
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
    // Clamping measures to the nearer end beyond the segment: from (0, 0) to (10, 0) with the
    // mouse at (13, 4), t drops from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

ChartHit CHitTest::Points(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                          const CAxisMap& y, double mouseX, double mouseY)
{
    last = std::min(last, points.Size());
    for (std::size_t i = first; i < last; ++i) {
        const ChartPoint& point = points[i];
        if (CChartPoints::IsFinite(point) && InBox(x.ToPixel(point.x), y.ToPixel(point.y), mouseX, mouseY))
            return {true, static_cast<long>(i)};
    }
    return {};
}

ChartHit CHitTest::PointsPlusLine(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                                  const CAxisMap& y, double mouseX, double mouseY)
{
    // Points are tried first over the whole window, so a point wins even over a segment that comes
    // earlier.
    const ChartHit onPoint = Points(points, first, last, x, y, mouseX, mouseY);
    if (onPoint.hit)
        return onPoint;
    last = std::min(last, points.Size());
    bool havePrevious = false;
    double ax = 0, ay = 0;
    std::size_t previous = 0;
    for (std::size_t i = first; i < last; ++i) {
        // The previous point is kept across a skipped one, so the segment tested next spans the
        // gap.
        if (!CChartPoints::IsFinite(points[i]))
            continue;
        const double bx = x.ToPixel(points[i].x);
        const double by = y.ToPixel(points[i].y);
        if (havePrevious && SegmentDistance(ax, ay, bx, by, mouseX, mouseY) <= kHitTolerance) {
            if (InBox(bx, by, mouseX, mouseY))
                return {true, static_cast<long>(i)};
            if (InBox(ax, ay, mouseX, mouseY))
                return {true, static_cast<long>(previous)};
            // The mouse is on the line but at neither end, so there is a hit without a point
            // index.
            return {true, -1};
        }
        ax = bx;
        ay = by;
        previous = i;
        havePrevious = true;
    }
    return {};
}

ChartHit CHitTest::VerticalLines(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                                 double mouseX)
{
    last = std::min(last, points.Size());
    // Where lines stand close together, the one with the lowest index wins.
    for (std::size_t i = first; i < last; ++i)
        if (CChartPoints::IsFinite(points[i]) && std::fabs(x.ToPixel(points[i].x) - mouseX) <= kHitTolerance)
            return {true, static_cast<long>(i)};
    return {};
}

ChartHit CHitTest::Bars(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                        const CAxisMap& y, double barWidth, double baseValue, double mouseX, double mouseY)
{
    last = std::min(last, points.Size());
    const double base = y.ToPixel(baseValue);
    for (std::size_t i = first; i < last; ++i) {
        const ChartPoint& point = points[i];
        if (!CChartPoints::IsFinite(point))
            continue;
        const double centre = x.ToPixel(point.x);
        const double top = y.ToPixel(point.y);
        // A bar may reach to either side of the base, so the two pixels are ordered first. The
        // edges count as inside and no tolerance is added: a width of 10 centred on 50 is hit from
        // 45 to 55.
        if (std::fabs(mouseX - centre) <= barWidth / 2 && mouseY >= std::min(top, base) && mouseY <= std::max(top, base))
            return {true, static_cast<long>(i)};
    }
    return {};
}
