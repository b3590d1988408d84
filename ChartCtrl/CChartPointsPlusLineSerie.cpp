/*
 * Adds markers to the line series, in the plot and in the legend. DrawPoints lets DrawLine thin
 * the points and reuses the indices it returns, so the markers sit on the points the line goes
 * through.
 */
#include "CChartPointsPlusLineSerie.h"

#include "CChartFonts.h"

#include <algorithm>

CChartPointsPlusLineSerie::CChartPointsPlusLineSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal,
                                                     CChartAxis* vertical)
    : CChartLineSerie(chart, id, horizontal, vertical)
{
}

void CChartPointsPlusLineSerie::SetPointSize(int width, int height)
{
    m_markerWidth = width;
    m_markerHeight = height;
    Changed();
}

void CChartPointsPlusLineSerie::DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first,
                                           std::size_t last)
{
    // The line goes first so that the markers cover it.
    const auto kept = DrawLine(painter, x, y, first, last);
    CChartPainter::DrawMarkers(painter, Points(), kept, x, y, PerPointColour(), GetColor(), m_shape, m_markerWidth,
                               m_markerHeight);
}

void CChartPointsPlusLineSerie::DrawLegend(QPainter& painter, const QRectF& rect) const
{
    // The base checks the name too, but its return would not stop the marker below.
    if (GetName().empty())
        return;
    CChartLineSerie::DrawLegend(painter, rect);
    QRectF box(0, 0, std::min<double>(m_markerWidth, rect.width()), std::min<double>(m_markerHeight, rect.height()));
    box.moveCenter(rect.center());
    CChartPainter::DrawMarker(painter, box, m_shape, CChartFonts::Colour(GetColor()));
}
