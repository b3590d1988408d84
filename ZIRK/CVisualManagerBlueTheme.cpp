/*
 * Paints widgets from the style table's image strips, gradients and colours, with Fusion behind
 * them. Qt enters through drawPrimitive and drawControl, which pass the element to the private
 * switches; a handler returns true when the element is finished and false to have the base class
 * draw it. Handlers for buttons turn the option's state bits into a strip cell, where -1 means no
 * background. The two button strips go through caches filled during const drawing calls, hence
 * mutable. Menus and tabs are delegated to m_menus and m_tabs.
 */
#include "CVisualManagerBlueTheme.h"

#include "CStyleResources.h"
#include "CThemeTextColours.h"

#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>

namespace {

// Callers that have already tested the colour pass {} as the fallback, which is then not used.
QColor StyleQColor(const StyleColor& c, const QColor& fallback)
{
    return c ? QColor(c->r, c->g, c->b) : fallback;
}

// `rect` filled top to bottom from `start` to `finish`; false when either is unset.
bool FillGradient(QPainter& painter, const QRect& rect, const StyleColor& start, const StyleColor& finish)
{
    // Tested before anything is painted, so a false result leaves the area untouched for Fusion.
    if (!start || !finish)
        return false;
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, StyleQColor(start, {}));
    gradient.setColorAt(1, StyleQColor(finish, {}));
    painter.fillRect(rect, gradient);
    return true;
}

// Several roles are set because different labels take their text from different ones. setColor
// without a group changes the active, inactive and disabled groups alike, so a disabled label gets
// the colour too.
void SetTextColour(QPalette& palette, const QColor& colour)
{
    for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text, QPalette::HighlightedText})
        palette.setColor(role, colour);
}

// Looks at the direct parent only: a button inside a container that itself sits on a toolbar does
// not count.
bool OnToolbar(const QWidget* widget)
{
    return widget && qobject_cast<const QToolBar*>(widget->parentWidget());
}

} // namespace

// m_menus and m_tabs are given the member m_style, not the parameter, so m_style must stay
// declared ahead of them. QProxyStyle takes ownership of the Fusion style.
CVisualManagerBlueTheme::CVisualManagerBlueTheme(const CVisualStyle& style, bool imagesUsable)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_style(style), m_usable(imagesUsable),
      m_toolbarButton(CStyleResources::Renderer(style.bars.toolbar.Button)),
      m_menuBarButton(CStyleResources::Renderer(style.bars.menuBar.Button)),
      m_gripper(CStyleResources::Renderer(style.bars.toolbar.Gripper)),
      m_statusBack(CStyleResources::Renderer(style.bars.statusBar.Back)),
      m_paneBorder(CStyleResources::Renderer(style.bars.statusBar.PaneBorder)),
      m_sizeBox(CStyleResources::Renderer(style.bars.statusBar.SizeBox)), m_menus(m_style), m_tabs(m_style)
{
}

// The order of the tests decides between states that are set together: a pressed button is also
// under the mouse and gets 2, not 1. A checked button gets 0 when disabled and 4 when hot.
int CVisualManagerBlueTheme::ToolbarButtonCell(QStyle::State state)
{
    const bool checked = state & State_On;
    if (!(state & State_Enabled))
        return checked ? 0 : -1;
    if (state & State_Sunken)
        return 2;
    if (state & State_MouseOver)
        return checked ? 4 : 1;
    return -1; // at rest, checked or not
}

int CVisualManagerBlueTheme::MenuBarItemCell(QStyle::State state)
{
    if (!(state & State_Enabled))
        return -1;
    // Tested before State_Selected, so an item with both bits set gets cell 1.
    if (state & State_Sunken)
        return 1; // its menu is open
    return state & State_Selected ? 0 : -1;
}

