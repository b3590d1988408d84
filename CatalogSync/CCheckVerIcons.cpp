/*
 * Paints each icon in two layers, a coloured disc and a white sign over it. Coordinates are
 * logical ones in a 32 by 32 square, whatever the pixel ratio.
 */
#include "CCheckVerIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A disc of the colour with a darker rim, ready for its white sign.
QPixmap Disc(const QColor& color, qreal pixelRatio, QPainter& painter)
{
    // With a ratio of 2 this makes 64 by 64 device pixels, while the ratio set next keeps the
    // drawing coordinates at 32.
    QPixmap pixmap(QSize(CCheckVerIcons::kSize, CCheckVerIcons::kSize) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap has undefined content, which would show in the corners outside the disc.
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(140), 1.5));
    painter.setBrush(color);
    // The outline runs from 1.5 to 30.5 and the pen adds 0.75 on each side, so the rim is not cut
    // off at the edge.
    painter.drawEllipse(QRectF(1.5, 1.5, CCheckVerIcons::kSize - 3, CCheckVerIcons::kSize - 3));
    return pixmap;
}

QPen SignPen(qreal width)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

QPixmap CCheckVerIcons::Equal(qreal pixelRatio)
{
    QPainter painter;
    QPixmap pixmap = Disc(QColor(46, 160, 67), pixelRatio, painter);
    painter.setPen(SignPen(3.5));
    // The disc's brush is still set and would fill the area between the tick's arms.
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(9, 16.5);
    tick.lineTo(14, 21.5);
    tick.lineTo(23, 11);
    painter.drawPath(tick);
    painter.end();
    return pixmap;
}

QPixmap CCheckVerIcons::Differ(qreal pixelRatio)
{
    QPainter painter;
    QPixmap pixmap = Disc(QColor(230, 140, 20), pixelRatio, painter);
    painter.setPen(SignPen(4));
    painter.drawLine(QPointF(16, 8.5), QPointF(16, 18));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The dot spans 21.2 to 25.8 in height; the stroke above ends at 18 plus its round cap of 2,
    // so a gap stays between them.
    painter.drawEllipse(QPointF(16, 23.5), 2.3, 2.3);
    painter.end();
    return pixmap;
}
