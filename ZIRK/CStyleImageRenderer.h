#pragma once
#include "CVisualStyle.h"

#include <QImage>
#include <QRect>

#include <utility>
#include <vector>

class QPainter;

// Draws the cells of one image entry of the style table: cell n stretched over a rectangle as a
// nine-grid whose fixed edges are the entry's CORNERS, or only its frame (the SIDES widths), with
// the entry's colour key drawn transparent. A renderer whose image is missing or does not divide
// into cells is empty and draws nothing. Used on the user-interface thread.
class CStyleImageRenderer {
public:
    CStyleImageRenderer() = default;
    // `image` is the whole strip; ignored when the entry has no cells.
    CStyleImageRenderer(const CStyleImage& entry, QImage image);

    bool Empty() const { return m_cells.empty(); }
    int Count() const { return static_cast<int>(m_cells.size()); }
    QSize CellSize() const { return m_cellSize; }
    const CStyleImage& Entry() const { return m_entry; }
    // Drawn left to right reversed (right-to-left layouts).
    void SetMirrored(bool mirrored) { m_mirrored = mirrored; }
    bool Mirrored() const { return m_mirrored; }
    // Cell `n` as drawn (flipped for the top copy), or a null image.
    QImage Cell(int n) const;

    // Cell `n` over `rect`; false when there is no such cell.
    bool Draw(QPainter& painter, const QRect& rect, int n, qreal opacity = 1.0) const;
    // Only the frame of cell `n` (the SIDES widths) over `rect`.
    bool DrawFrame(QPainter& painter, const QRect& rect, int n) const;
    // Cell `n` at its own size, centred in `rect`.
    bool DrawCentred(QPainter& painter, const QRect& rect, int n) const;

private:
    // Cell `n` and its fixed edges `fixed` as drawn now.
    std::pair<QImage, StyleRect> Oriented(int n, StyleRect fixed) const;
    static void DrawNineGrid(QPainter& painter, const QRect& target, const QImage& cell, const StyleRect& fixed,
                             bool centre);

    CStyleImage m_entry;
    QSize m_cellSize;
    std::vector<QImage> m_cells;
    bool m_mirrored = false;
};
