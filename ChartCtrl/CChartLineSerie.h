#pragma once
// A line through the points: coloured runs (the segment into a point has that point's colour
// while per-point colours are on), a width and pen style, optionally smoothed into a Bézier
// curve in the series colour. Hit: a segment within 5 pixels.
#include "CChartSerie.h"

class CChartLineSerie : public CChartSerie {
public:
    CChartLineSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical);

    void SetWidth(int width);
    int GetWidth() const { return m_width; }
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_style; }
    void SetSmooth(bool smooth);
    bool GetSmooth() const { return m_smooth; }

    ChartHit HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const override;
    void DrawLegend(QPainter& painter, const QRectF& rect) const override;

protected:
    void DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first, std::size_t last) override;
    // The kept points and the line through them, for the series that add markers.
    std::vector<std::size_t> DrawLine(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first,
                                      std::size_t last);
    static Qt::PenStyle QtPenStyle(int style);

private:
    int m_width = 1;
    int m_style = 0;
    bool m_smooth = false;
};
