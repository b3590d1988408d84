#pragma once
// A vertical line across the whole plotting area at each point's x (y is not used), in the
// point's colour while per-point colours are on, with a width and a pen style (0 solid).
// Hit: a line within 5 pixels across, whatever the pointer's height.
#include "CChartSerie.h"

class CChartVerLineSerie : public CChartSerie {
public:
    CChartVerLineSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical);

    void SetWidth(int width);
    int GetWidth() const { return m_width; }
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_style; }

    ChartHit HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const override;
    void DrawLegend(QPainter& painter, const QRectF& rect) const override;
    // The lines span the plot; they add nothing to the vertical range.
    bool ValueRange(ChartRange&) const override { return false; }

protected:
    void DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first, std::size_t last) override;

private:
    Qt::PenStyle PenStyle() const;

    int m_width = 1;
    int m_style = 0;
};
