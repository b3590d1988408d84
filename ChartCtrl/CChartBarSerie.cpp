/*
 * Draws one bar per finite point between the base value and the point's y, and hit-tests with the
 * same width and base so that both agree.
 */
#include "CChartBarSerie.h"

#include "CChartFonts.h"
#include "CChartPainter.h"
#include "core/CHitTest.h"

#include <algorithm>

CChartBarSerie::CChartBarSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical)
    : CChartSerie(chart, id, horizontal, vertical)
{
}

void CChartBarSerie::SetBarWidth(int width)
{
    m_barWidth = width;
    Changed();
}

void CChartBarSerie::SetBorderWidth(int width)
{
    m_borderWidth = width;
    Changed();
}

void CChartBarSerie::SetBaseLine(double value)
{
    m_base = value;
    Changed();
}

bool CChartBarSerie::ValueRange(ChartRange& range) const
{
    if (!Points().ValueRange(range))
        return false;
    // The base joins the range so that an automatic axis has room for the bars' feet: points from
    // 5 to 8 with base 0 give 0 to 8.
    range.min = std::min(range.min, m_base);
    range.max = std::max(range.max, m_base);
    return true;
}

void CChartBarSerie::DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first,
                                std::size_t last)
{
    const double base = y.ToPixel(m_base);
    for (std::size_t i = first; i < last; ++i) {
        const ChartPoint& point = Points()[i];
        if (!CChartPoints::IsFinite(point))
            continue;
        const QPointF top = CChartPainter::Pixel(point, x, y);
        // The point can lie on either side of the base, so min and max keep the rectangle upright.
        // Width 10 at pixel x 50 covers 45 to 55.
        const QRectF bar(QPointF(top.x() - m_barWidth / 2.0, std::min(top.y(), base)),
                         QPointF(top.x() + m_barWidth / 2.0, std::max(top.y(), base)));
        const ChartColor colour = ColourOf(i);
        painter.setBrush(CChartFonts::Colour(colour));
        // Qt draws a pen of width 0 as a one-pixel line, so having no border needs NoPen.
        painter.setPen(m_borderWidth > 0 ? QPen(CChartFonts::Colour(BorderColour(colour)), m_borderWidth) : QPen(Qt::NoPen));
        painter.drawRect(bar);
    }
}

ChartHit CChartBarSerie::HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const
{
    const auto [first, last] = Visible(x);
    return CHitTest::Bars(Points(), first, last, x, y, m_barWidth, m_base, mouse.x(), mouse.y());
}
