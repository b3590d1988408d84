/*
 * Draws and builds the log viewer's toolbar. Load walks the kButtons table and, for each command
 * id, asks Tooltip for the text and Icon for the picture, which Draw paints on a 16 x 16
 * transparent pixmap. Nothing is kept between calls: the command id stored in each action is the
 * link back to whoever handles a click. A new button needs an entry in the table, in Draw and in
 * Tooltip.
 */
#include "CTraceDeckToolbar.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>

namespace {

// Left-to-right order of the buttons. A 0 is not a command but the place of a separator.
constexpr unsigned kButtons[] = {CTraceDeckToolbar::Start,     CTraceDeckToolbar::Pause,
                                 CTraceDeckToolbar::Stop,      0,
                                 CTraceDeckToolbar::ClearLog,  0,
                                 CTraceDeckToolbar::FileStart, CTraceDeckToolbar::PreviousPage,
                                 CTraceDeckToolbar::NextPage,  CTraceDeckToolbar::FileEnd};

// The upright edge runs from y 3 to y 13 and the tip lies at y 8. Triangle(p, 4, 13, true) joins
// (4,3), (13,8) and (4,13); with false the upright edge moves to the right side.
void Triangle(QPainter& p, qreal left, qreal right, bool pointsRight)
{
    QPainterPath path;
    path.moveTo(pointsRight ? left : right, 3);
    path.lineTo(pointsRight ? right : left, 8);
    path.lineTo(pointsRight ? left : right, 13);
    path.closeSubpath();
    p.drawPath(path);
}

void Draw(QPainter& p, unsigned command)
{
    const QColor play(60, 170, 80), halt(220, 170, 40), stop(210, 60, 50), page(80, 140, 220);
    p.setPen(Qt::NoPen);
    switch (command) {
    case CTraceDeckToolbar::Start:
        p.setBrush(play);
        Triangle(p, 4, 13, true);
        break;
    case CTraceDeckToolbar::Pause:
        p.setBrush(halt);
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case CTraceDeckToolbar::Stop:
        p.setBrush(stop);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    case CTraceDeckToolbar::ClearLog:
        // The one picture with outlines, so it replaces the NoPen set above. The half-pixel
        // rectangle puts the 1-wide line on pixel centres, which keeps it sharp under
        // antialiasing.
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(QColor(245, 245, 245));
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(QPen(stop, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    case CTraceDeckToolbar::FileStart:
        p.setBrush(page);
        p.drawRect(QRectF(3, 3, 2, 10));
        Triangle(p, 5, 13, false);
        break;
    case CTraceDeckToolbar::PreviousPage:
        p.setBrush(page);
        Triangle(p, 2, 8, false);
        Triangle(p, 8, 14, false);
        break;
    case CTraceDeckToolbar::NextPage:
        p.setBrush(page);
        Triangle(p, 2, 8, true);
        Triangle(p, 8, 14, true);
        break;
    case CTraceDeckToolbar::FileEnd:
        p.setBrush(page);
        Triangle(p, 3, 11, true);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    // An unknown id paints nothing, so Icon then returns a fully transparent picture.
    default:
        break;
    }
}

} // namespace

std::string CTraceDeckToolbar::Tooltip(unsigned command)
{
    switch (command) {
    case Start:
        return "Start";
    case Pause:
        return "Pause";
    case Stop:
        return "Stop";
    case ClearLog:
        return "Clear Log";
    case FileStart:
        return "File Start";
    case PreviousPage:
        return "Previous Page";
    case NextPage:
        return "Next Page";
    case FileEnd:
        return "File End";
    default:
        return {};
    }
}

QIcon CTraceDeckToolbar::Icon(unsigned command)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, command);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

bool CTraceDeckToolbar::Load(unsigned resourceId, QToolBar& toolbar)
{
    if (resourceId != kResourceId)
        return false;
    toolbar.setWindowTitle(QStringLiteral("TraceDeck"));
    for (unsigned command : kButtons) {
        if (command == 0) {
            toolbar.addSeparator();
            continue;
        }
        const QString tip = QString::fromStdString(Tooltip(command));
        QAction* action = toolbar.addAction(Icon(command), tip);
        action->setToolTip(tip);
        // The click handler in TraceDeckManager::UseToolBar reads the id back from here and
        // ignores actions without data.
        action->setData(command);
    }
    return true;
}
