/*
 * Paints popup menus in layers, from images loaded once at construction and colours read from the
 * style table at each draw. DrawPanel lays the background and the image column, DrawFrame the
 * border, and DrawItem one entry: the highlight first, then the column's contents, then the text.
 * The panel and the items compute the column's position separately, so both have to agree on
 * kColumnWidth and on the two pixels of the double line. A false result leaves the drawing to the
 * caller.
 */
#include "CThemeMenuDrawing.h"

#include "CStyleResources.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

namespace {

QColor ThemeMenuColour(const StyleColor& c, const QColor& fallback)
{
    return c ? QColor(c->r, c->g, c->b) : fallback;
}

// The left edge of the items in `menu`'s coordinates.
int ItemsLeft(const QStyle& style, const QStyleOption& option, const QWidget* menu)
{
    // Where the base style places the item rectangles; the panel needs it to line its column up
    // with the one each item draws from its own left edge.
    return option.rect.left() + style.pixelMetric(QStyle::PM_MenuPanelWidth, &option, menu) +
           style.pixelMetric(QStyle::PM_MenuHMargin, &option, menu);
}

// Separator1 and, one pixel further, Separator2: horizontal from `from`, else vertical.
void DoubleLine(QPainter& painter, QPoint from, QPoint to, const CVisualStyle::Menu& m, bool horizontal)
{
    const QPoint step = horizontal ? QPoint(0, 1) : QPoint(1, 0);
    painter.setPen(ThemeMenuColour(m.Separator1, Qt::black));
    painter.drawLine(from, to);
    painter.setPen(ThemeMenuColour(m.Separator2, Qt::black));
    painter.drawLine(from + step, to + step);
}

} // namespace

// Keeps a reference to the style, which therefore has to outlive this object. A colour changed
// there shows at the next draw, but the images stay as loaded here.
CThemeMenuDrawing::CThemeMenuDrawing(const CVisualStyle& style)
    : m_style(style), m_highlighted(CStyleResources::Renderer(style.menu.Highlighted)),
      m_highlightedDisabled(CStyleResources::Renderer(style.menu.HighlightedDisabled)),
      m_itemBack(CStyleResources::Renderer(style.menu.ItemBack)),
      m_check(CStyleResources::Renderer(style.menu.ItemCheck)),
      m_radio(CStyleResources::Renderer(style.menu.ItemRadio)),
      m_popupBorder(CStyleResources::Renderer(style.bars.popupBar.Border))
{
}

// Walks from the menu to whatever opened it and tests the first widget that is not a QMenu. For a
// submenu of a menu-bar menu the steps are submenu, menu, QMenuBar, giving true; a context menu
// ends at its plain parent widget or at null, giving false. The depth limit ends the walk even if
// menus refer to each other in a circle.
bool CThemeMenuDrawing::DroppedFromBar(const QWidget* menu)
{
    const QWidget* w = menu;
    // A submenu's own action hangs in its parent menu; follow it outwards.
    for (int depth = 0; depth < 32; ++depth) {
        const auto* m = qobject_cast<const QMenu*>(w);
        if (!m)
            break;
        const QWidget* up = nullptr;
        for (QObject* o : m->menuAction()->associatedObjects()) {
            if ((up = qobject_cast<QWidget*>(o)))
                break;
        }
        // With no widget holding the menu's action, as for a menu popped up directly, the parent
        // widget is the next step.
        w = up ? up : m->parentWidget();
    }
    return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QToolBar*>(w) || qobject_cast<const QToolButton*>(w);
}

bool CThemeMenuDrawing::DrawPanel(const QStyleOption& option, QPainter& painter, const QWidget* menu,
                                  const QStyle& style) const
{
    const CVisualStyle::Menu& m = m_style.menu;
    if (m_highlighted.Empty() || !m.Light)
        return false;
    painter.fillRect(option.rect, ThemeMenuColour(m.Light, option.palette.window().color()));
    // The image column, one pixel short of the frame at the top and bottom, and its double line.
    const int right = ItemsLeft(style, option, menu) + kColumnWidth;
    // With items starting at x = 2, right is 2 + 22 = 24: the fill ends at 23 and the double line
    // takes 24 and 25.
    const QRect column(QPoint(option.rect.left(), option.rect.top() + 1), QPoint(right - 1, option.rect.bottom() - 1));
    painter.fillRect(column, ThemeMenuColour(m_style.bars.Bkgnd, option.palette.window().color()));
    DoubleLine(painter, {right, column.top()}, {right, column.bottom()}, m, false);
    return true;
}

bool CThemeMenuDrawing::DrawFrame(const QStyleOption& option, QPainter& painter, const QWidget* menu) const
{
    const CVisualStyle::Menu& m = m_style.menu;
    if (!DroppedFromBar(menu))
        return m_popupBorder.DrawFrame(painter, option.rect, 0);
    if (!m.Border)
        return false;
    painter.setPen(ThemeMenuColour(m.Border, Qt::gray));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen outlines one pixel beyond the rectangle's width and height, hence the extra
    // - 1. In a 100 x 50 area, ring 0 is a 99 x 49 rectangle covering the outermost pixels, and
    // ring 1 lies directly inside it.
    for (int i = 0; i < m.BorderSize; ++i)
        painter.drawRect(option.rect.adjusted(i, i, -i - 1, -i - 1));
    return true;
}

