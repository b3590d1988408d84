#include "CVisualManagerBlueTheme.h"

#include "CStyleResources.h"

#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

namespace {

CStyleImageRenderer ThemeRendererOf(const CStyleImage& entry)
{
    return CStyleImageRenderer(entry, entry.Empty() ? QImage() : CStyleResources::LoadImage(entry.name));
}

QColor StyleQColor(const StyleColor& c, const QColor& fallback)
{
    return c ? QColor(c->r, c->g, c->b) : fallback;
}

} // namespace

CVisualManagerBlueTheme::CVisualManagerBlueTheme(const CVisualStyle& style, bool imagesUsable)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_style(style), m_usable(imagesUsable),
      m_toolbarButton(ThemeRendererOf(style.bars.toolbar.Button)),
      m_menuBarButton(ThemeRendererOf(style.bars.menuBar.Button))
{
}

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
    if (state & State_Sunken)
        return 1; // its menu is open
    return state & State_Selected ? 0 : -1;
}

void CVisualManagerBlueTheme::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                            const QWidget* widget) const
{
    const bool onToolbar = widget && qobject_cast<const QToolBar*>(widget->parentWidget());
    if (element == PE_PanelButtonTool && onToolbar && DrawToolbarButton(option, painter))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CVisualManagerBlueTheme::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const
{
    if (element == CE_MenuBarItem && DrawMenuBarItem(option, painter, widget))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool CVisualManagerBlueTheme::DrawToolbarButton(const QStyleOption* option, QPainter* painter) const
{
    if (!m_usable || m_toolbarButton.Empty())
        return false;
    const int cell = ToolbarButtonCell(option->state);
    if (cell >= 0)
        DrawCached(*painter, option->rect, m_toolbarButton, m_toolbarButtonCache, cell);
    return true; // a toolbar button has no border of its own
}

bool CVisualManagerBlueTheme::DrawMenuBarItem(const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!m_usable || m_menuBarButton.Empty() || !item)
        return false;
    const int cell = MenuBarItemCell(option->state);
    if (cell >= 0)
        DrawCached(*painter, option->rect, m_menuBarButton, m_menuBarButtonCache, cell);
    // The text in the menu bar's colours, on the background just drawn.
    QStyleOptionMenuItem text = *item;
    text.state &= ~(State_Selected | State_Sunken);
    const CVisualStyle::MenuBar& m = m_style.bars.menuBar;
    const StyleColor& colour =
        !(option->state & State_Enabled) ? m.TextDisabled : cell >= 0 ? m.TextHighlighted : m.TextNormal;
    const QColor textColour = StyleQColor(colour, option->palette.color(QPalette::ButtonText));
    text.palette.setColor(QPalette::ButtonText, textColour);
    text.palette.setColor(QPalette::WindowText, textColour);
    text.palette.setColor(QPalette::Text, textColour);
    // Fusion fills the item with the bar's own background first: leave it transparent.
    text.palette.setBrush(QPalette::Window, Qt::transparent);
    text.palette.setBrush(QPalette::Button, Qt::transparent);
    QProxyStyle::drawControl(CE_MenuBarItem, &text, painter, widget);
    return true;
}

void CVisualManagerBlueTheme::DrawCached(QPainter& painter, const QRect& rect, const CStyleImageRenderer& renderer,
                                         CVisualManagerBitmapCache& cache, int cell)
{
    int index = cache.FindBySize(QSize(renderer.CellSize().width(), rect.height()));
    if (index < 0)
        index = cache.AddForHeight(rect.height(), renderer);
    if (const auto* item = cache.ItemAt(index)) {
        const StyleRect& corners = renderer.Entry().corners;
        item->DrawThreeSlice(painter, rect, corners.left, corners.right, cell);
        return;
    }
    renderer.Draw(painter, rect, cell);
}
