/*
 * Draws lines, curves and markers for the series. Callers pass all the points plus the indices
 * kept after decimation, and Pixel turns each kept point into a position through the two axis
 * maps. DrawMarkers copies small pixmaps painted by DrawMarker, which the series' legends also
 * call directly.
 */
#include "CChartPainter.h"

#include "CChartFonts.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <climits>
#include <cmath>
#include <unordered_map>

void CChartPainter::DrawRuns(QPainter& painter, const CChartPoints& points, const std::vector<std::size_t>& kept,
                             const std::vector<ColourRun>& runs, const CAxisMap& x, const CAxisMap& y, int width,
                             Qt::PenStyle style)
{
    QPolygonF line;
    for (const ColourRun& run : runs) {
        // A single point makes no line, so such a run draws nothing.
        if (run.end - run.begin < 2)
            continue;
        line.clear();
        // Run limits are positions in kept, not point indices, and end is exclusive: begin 2 and
        // end 5 join kept[2] to kept[4].
        for (std::size_t p = run.begin; p < run.end; ++p)
            line.append(Pixel(points[kept[p]], x, y));
        painter.setPen(QPen(CChartFonts::Colour(run.colour), width, style, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(line);
    }
}

void CChartPainter::DrawSmooth(QPainter& painter, const CChartPoints& points, const std::vector<std::size_t>& kept,
                               const CAxisMap& x, const CAxisMap& y, const QColor& colour, int width)
{
    if (kept.size() < 2)
        return;
    QPainterPath path(Pixel(points[kept[0]], x, y));
    // The first and last points have no outer neighbour and stand in for it themselves, so the
    // curve still starts and ends on them.
    for (std::size_t p = 1; p < kept.size(); ++p) {
        // Control points a third of the way along the neighbours' chords (Catmull-Rom).
        const QPointF p0 = Pixel(points[kept[p > 1 ? p - 2 : 0]], x, y);
        const QPointF p1 = Pixel(points[kept[p - 1]], x, y);
        const QPointF p2 = Pixel(points[kept[p]], x, y);
        const QPointF p3 = Pixel(points[kept[p + 1 < kept.size() ? p + 1 : p]], x, y);
        // For p0 (0,0), p1 (6,6), p2 (12,6) and p3 (18,0) the control points are (8,7) and (10,7),
        // and the curve runs from p1 to p2.
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void CChartPainter::DrawMarker(QPainter& painter, QRectF box, int shape, const QColor& colour)
{
    painter.setPen(QPen(colour, 1));
    painter.setBrush(colour);
    switch (shape) {
    case kMarkerRectangle:
        painter.drawRect(box);
        break;
    case kMarkerTriangle:
        painter.drawPolygon(QPolygonF({QPointF(box.center().x(), box.top()), box.bottomRight(), box.bottomLeft()}));
        break;
    case kMarkerDiamond:
        painter.drawPolygon(QPolygonF({QPointF(box.center().x(), box.top()), QPointF(box.right(), box.center().y()),
                                       QPointF(box.center().x(), box.bottom()), QPointF(box.left(), box.center().y())}));
        break;
    default:
        painter.drawEllipse(box);
        break;
    }
}

void CChartPainter::DrawMarkers(QPainter& painter, const CChartPoints& points, const std::vector<std::size_t>& kept,
                                const CAxisMap& x, const CAxisMap& y, bool perPointColour, ChartColor serieColour,
                                int shape, int width, int height)
{
    // Thousands of markers of a few colours: each colour's marker is drawn once into a pixmap
    // and copied onto every point.
    std::unordered_map<ChartColor, QPixmap> stamps;
    const auto stampOf = [&](ChartColor colour) -> const QPixmap& {
        auto [found, made] = stamps.try_emplace(colour);
        if (made) {
            // The one-pixel outline of a box from 0 to width touches width + 1 columns, so a 5 x 5
            // marker needs 6 x 6 pixels.
            found->second = QPixmap(width + 1, height + 1);
            found->second.fill(Qt::transparent);
            QPainter stamp(&found->second);
            DrawMarker(stamp, QRectF(0, 0, width, height), shape, CChartFonts::Colour(colour));
        }
        return found->second;
    };
    QPoint previous(INT_MIN, INT_MIN);
    for (const std::size_t i : kept) {
        const QPointF centre = Pixel(points[i], x, y);
        const QPoint screen = centre.toPoint();
        // Compares only with the marker drawn last: centres at 10.2 and 10.4 both round to 10, so
        // the second is skipped, even if its colour differs.
        if (screen == previous)
            continue;
        previous = screen;
        // Rounds the corner down to a whole pixel, so the pixmap is copied without a fractional
        // offset: centre 10.3 and width 5 give 7.8, so 7.
        const QPointF corner(std::floor(centre.x() - width / 2.0), std::floor(centre.y() - height / 2.0));
        painter.drawPixmap(corner, stampOf(perPointColour ? points[i].colour : serieColour));
    }
}