bool CThemeMenuDrawing::DrawItem(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* menu,
                                 const QStyle& style) const
{
    if (m_highlighted.Empty())
        return false;
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        DrawSeparator(item, painter);
        return true;
    }
    const bool enabled = item.state & QStyle::State_Enabled;
    if (item.state & QStyle::State_Selected) {
        // A disabled item falls back to the normal highlight when there is no image for the
        // disabled one.
        const CStyleImageRenderer& hot = enabled || m_highlightedDisabled.Empty() ? m_highlighted : m_highlightedDisabled;
        hot.Draw(painter, item.rect, 0);
    }
    DrawImageColumn(item, painter);
    DrawText(item, painter, menu, style);
    return true;
}

void CThemeMenuDrawing::DrawSeparator(const QStyleOptionMenuItem& item, QPainter& painter) const
{
    const int y = item.rect.center().y();
    // Starts just past the panel's vertical double line, so the two do not cross.
    const int left = item.rect.left() + kColumnWidth + 2;
    DoubleLine(painter, {left, y}, {item.rect.right(), y}, m_style.menu, true);
}

void CThemeMenuDrawing::DrawImageColumn(const QStyleOptionMenuItem& item, QPainter& painter) const
{
    const bool enabled = item.state & QStyle::State_Enabled;
    const bool checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
    const QRect column(item.rect.left(), item.rect.top(), kColumnWidth, item.rect.height());
    if (checked) {
        // The area behind the image, one pixel taller than the image with its margins.
        QRect back(0, 0, kColumnWidth - 2, std::min(item.rect.height(), kColumnWidth - 1));
        // The background is 20 wide and at most 21 tall; in an item 19 high it is 20 x 19.
        back.moveCenter(column.center());
        m_itemBack.Draw(painter, back, enabled ? 0 : 1);
    }
    if (!item.icon.isNull()) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : QIcon::Normal;
        const QPixmap pixmap = item.icon.pixmap(QSize(16, 16), painter.device()->devicePixelRatioF(), mode,
                                                checked ? QIcon::On : QIcon::Off);
        // Centred by logical size: on a display with ratio 2, a 32 x 32 pixmap still takes 16 x
        // 16.
        QRect place(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        place.moveCenter(column.center());
        painter.drawPixmap(place, pixmap);
        // An icon takes the place of the check or radio mark; the background drawn above is then
        // what shows the checked state.
        return;
    }
    if (checked) {
        const bool radio = item.checkType == QStyleOptionMenuItem::Exclusive;
        (radio ? m_radio : m_check).DrawCentred(painter, column, enabled ? 0 : 1);
    }
}

void CThemeMenuDrawing::DrawText(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* menu,
                                 const QStyle& style) const
{
    const CVisualStyle::Menu& m = m_style.menu;
    const bool enabled = item.state & QStyle::State_Enabled;
    // Disabled wins over selected, so a highlighted disabled item keeps the disabled text colour.
    const StyleColor& colour =
        !enabled ? m.TextDisabled : item.state & QStyle::State_Selected ? m.TextHighlighted : m.TextNormal;
    const QColor pen = ThemeMenuColour(colour, item.palette.text().color());
    const int left = item.rect.left() + kColumnWidth + 2 + kTextGap;
    // The 18 pixels kept free at the right hold the submenu arrow, which spans right - 16 to right
    // - 3. They stay free in items without an arrow too, so shortcuts line up.
    const QRect text(QPoint(left, item.rect.top()), QPoint(item.rect.right() - 18, item.rect.bottom()));
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (!style.styleHint(QStyle::SH_UnderlineShortcut, &item, menu))
        flags |= Qt::TextHideMnemonic;
    painter.save();
    painter.setFont(item.font);
    painter.setPen(pen);
    // The label stands before the tab and the shortcut after it. Without a tab the index is -1,
    // and left(-1) returns the whole text.
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    painter.drawText(text, flags | Qt::AlignLeft, item.text.left(tab));
    if (tab >= 0)
        painter.drawText(text, flags | Qt::AlignRight, item.text.mid(tab + 1));
    painter.restore();
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOptionMenuItem arrow = item;
        arrow.rect = QRect(item.rect.right() - 16, item.rect.top(), 14, item.rect.height());
        arrow.palette.setColor(QPalette::ButtonText, pen);
        arrow.palette.setColor(QPalette::WindowText, pen);
        arrow.palette.setColor(QPalette::Text, pen);
        // Cleared so that the style does not switch to its own selected colour; the three palette
        // roles above carry the text's colour to the arrow.
        arrow.state &= ~QStyle::State_Selected;
        style.drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, &painter, menu);
    }
}