void CVisualManagerBlueTheme::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                            const QWidget* widget) const
{
    // A null option goes straight to Fusion, because the handlers dereference it without a test of
    // their own.
    if (m_usable && option && DrawPrimitive(element, option, painter, widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CVisualManagerBlueTheme::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const
{
    // Tried ahead of the m_usable test because the label's shift applies without usable images
    // too; DrawTabLabel tests the flag itself before it asks for a theme colour.
    if (option && element == CE_TabBarTabLabel && DrawTabLabel(option, painter, widget))
        return;
    if (m_usable && option && DrawControl(element, option, painter, widget))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool CVisualManagerBlueTheme::DrawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                            QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelButtonTool:
        return DrawToolButtonPanel(option, painter, widget);
    case PE_PanelMenu:
        // The cast limits the theme's panel to real QMenu widgets; for others, or without a
        // widget, the result is false and Fusion draws.
        return qobject_cast<const QMenu*>(widget) && m_menus.DrawPanel(*option, *painter, widget, *this);
    case PE_FrameMenu:
        return qobject_cast<const QMenu*>(widget) && m_menus.DrawFrame(*option, *painter, widget);
    case PE_IndicatorToolBarSeparator:
        return DrawToolbarSeparator(option, painter);
    case PE_IndicatorToolBarHandle:
        return DrawGripper(option, painter);
    case PE_PanelStatusBar:
        return DrawStatusBar(option, painter, widget);
    case PE_FrameStatusBarItem:
        return DrawStatusPaneBorder(option, painter);
    case PE_PanelTipLabel:
        return DrawToolTip(option, painter);
    // Tab bars get here because polish sets WA_StyledBackground on them, which makes Qt ask the
    // style for the widget's background. PE_Widget for other widgets goes on to Fusion.
    case PE_Widget:
        return qobject_cast<const QTabBar*>(widget) && m_tabs.DrawStrip(*option, *painter, widget);
    default:
        return false;
    }
}

bool CVisualManagerBlueTheme::DrawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const
{
    switch (element) {
    case CE_MenuBarItem:
        return DrawMenuBarItem(option, painter, widget);
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            return qobject_cast<const QMenu*>(widget) && m_menus.DrawItem(*item, *painter, widget, *this);
        return false;
    case CE_MenuEmptyArea:
        // The margins around the items show the panel, image column included.
        return qobject_cast<const QMenu*>(widget) && m_menus.DrawPanel(*option, *painter, widget, *this);
    case CE_ToolButtonLabel:
        return DrawToolButtonLabel(option, painter, widget);
    case CE_TabBarTabShape:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            return m_tabs.DrawShape(*tab, *painter, widget);
        return false;
    case CE_HeaderSection:
        return DrawHeaderSection(option, painter);
    case CE_SizeGrip:
        return DrawSizeBox(option, painter);
    default:
        return false;
    }
}

int CVisualManagerBlueTheme::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_MenuPanelWidth)
        return m_style.menu.BorderSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize CVisualManagerBlueTheme::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                                const QWidget* widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (m_usable && type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        // Room for the image column's double line and the gap after it; the highlight's height.
        result.rwidth() += 2 + CThemeMenuDrawing::kTextGap;
        // The larger height wins: with a highlight 22 high, an 18-pixel item grows to 22 and a
        // 26-pixel item stays at 26.
        result.setHeight(std::max(result.height(), m_style.menu.Highlighted.size.cy));
    }
    return result;
}

int CVisualManagerBlueTheme::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                       QStyleHintReturn* returnData) const
{
    // A disabled item is highlighted too, from its own image.
    if (hint == SH_Menu_AllowActiveAndDisabled && m_usable)
        return true;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void CVisualManagerBlueTheme::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // A tab bar draws no background of its own; the theme erases its strip.
    if (m_usable && qobject_cast<QTabBar*>(widget))
        widget->setAttribute(Qt::WA_StyledBackground, true);
}

