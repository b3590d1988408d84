#pragma once
// A line through the points with a marker on each (ellipse, rectangle, triangle or diamond),
// both in the point's colour while per-point colours are on; the line optionally smoothed.
// Hit: a point within 5 pixels both ways, else a segment (with the end point in that box).
#include "CChartLineSerie.h"
#include "CChartPainter.h"

class CChartPointsPlusLineSerie : public CChartLineSerie {
public:
    CChartPointsPlusLineSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical);

    void SetPointType(int shape) { m_shape = shape; }
    int GetPointType() const { return m_shape; }
    void SetPointSize(int width, int height);
    int PointWidth() const { return m_markerWidth; }
    int PointHeight() const { return m_markerHeight; }

    void DrawLegend(QPainter& painter, const QRectF& rect) const override;

protected:
    void DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first, std::size_t last) override;

private:
    int m_shape = kMarkerEllipse;
    int m_markerWidth = 5;
    int m_markerHeight = 5;
};
