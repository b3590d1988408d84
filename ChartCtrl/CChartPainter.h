#pragma once
// Drawing steps the series share: coloured line runs and markers over the kept (decimated)
// points, mapped through the axis maps. Pure drawing, user-interface thread.
#include "core/CAxisMap.h"
#include "core/CChartPoints.h"
#include "core/CDecimator.h"

#include <QPainter>

#include <vector>

enum EMarkerShape : int { kMarkerEllipse = 0, kMarkerRectangle = 1, kMarkerTriangle = 2, kMarkerDiamond = 3 };

class CChartPainter {
public:
    static QPointF Pixel(const ChartPoint& point, const CAxisMap& x, const CAxisMap& y)
    {
        return {x.ToPixel(point.x), y.ToPixel(point.y)};
    }
    // Each run of two or more points as one polyline in its colour.
    static void DrawRuns(QPainter& painter, const CChartPoints& points, const std::vector<std::size_t>& kept,
                         const std::vector<ColourRun>& runs, const CAxisMap& x, const CAxisMap& y, int width,
                         Qt::PenStyle style);
    // A Bézier curve through the kept points in one colour.
    static void DrawSmooth(QPainter& painter, const CChartPoints& points, const std::vector<std::size_t>& kept,
                           const CAxisMap& x, const CAxisMap& y, const QColor& colour, int width);
    // A marker on each kept point, left out where it would cover the one drawn before it.
    static void DrawMarkers(QPainter& painter, const CChartPoints& points, const std::vector<std::size_t>& kept,
                            const CAxisMap& x, const CAxisMap& y, bool perPointColour, ChartColor serieColour,
                            int shape, int width, int height);
    static void DrawMarker(QPainter& painter, QRectF box, int shape, const QColor& colour);
};