bool CVisualManagerBlueTheme::DrawToolButtonPanel(const QStyleOption* option, QPainter* painter,
                                                  const QWidget* widget) const
{
    // The parent decides the look: toolbar buttons use the strip, a tab bar's buttons use it only
    // while hot, and what remains gets the highlight fill if it is auto-raise. Buttons matching
    // none of these are Fusion's.
    if (OnToolbar(widget))
        return DrawToolbarButton(option, painter);
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (qobject_cast<const QTabBar*>(parent) && option->state & State_MouseOver) {
        // A tab strip's scroll button under the mouse: the strip behind it, then the button.
        QStyleOption strip = *option;
        // In the button's coordinates the tab bar starts at minus the button's position: for a
        // button at (180, 2) the strip begins at (-180, -2). Its drawing thus lines up with the
        // bar around the button, and the clip keeps it inside the button.
        strip.rect = QRect(-widget->pos(), parent->size());
        painter->save();
        painter->setClipRect(option->rect);
        m_tabs.DrawStrip(strip, *painter, parent);
        painter->restore();
        // The same cells that ToolbarButtonCell gives an unchecked button when pressed and when
        // hot.
        return m_toolbarButton.Draw(*painter, option->rect, option->state & State_Sunken ? 2 : 1);
    }
    return option->state & State_AutoRaise && DrawHighlightFill(option, painter);
}

bool CVisualManagerBlueTheme::DrawToolbarButton(const QStyleOption* option, QPainter* painter) const
{
    // Without a strip Fusion draws the whole button. With one, cell -1 paints nothing and still
    // counts as done, so the bar shows through.
    if (m_toolbarButton.Empty())
        return false;
    const int cell = ToolbarButtonCell(option->state);
    if (cell >= 0)
        DrawCached(*painter, option->rect, m_toolbarButton, m_toolbarButtonCache, cell);
    return true; // a toolbar button has no border of its own
}

bool CVisualManagerBlueTheme::DrawToolButtonLabel(const QStyleOption* option, QPainter* painter,
                                                  const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (!button || !OnToolbar(widget) || m_toolbarButton.Empty())
        return false;
    const bool enabled = option->state & State_Enabled;
    // Repeats the cell choice made for the panel, so the text colour fits the background that
    // DrawToolbarButton put there.
    const bool onImage = ToolbarButtonCell(option->state) >= 0;
    const StyleColor colour = CThemeTextColours::ToolbarButton(m_style, enabled, onImage);
    if (!colour)
        return false;
    QStyleOptionToolButton label = *button;
    SetTextColour(label.palette, StyleQColor(colour, {}));
    // The base class is called by name; a call to this class's own drawControl would come back to
    // this handler.
    QProxyStyle::drawControl(CE_ToolButtonLabel, &label, painter, widget);
    return true;
}

// Pressed outranks checked, and checked outranks hot, so a checked button under the mouse keeps
// its checked fill. If the chosen pair of colours is incomplete, FillGradient returns false and
// Fusion draws the panel.
bool CVisualManagerBlueTheme::DrawHighlightFill(const QStyleOption* option, QPainter* painter) const
{
    const CVisualStyle::Globals& g = m_style.globals;
    if (!(option->state & State_Enabled))
        return false;
    if (option->state & State_Sunken)
        return FillGradient(*painter, option->rect, g.HighlightDnGradientDark, g.HighlightDnGradientLight);
    if (option->state & State_On)
        return FillGradient(*painter, option->rect, g.HighlightCheckedGradientDark, g.HighlightCheckedGradientLight);
    if (option->state & State_MouseOver)
        return FillGradient(*painter, option->rect, g.HighlightGradientDark, g.HighlightGradientLight);
    return false;
}

bool CVisualManagerBlueTheme::DrawMenuBarItem(const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (m_menuBarButton.Empty() || !item)
        return false;
    const int cell = MenuBarItemCell(option->state);
    if (cell >= 0)
        DrawCached(*painter, option->rect, m_menuBarButton, m_menuBarButtonCache, cell);
    // The text in the menu bar's colours, on the background just drawn.
    QStyleOptionMenuItem text = *item;
    // Cleared in the copy so that Fusion adds no highlight of its own over the cell. The original
    // option keeps the bits, and the colour choice below reads them from there.
    text.state &= ~(State_Selected | State_Sunken);
    const CVisualStyle::MenuBar& m = m_style.bars.menuBar;
    // Disabled is tested first, then whether a cell was drawn. A colour the table leaves unset
    // falls back to the option's own button text colour.
    const StyleColor& colour =
        !(option->state & State_Enabled) ? m.TextDisabled : cell >= 0 ? m.TextHighlighted : m.TextNormal;
    SetTextColour(text.palette, StyleQColor(colour, option->palette.color(QPalette::ButtonText)));
    // Fusion fills the item with the bar's own background first: leave it transparent.
    text.palette.setBrush(QPalette::Window, Qt::transparent);
    text.palette.setBrush(QPalette::Button, Qt::transparent);
    QProxyStyle::drawControl(CE_MenuBarItem, &text, painter, widget);
    return true;
}

