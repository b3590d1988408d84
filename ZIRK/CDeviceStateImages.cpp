/*
 * Paints a small plug and lays a coloured mark over its upper right corner, one picture per device
 * state. Pixmap() hands out references to a shared set that is painted on the first call, so the
 * application object must exist by then.
 */
#include "CDeviceStateImages.h"

#include <QPainter>

#include <array>

namespace {

void DrawPlug(QPainter& p)
{
    // The half coordinates centre the one-pixel outline on whole pixels: the left edge at 2.5
    // covers 2 to 3 and stays sharp under antialiasing.
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(2.5, 5.5, 7, 6));
    p.drawLine(QPointF(9.5, 7), QPointF(12, 7));
    p.drawLine(QPointF(9.5, 10), QPointF(12, 10));
    p.drawLine(QPointF(0.5, 8.5), QPointF(2.5, 8.5));
}

void DrawMark(QPainter& p, CDeviceStateImages::State state)
{
    QPen pen(state == CDeviceStateImages::Connected ? QColor(30, 170, 60) : QColor(220, 40, 40), 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (state) {
    case CDeviceStateImages::Connected: // a check
        p.drawLine(QPointF(9, 3), QPointF(11, 5.5));
        p.drawLine(QPointF(11, 5.5), QPointF(15, 0.5));
        break;
    case CDeviceStateImages::Disconnected: // a bar
        p.drawLine(QPointF(10, 3), QPointF(15, 3));
        break;
    case CDeviceStateImages::Disabled: // a cross
        p.drawLine(QPointF(10, 0.5), QPointF(15, 5.5));
        p.drawLine(QPointF(15, 0.5), QPointF(10, 5.5));
        break;
    }
}

QPixmap Draw(CDeviceStateImages::State state)
{
    QPixmap pixmap(CDeviceStateImages::kSize, CDeviceStateImages::kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPlug(p);
    DrawMark(p, state);
    return pixmap;
}

} // namespace

const QPixmap& CDeviceStateImages::Pixmap(State state)
{
    // The order must follow the State enum, whose value is the index: Disabled is 2 and finds the
    // third picture.
    static const std::array<QPixmap, 3> pixmaps = {Draw(Connected), Draw(Disconnected), Draw(Disabled)};
    return pixmaps[static_cast<size_t>(state)];
}
