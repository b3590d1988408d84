/*
 * Draws each finite point as a line over the full height of the plot and finds hits by horizontal
 * distance alone. Each setter stores its value and then calls Changed(), and the plot and the
 * legend share PenStyle().
 */
#include "CChartVerLineSerie.h"

#include "CChartFonts.h"
#include "core/CHitTest.h"

#include <cmath>

CChartVerLineSerie::CChartVerLineSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical)
    : CChartSerie(chart, id, horizontal, vertical)
{
}

void CChartVerLineSerie::SetWidth(int width)
{
    m_width = width;
    Changed();
}

void CChartVerLineSerie::SetPenStyle(int style)
{
    m_style = style;
    Changed();
}

// Any number other than 0 and 2, negative ones included, gives a dashed line.
Qt::PenStyle CChartVerLineSerie::PenStyle() const
{
    return m_style == 0 ? Qt::SolidLine : m_style == 2 ? Qt::DotLine : Qt::DashLine;
}

void CChartVerLineSerie::DrawLegend(QPainter& painter, const QRectF& rect) const
{
    if (GetName().empty())
        return;
    painter.setPen(QPen(CChartFonts::Colour(GetColor()), m_width, PenStyle(), Qt::FlatCap));
    painter.drawLine(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
}

void CChartVerLineSerie::DrawPoints(QPainter& painter, const CAxisMap& x, const CAxisMap& y, std::size_t first,
                                    std::size_t last)
{
    const Qt::PenStyle style = PenStyle();
    const double top = std::min(y.StartPixel(), y.EndPixel());
    const double bottom = std::max(y.StartPixel(), y.EndPixel());
    // NaN compares unequal to every number, so the first line is never taken for a repeat.
    double previous = NAN;
    for (std::size_t i = first; i < last; ++i) {
        if (!CChartPoints::IsFinite(Points()[i]))
            continue;
        // Snaps to the middle of a pixel column: 10.2 and 10.9 both become 10.5, so the second is
        // skipped and the first point gives the column its colour.
        const double px = std::floor(x.ToPixel(Points()[i].x)) + 0.5;
        if (px == previous)
            continue; // the same pixel column again
        previous = px;
        painter.setPen(QPen(CChartFonts::Colour(ColourOf(i)), m_width, style, Qt::FlatCap));
        painter.drawLine(QPointF(px, top), QPointF(px, bottom));
    }
}

ChartHit CChartVerLineSerie::HitTest(const CAxisMap& x, const CAxisMap&, QPointF mouse) const
{
    const auto [first, last] = Visible(x);
    return CHitTest::VerticalLines(Points(), first, last, x, mouse.x());
}
