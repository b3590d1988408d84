#pragma once
// A bar per point from the base value (0) to y, `bar width` pixels wide, filled in the point's
// colour with a border of `border width` in that colour shifted right by one bit (a darker
// shade, as the kit's users set it). Hit: the bar's rectangle.
#include "CChartSerie.h"

class CChartBarSerie : public CChartSerie {
public:
    CChartBarSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical);

    void SetBarWidth(int width);
    int GetBarWidth() const { return m_barWidth; }
    void SetBorderWidth(int width);
    int GetBorderWidth() const { return m_borderWidth; }
    void SetBaseLine(double value);
    static ChartColor BorderColour(ChartColor fill) { return fill >> 1; }

    ChartHit HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const override;
    bool ValueRange(ChartRange& range) const override;

protected:
    void DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first, std::size_t last) override;

private:
    int m_barWidth = 10;
    int m_borderWidth = 1;
    double m_base = 0.0;
};
