/*
 * Builds the toolbar icons from painter calls instead of image files. Icon prepares a transparent
 * pixmap for each of two scales and runs the same drawing helpers on both, in logical 16 x 15
 * coordinates. The database variants are layered: DrawDatabase first, then a badge over its lower
 * right part. The helpers leave their pen and brush set on the painter, so each one sets what it
 * needs.
 */
#include "CToolbarImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

void DrawFolder(QPainter& p)
{
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    // Half-pixel coordinates put a one-pixel pen on the middle of a pixel row, which keeps
    // straight edges sharp under antialiasing.
    p.drawRect(QRectF(1.5, 3.5, 12, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    QPainterPath flap;
    flap.moveTo(3.5, 6.5);
    flap.lineTo(15.5, 6.5);
    flap.lineTo(13.5, 12.5);
    flap.lineTo(1.5, 12.5);
    flap.closeSubpath();
    p.setBrush(QColor(255, 225, 120));
    p.drawPath(flap);
}

void DrawArchive(QPainter& p)
{
    p.setPen(QColor(90, 60, 30));
    p.setBrush(QColor(200, 150, 90));
    p.drawRect(QRectF(2.5, 4.5, 11, 9));
    p.setBrush(QColor(225, 180, 120));
    p.drawRect(QRectF(1.5, 1.5, 13, 3));
    p.setPen(QColor(60, 60, 60));
    p.drawLine(QPointF(8, 2), QPointF(8, 13));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(6.5, 6.5, 3, 2));
}

void DrawDatabase(QPainter& p)
{
    p.setPen(QColor(40, 70, 120));
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(QRectF(2.5, 3, 9, 9));
    p.drawEllipse(QRectF(2.5, 10, 9, 3));
    p.setPen(Qt::NoPen);
    // Without a pen, this fill hides the upper arc of the bottom ellipse between y = 10 and 11.5,
    // so the body looks solid. The lid comes last, to cover the body's top edge.
    p.drawRect(QRectF(3, 4, 8, 7.5));
    p.setPen(QColor(40, 70, 120));
    p.setBrush(QColor(170, 210, 250));
    p.drawEllipse(QRectF(2.5, 1.5, 9, 3));
}

void DrawQuestion(QPainter& p)
{
    QFont font = p.font();
    // A pixel size keeps the glyph within its 8 x 10 box whatever the screen's font resolution.
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 230, 60));
    p.drawText(QRectF(8, 5, 8, 10), Qt::AlignCenter, QStringLiteral("?"));
}

void DrawArrows(QPainter& p)
{
    p.setPen(QPen(QColor(40, 170, 60), 1.5));
    // The two arrows point opposite ways, with one barb each: the upper tip is at (15, 8), the
    // lower at (9, 12).
    p.drawLine(QPointF(9, 8), QPointF(15, 8));
    p.drawLine(QPointF(13, 6), QPointF(15, 8));
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
    p.drawLine(QPointF(9, 12), QPointF(11, 14));
}

void DrawCross(QPainter& p)
{
    p.setPen(QPen(QColor(220, 30, 30), 2));
    p.drawLine(QPointF(9, 7), QPointF(15, 13));
    p.drawLine(QPointF(15, 7), QPointF(9, 13));
}

void DrawFilterPlus(QPainter& p)
{
    QPainterPath funnel;
    funnel.moveTo(1, 2);
    funnel.lineTo(12, 2);
    funnel.lineTo(8, 7);
    funnel.lineTo(8, 12);
    funnel.lineTo(5, 14);
    funnel.lineTo(5, 7);
    funnel.closeSubpath();
    p.setPen(QColor(40, 70, 120));
    p.setBrush(QColor(120, 170, 230));
    p.drawPath(funnel);
    p.setPen(QPen(QColor(40, 170, 60), 2));
    // The plus is centred on (12.5, 11), to the right of the funnel's spout, which ends at x = 8.
    p.drawLine(QPointF(12.5, 8), QPointF(12.5, 14));
    p.drawLine(QPointF(9.5, 11), QPointF(15.5, 11));
}

void DrawPlug(QPainter& p)
{
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(200, 200, 200));
    p.drawRoundedRect(QRectF(3.5, 5.5, 8, 6), 1.5, 1.5);
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(5.5, 1.5, 1, 4));
    p.drawRect(QRectF(8.5, 1.5, 1, 4));
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.drawLine(QPointF(7.5, 11.5), QPointF(7.5, 14.5));
}

} // namespace

QIcon CToolbarImages::Icon(Image image)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(kWidth * scale, kHeight * scale);
        // Set before painting starts, so that at scale 2 the 32 x 30 pixels are still addressed as
        // 16 x 15.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        switch (image) {
        case OpenFolder: DrawFolder(p); break;
        case Archive: DrawArchive(p); break;
        case DatabaseUnknown: DrawDatabase(p); DrawQuestion(p); break;
        case FilterPlus: DrawFilterPlus(p); break;
        case DatabaseMatched: DrawDatabase(p); DrawArrows(p); break;
        case DatabaseUnmatched: DrawDatabase(p); DrawCross(p); break;
        case Plug: DrawPlug(p); break;
        }
        // Painting has to end before the icon takes its copy of the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