bool CVisualManagerBlueTheme::DrawToolbarSeparator(const QStyleOption* option, QPainter* painter) const
{
    const CVisualStyle::Toolbar& t = m_style.bars.toolbar;
    if (!t.SeparatorDark || !t.SeparatorLight)
        return false;
    const QRect& r = option->rect;
    const bool across = option->state & State_Horizontal; // a vertical line on a horizontal bar
    const int length = across ? r.height() : r.width();
    // A fifth stays free at each end: in a rectangle 25 high with its top at 0, the line runs from
    // 5 to 19.
    const int inset = length / 5;
    painter->save();
    for (int line = 0; line < 2; ++line) {
        painter->setPen(StyleQColor(line == 0 ? t.SeparatorDark : t.SeparatorLight, {}));
        if (across) {
            // The dark line goes just before the centre and the light one on it: a rectangle 6
            // wide from 0 has its centre at 2, so they fall on 1 and 2.
            const int x = r.center().x() - 1 + line;
            painter->drawLine(x, r.top() + inset, x, r.bottom() - inset);
        } else {
            const int y = r.center().y() - 1 + line;
            painter->drawLine(r.left() + inset, y, r.right() - inset, y);
        }
    }
    painter->restore();
    return true;
}

bool CVisualManagerBlueTheme::DrawGripper(const QStyleOption* option, QPainter* painter) const
{
    if (m_gripper.Empty())
        return false;
    const QSize image = m_gripper.CellSize();
    const bool horizontalBar = option->state & State_Horizontal;
    // One image wide at the right end (one high at the bottom on a vertical bar), repeated along.
    QRect area = option->rect;
    // right() is the last pixel inside the rectangle, hence the + 1: with right 9 and an image 4
    // wide, left becomes 6 and pixels 6 to 9 are covered.
    if (horizontalBar)
        area.setLeft(area.right() - image.width() + 1);
    else
        area.setTop(area.bottom() - image.height() + 1);
    const int length = horizontalBar ? area.height() : area.width();
    const int step = horizontalBar ? image.height() : image.width();
    // One step of the length is held back as space for the ends: length 30 and step 4 give 6
    // images, 24 pixels, and an offset of 3. A length under two steps gives no image at all.
    const int count = (length - step) / step;
    const int offset = (length - count * step) / 2;
    for (int i = 0; i < count; ++i) {
        const QPoint at = horizontalBar ? QPoint(area.left(), area.top() + offset + i * step)
                                        : QPoint(area.left() + offset + i * step, area.top());
        m_gripper.Draw(*painter, QRect(at, image), 0);
    }
    return true;
}

bool CVisualManagerBlueTheme::DrawStatusBar(const QStyleOption* option, QPainter* painter,
                                            const QWidget* widget) const
{
    // Without a widget the bar counts as active. Cell 1 is for a window that is not the active
    // one.
    const bool active = !widget || widget->window()->isActiveWindow();
    return m_statusBack.Draw(*painter, option->rect, active ? 0 : 1);
}

bool CVisualManagerBlueTheme::DrawStatusPaneBorder(const QStyleOption* option, QPainter* painter) const
{
    if (m_paneBorder.Empty())
        return false;
    // At the pane's right edge, one pixel further right, as tall as the pane.
    const int width = m_paneBorder.CellSize().width();
    // Right - width + 1 would end flush with the pane; the extra 1 moves the border out. With
    // right 99 and width 2 it covers pixels 99 and 100.
    const QRect place(option->rect.right() - width + 2, option->rect.top(), width, option->rect.height());
    return m_paneBorder.Draw(*painter, place, 0);
}

