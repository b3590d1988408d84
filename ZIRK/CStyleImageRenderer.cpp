/*
 * Cuts an image strip into ready-to-draw cells once, at construction, and afterwards only
 * stretches or places them. The constructor keys out the transparent colour, slices the strip and
 * turns the cells of a flipped entry upside down. Draw and DrawFrame take a cell with matching
 * edge widths from Oriented and pass both to DrawNineGrid, while DrawCentred paints the oriented
 * cell unscaled. If the constructor returns early, the cell list stays empty and each draw call
 * returns false.
 */
#include "CStyleImageRenderer.h"

#include <QPainter>

#include <algorithm>

namespace {

// The strip with its colour key made transparent, in the format the painter blends fastest.
QImage KeyedStrip(QImage strip, const StyleColor& key)
{
    // The comparison below needs straight, unpremultiplied 32-bit pixels; premultiplying comes
    // last, once the key is gone.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    if (key) {
        const QRgb keyRgb = qRgb(key->r, key->g, key->b);
        for (int y = 0; y < strip.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x) {
                // Only fully opaque pixels match: with the key 255,0,255, 0xFFFF00FF is cleared
                // but 0x80FF00FF stays.
                if ((line[x] & 0xFFFFFF) == (keyRgb & 0xFFFFFF) && qAlpha(line[x]) == 255)
                    line[x] = 0;
            }
        }
    }
    return strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Fixed edges that fit into `length`: each edge keeps at most its share.
std::pair<int, int> FitEdges(int first, int second, int length)
{
    if (first + second <= length)
        return {first, second};
    // Edges 3 and 5 in a length of 4 give a = 3 * 4 / 8 = 1, and the second edge takes the
    // remaining 3, so rounding leaves no gap.
    const int a = first * length / std::max(1, first + second);
    return {a, length - a};
}

} // namespace

CStyleImageRenderer::CStyleImageRenderer(const CStyleImage& entry, QImage image) : m_entry(entry)
{
    if (entry.Empty() || image.isNull())
        return;
    const QSize cell(entry.size.cx, entry.size.cy);
    const QImage strip = KeyedStrip(std::move(image), entry.transparent);
    for (int n = 0; n < entry.cells; ++n) {
        const QPoint at = entry.vertical ? QPoint(0, n * cell.height()) : QPoint(n * cell.width(), 0);
        QImage one = strip.copy(QRect(at, cell));
        if (entry.flipped)
            one = one.mirrored(false, true);
        m_cells.push_back(std::move(one));
    }
    m_cellSize = cell;
}

QImage CStyleImageRenderer::Cell(int n) const
{
    return n >= 0 && n < Count() ? m_cells[n] : QImage();
}

bool CStyleImageRenderer::Draw(QPainter& painter, const QRect& rect, int n, qreal opacity) const
{
    if (n < 0 || n >= Count() || rect.isEmpty())
        return false;
    const qreal before = painter.opacity();
    // Multiplied, so an opacity set by the caller still counts: 0.5 on a painter at 0.5 draws at
    // 0.25.
    painter.setOpacity(before * opacity);
    const auto [cell, fixed] = Oriented(n, m_entry.corners);
    DrawNineGrid(painter, rect, cell, fixed, true);
    painter.setOpacity(before);
    return true;
}

bool CStyleImageRenderer::DrawFrame(QPainter& painter, const QRect& rect, int n) const
{
    if (n < 0 || n >= Count() || rect.isEmpty())
        return false;
    const auto [cell, fixed] = Oriented(n, m_entry.sides);
    DrawNineGrid(painter, rect, cell, fixed, false);
    return true;
}

bool CStyleImageRenderer::DrawCentred(QPainter& painter, const QRect& rect, int n) const
{
    if (n < 0 || n >= Count())
        return false;
    const QRect place(QPoint(0, 0), m_cellSize);
    painter.drawImage(place.translated(rect.center() - place.center()), Oriented(n, {}).first);
    return true;
}

std::pair<QImage, StyleRect> CStyleImageRenderer::Oriented(int n, StyleRect fixed) const
{
    // The top copy is upside down already; its fixed edges swap top and bottom.
    if (m_entry.flipped)
        std::swap(fixed.top, fixed.bottom);
    // Mirroring is applied per call, not stored in the cells, so SetMirrored takes effect at the
    // next draw.
    if (!m_mirrored)
        return {m_cells[n], fixed};
    std::swap(fixed.left, fixed.right);
    return {m_cells[n].mirrored(true, false), fixed};
}

void CStyleImageRenderer::DrawNineGrid(QPainter& painter, const QRect& target, const QImage& cell,
                                       const StyleRect& fixed, bool centre)
{
    // Stretched the same whatever hints the caller's painter carries.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto [sl, sr] = FitEdges(fixed.left, fixed.right, cell.width());
    const auto [st, sb] = FitEdges(fixed.top, fixed.bottom, cell.height());
    // The target starts from the fitted source edges, so corners keep their size while there is
    // room. Edges 4 and 4 on a 16-wide cell give sx 0, 4, 12, 16; a target 100 wide at 0 gives tx
    // 0, 4, 96, 100, and one 6 wide shrinks both edges to 3 and loses its middle column.
    const auto [tl, tr] = FitEdges(sl, sr, target.width());
    const auto [tt, tb] = FitEdges(st, sb, target.height());
    // Column and row edges of the source cell and of the target.
    const int sx[] = {0, sl, cell.width() - sr, cell.width()};
    const int sy[] = {0, st, cell.height() - sb, cell.height()};
    const int tx[] = {target.left(), target.left() + tl, target.left() + target.width() - tr,
                      target.left() + target.width()};
    const int ty[] = {target.top(), target.top() + tt, target.top() + target.height() - tb,
                      target.top() + target.height()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !centre)
                continue;
            // QRect's corner points are inclusive, hence the - 1: edges 0 and 4 cover pixels 0 to
            // 3.
            const QRect from(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
            const QRect to(QPoint(tx[col], ty[row]), QPoint(tx[col + 1] - 1, ty[row + 1] - 1));
            if (from.isEmpty() || to.isEmpty())
                continue;
            painter.drawImage(to, cell, from);
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
