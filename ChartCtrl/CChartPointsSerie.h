#pragma once
// A series of markers: ellipse, rectangle, triangle or diamond of width x height pixels, filled
// and outlined in the point's colour. Hit: a point within 5 pixels both ways.
#include "CChartPainter.h"
#include "CChartSerie.h"

class CChartPointsSerie : public CChartSerie {
public:
    CChartPointsSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical);

    void SetPointType(int shape) { m_shape = shape; }
    int GetPointType() const { return m_shape; }
    void SetPointSize(int width, int height);
    int PointWidth() const { return m_width; }
    int PointHeight() const { return m_height; }

    ChartHit HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const override;
    void DrawLegend(QPainter& painter, const QRectF& rect) const override;

protected:
    void DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first, std::size_t last) override;

private:
    int m_shape = kMarkerEllipse;
    int m_width = 5;
    int m_height = 5;
};