bool CVisualManagerBlueTheme::DrawSizeBox(const QStyleOption* option, QPainter* painter) const
{
    if (m_sizeBox.Empty())
        return false;
    // The image keeps its own size and is anchored at the bottom right corner, however large the
    // grip's rectangle is.
    QRect place(QPoint(0, 0), m_sizeBox.CellSize());
    place.moveBottomRight(option->rect.bottomRight());
    return m_sizeBox.Draw(*painter, place, 0);
}

bool CVisualManagerBlueTheme::DrawTabLabel(const QStyleOption* option, QPainter* painter,
                                           const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    if (!tab)
        return false;
    QStyleOptionTab label = *tab;
    label.rect.translate(-CThemeTabDrawing::kTextShift, 0);
    // An invalid colour means that the theme has none to give: the label then keeps the palette it
    // came with, as it does whenever the images are not usable.
    const QColor colour = m_usable ? m_tabs.TextColour(*tab, widget) : QColor();
    if (colour.isValid())
        SetTextColour(label.palette, colour);
    QProxyStyle::drawControl(CE_TabBarTabLabel, &label, painter, widget);
    return true;
}

bool CVisualManagerBlueTheme::DrawHeaderSection(const QStyleOption* option, QPainter* painter) const
{
    const CVisualStyle::Header& h = m_style.header;
    const bool pressed = option->state & State_Sunken;
    // Pressed rules out hot, so the fill and border colours below come from the same state.
    const bool hot = !pressed && option->state & State_MouseOver;
    const StyleColor& start = pressed ? h.PressedStart : hot ? h.HighlightedStart : h.NormalStart;
    const StyleColor& finish = pressed ? h.PressedFinish : hot ? h.HighlightedFinish : h.NormalFinish;
    const StyleColor& border = pressed ? h.PressedBorder : hot ? h.HighlightedBorder : h.NormalBorder;
    if (!FillGradient(*painter, option->rect, start, finish))
        return false;
    // The fill alone already makes a finished section, so an unset border is no reason to fall
    // back to Fusion, which would paint over it.
    if (!border)
        return true;
    const QRect& r = option->rect;
    painter->save();
    painter->setPen(StyleQColor(border, {}));
    // At rest only the right and bottom edges are drawn, so neighbouring sections share one line
    // between them; a hot or pressed section gets its left edge as well.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (pressed || hot)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->restore();
    return true;
}

bool CVisualManagerBlueTheme::DrawToolTip(const QStyleOption* option, QPainter* painter) const
{
    const CVisualStyle::ToolTip& t = m_style.toolTip;
    // Without a second colour both ends of the gradient are ColorFill, which gives a plain fill.
    // If the table's tool tip part was not read, or ColorFill is unset, the tip is Fusion's.
    if (!t.read || !FillGradient(*painter, option->rect, t.ColorFill, t.ColorFillGradient ? t.ColorFillGradient : t.ColorFill))
        return false;
    if (!t.ColorBorder)
        return true;
    painter->save();
    painter->setPen(StyleQColor(t.ColorBorder, {}));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset centres a one-pixel pen on the outermost pixels: a tip 100 wide from 0
    // gets its frame from 0.5 to 99.5, within pixels 0 to 99.
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (t.RoundedCorners) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawRoundedRect(frame, 3, 3);
    } else {
        painter->drawRect(frame);
    }
    painter->restore();
    return true;
}

void CVisualManagerBlueTheme::DrawCached(QPainter& painter, const QRect& rect, const CStyleImageRenderer& renderer,
                                         CVisualManagerBitmapCache& cache, int cell)
{
    // The key is one cell's width by the target's height, the same size AddForHeight builds. The
    // target's width plays no part, so buttons 22 high share one item whether they are 30 or 80
    // wide, and DrawThreeSlice does the widening.
    int index = cache.FindBySize(QSize(renderer.CellSize().width(), rect.height()));
    if (index < 0)
        index = cache.AddForHeight(rect.height(), renderer);
    // Null when nothing could be added, as for a height of 0; the renderer then draws directly.
    if (const auto* item = cache.ItemAt(index)) {
        const StyleRect& corners = renderer.Entry().corners;
        item->DrawThreeSlice(painter, rect, corners.left, corners.right, cell);
        return;
    }
    renderer.Draw(painter, rect, cell);
}
