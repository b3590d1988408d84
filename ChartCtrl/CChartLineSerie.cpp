/*
 * Draws a series as a line: the visible points are decimated, then joined either by one smooth
 * curve or by straight coloured runs. DrawLine does the work and returns the indices it kept, so a
 * series that adds markers can put them on the same points. The setters ask for a redraw through
 * Changed.
 */
#include "CChartLineSerie.h"

#include "CChartFonts.h"
#include "CChartPainter.h"
#include "core/CDecimator.h"
#include "core/CHitTest.h"

CChartLineSerie::CChartLineSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical)
    : CChartSerie(chart, id, horizontal, vertical)
{
}

void CChartLineSerie::SetWidth(int width)
{
    m_width = width;
    Changed();
}

void CChartLineSerie::SetPenStyle(int style)
{
    m_style = style;
    Changed();
}

void CChartLineSerie::SetSmooth(bool smooth)
{
    m_smooth = smooth;
    Changed();
}

Qt::PenStyle CChartLineSerie::QtPenStyle(int style)
{
    // The Windows pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    // 0 and numbers outside 1 to 4 give a solid line.
    default:
        return Qt::SolidLine;
    }
}

std::vector<std::size_t> CChartLineSerie::DrawLine(QPainter& painter, const CAxisMap& x, const CAxisMap& y,
                                                   std::size_t first, std::size_t last)
{
    // Per-point colours are asked for only when the line shows them: the smooth curve has the
    // series colour alone. The pen style likewise applies only to the straight runs.
    const auto kept = CDecimator::Decimate(Points(), first, last, x, PerPointColour() && !m_smooth);
    if (m_smooth)
        CChartPainter::DrawSmooth(painter, Points(), kept, x, y, CChartFonts::Colour(GetColor()), m_width);
    else
        CChartPainter::DrawRuns(painter, Points(), kept, CDecimator::Runs(Points(), kept, PerPointColour(), GetColor()), x,
                                y, m_width, QtPenStyle(m_style));
    return kept;
}

void CChartLineSerie::DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first,
                                 std::size_t last)
{
    DrawLine(painter, x, y, first, last);
}

ChartHit CChartLineSerie::HitTest(const CAxisMap& x, const CAxisMap& y, QPointF mouse) const
{
    // The test gets the whole visible range, not the decimated one, so points left out of the
    // drawing still take part.
    const auto [first, last] = Visible(x);
    return CHitTest::PointsPlusLine(Points(), first, last, x, y, mouse.x(), mouse.y());
}

void CChartLineSerie::DrawLegend(QPainter& painter, const QRectF& rect) const
{
    if (GetName().empty())
        return;
    painter.setPen(QPen(CChartFonts::Colour(GetColor()), m_width, QtPenStyle(m_style), Qt::FlatCap));
    painter.drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
}
