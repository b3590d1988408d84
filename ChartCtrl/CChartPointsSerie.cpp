/*
 * Draws a series as markers alone: the visible points are decimated and each kept one gets a
 * marker from CChartPainter, unless it falls on the same pixel as the marker before it. The legend
 * shows one such marker in the series colour.
 */
#include "CChartPointsSerie.h"

#include "CChartFonts.h"
#include "core/CDecimator.h"
#include "core/CHitTest.h"

CChartPointsSerie::CChartPointsSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical)
    : CChartSerie(chart, id, horizontal, vertical)
{
}

void CChartPointsSerie::SetPointSize(int width, int height)
{
    m_width = width;
    m_height = height;
    Changed();
}

void CChartPointsSerie::DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first,
                                   std::size_t last)
{
    const auto kept = CDecimator::Decimate(Points(), first, last, x, PerPointColour());
    CChartPainter::DrawMarkers(painter, Points(), kept, x, y, PerPointColour(), GetColor(), m_shape, m_width, m_height);
}

ChartHit CChartPointsSerie::HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const
{
    const auto [first, last] = Visible(x);
    return CHitTest::Points(Points(), first, last, x, y, mouse.x(), mouse.y());
}

void CChartPointsSerie::DrawLegend(QPainter& painter, const QRectF& rect) const
{
    if (GetName().empty())
        return;
    // Shrinks the marker to fit the legend: a 20 x 8 marker in a 16 x 12 box becomes 16 x 8.
    QRectF box(0, 0, std::min<double>(m_width, rect.width()), std::min<double>(m_height, rect.height()));
    box.moveCenter(rect.center());
    CChartPainter::DrawMarker(painter, box, m_shape, CChartFonts::Colour(GetColor()));
}
