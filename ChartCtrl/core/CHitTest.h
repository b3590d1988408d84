#pragma once
// The series' hit tests in pixels, over the finite points [first, last) (the visible ones):
// - Points: the first point whose pixel lies within kHitTolerance across and up of the pointer.
// - PointsPlusLine: as Points first; otherwise the first segment between consecutive points
//   within kHitTolerance of the pointer hits, with the index of its end within the box (the
//   later end when both are), or -1 when neither is.
// - VerticalLines: the first point whose x pixel is within kHitTolerance (the height does not
//   matter, but a point with a NaN y is not drawn, so it is not hit either).
// - Bars: the first bar whose rectangle (centred on x, `barWidth` pixels wide, from the base
//   value to y) holds the pointer.
// Pure functions.
#include "CAxisMap.h"
#include "CChartPoints.h"

class CHitTest {
public:
    static ChartHit Points(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                           const CAxisMap& y, double mouseX, double mouseY);
    static ChartHit PointsPlusLine(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                                   const CAxisMap& y, double mouseX, double mouseY);
    static ChartHit VerticalLines(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                                  double mouseX);
    static ChartHit Bars(const CChartPoints& points, std::size_t first, std::size_t last, const CAxisMap& x,
                         const CAxisMap& y, double barWidth, double baseValue, double mouseX, double mouseY);
    static double SegmentDistance(double ax, double ay, double bx, double by, double px, double py);
    static bool InBox(double px, double py, double mouseX, double mouseY);
};
