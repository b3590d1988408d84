/*
 * Works out new axis ranges from the values passed in and keeps no state, so the caller holds the
 * visible range and the previous click itself.
 */
#include "PlaybackAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace PlaybackAxis {

namespace {
// Single precision, as the chart always had them.
constexpr double kAt = 0.48f;
constexpr double kFollowFrom = 0.52f;
constexpr double kStep = 0.04f;
constexpr double kMinShift = 0.001;
constexpr double kZoomIn = 0.9;
} // namespace

Range ScrollToPosition(const Range& visible, double t, double timelineEnd)
{
    const double span = visible.max - visible.min;
    // With 0 to 100 visible, t = 100 shifts by 52 to 52..152, t = -10 shifts by -58 to -58..42,
    // and t = 60 shifts by 4 to 4..104.
    double shift = 0;
    if (t < visible.min)
        shift = -((visible.min - t) + kAt * span);
    else if (t >= visible.max)
        shift = (t - visible.max) + kFollowFrom * span;
    else if (t > visible.min + kFollowFrom * span)
        shift = kStep * span;
    if (std::fabs(shift) <= kMinShift)
        return visible;
    Range moved{visible.min + shift, visible.max + shift};
    if (moved.max > timelineEnd)
        moved = {visible.min, timelineEnd};
    return moved;
}

Range WheelZoom(const Range& visible, const Range& full, int delta, double p, double start, double end)
{
    // An axis without length would make the division below divide by zero.
    if (end == start)
        return visible;
    const double v = (p - start) / (end - start) * (visible.max - visible.min) + visible.min;
    const double f = delta > 0 ? kZoomIn : 1 / kZoomIn;
    // Both ends scale about v, which keeps its place under the pointer: 0..100 with v = 25 and f =
    // 0.9 becomes 2.5..92.5.
    Range zoomed{v - (v - visible.min) * f, v + (visible.max - v) * f};
    zoomed.min = std::max(zoomed.min, full.min);
    zoomed.max = std::min(zoomed.max, full.max);
    return zoomed;
}

bool ClickReports(int previousX, int x)
{
    return std::abs(x - previousX) >= kClickMinPixels;
}

} // namespace PlaybackAxis
