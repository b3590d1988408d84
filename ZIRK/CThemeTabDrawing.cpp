/*
 * Paints tab strips and tabs in two looks, chosen by whether the tab bar's parent is a QMdiArea.
 * Document strips get a gradient and upright image cells, other strips a flat image with slanted
 * tabs clipped out of it. DrawStrip lays the background and DrawShape puts a single tab on it,
 * both choosing between separate top and bottom images. Strips at the sides are refused with false
 * before anything is painted.
 */
#include "CThemeTabDrawing.h"

#include "CStyleResources.h"

#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>
#include <tuple>

namespace {

QColor ThemeTabColour(const StyleColor& c)
{
    // A missing colour becomes an invalid QColor, which DrawFlat tests before drawing an edge and
    // TextColour hands on to its caller.
    return c ? QColor(c->r, c->g, c->b) : QColor();
}

bool AtTop(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedNorth || shape == QTabBar::TriangularNorth;
}

bool AtBottom(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth;
}

QTabBar::Shape ShapeOf(const QWidget* bar)
{
    const auto* tabs = qobject_cast<const QTabBar*>(bar);
    // Anything but a QTabBar, null included, counts as a side strip, so DrawStrip declines it.
    return tabs ? tabs->shape() : QTabBar::RoundedWest;
}

} // namespace

CThemeTabDrawing::CThemeTabDrawing(const CVisualStyle& style)
    : m_style(style), m_3d(CStyleResources::Renderer(style.tabs.Button3D)),
      m_3dTop(CStyleResources::Renderer(style.tabs.Button3DTop)),
      m_flat(CStyleResources::Renderer(style.tabs.ButtonFlat)),
      m_flatTop(CStyleResources::Renderer(style.tabs.ButtonFlatTop))
{
}

bool CThemeTabDrawing::IsDocumentStrip(const QWidget* bar)
{
    return bar && qobject_cast<const QMdiArea*>(bar->parentWidget());
}

int CThemeTabDrawing::Cell3D(int state)
{
    // Gives 0 for a plain tab, 1 under the mouse, 3 when selected and 3 + 1 = 4 when both.
    return (state & QStyle::State_Selected ? 3 : 0) + (state & QStyle::State_MouseOver ? 1 : 0);
}

int CThemeTabDrawing::CellFlat(int state)
{
    return state & (QStyle::State_Selected | QStyle::State_MouseOver) ? 2 : 1;
}

bool CThemeTabDrawing::DrawStrip(const QStyleOption& option, QPainter& painter, const QWidget* bar) const
{
    const QTabBar::Shape shape = ShapeOf(bar);
    if (!AtTop(shape) && !AtBottom(shape))
        return false;
    const bool top = AtTop(shape);
    if (!IsDocumentStrip(bar)) {
        const CStyleImageRenderer& flat = top ? m_flatTop : m_flat;
        if (!flat.Draw(painter, option.rect, 0))
            return false;
        if (!top && m_style.tabs.Black) {
            // The line that joins the bottom tabs to the pane above them.
            painter.setPen(ThemeTabColour(m_style.tabs.Black));
            painter.drawLine(option.rect.topLeft(), option.rect.topRight());
        }
        return true;
    }
    const CVisualStyle::Bars& b = m_style.bars;
    if (!b.GradientDark || !b.GradientLight)
        return false;
    // The dark end lies on the strip's outer edge and the light end against the pane, so the
    // colours swap between top and bottom strips.
    QLinearGradient gradient(option.rect.topLeft(), option.rect.bottomLeft());
    gradient.setColorAt(0, ThemeTabColour(top ? b.GradientDark : b.GradientLight));
    gradient.setColorAt(1, ThemeTabColour(top ? b.GradientLight : b.GradientDark));
    painter.fillRect(option.rect, gradient);
    return true;
}

bool CThemeTabDrawing::DrawShape(const QStyleOptionTab& tab, QPainter& painter, const QWidget* bar) const
{
    if (!AtTop(tab.shape) && !AtBottom(tab.shape))
        return false;
    const bool top = AtTop(tab.shape);
    if (!IsDocumentStrip(bar))
        return DrawFlat(tab, painter, top);
    return (top ? m_3dTop : m_3d).Draw(painter, tab.rect, Cell3D(tab.state));
}

// Clips the image to a trapezoid, so the strip behind shows at the cut corners, then draws only
// the two slanted sides as border lines.
bool CThemeTabDrawing::DrawFlat(const QStyleOptionTab& tab, QPainter& painter, bool top) const
{
    const CStyleImageRenderer& flat = top ? m_flatTop : m_flat;
    if (flat.Empty())
        return false;
    const QRect r = tab.rect.adjusted(0, 0, -1, -1);
    // A tab 80 x 20 at the origin gives r 79 x 19 and slant min(9, 19) = 9, so the wide side runs
    // from x = 0 to 78 and the narrow one from 9 to 69. The quarter-width limit keeps narrow tabs
    // from closing to a point.
    const int slant = std::min(r.height() / 2, r.width() / 4);
    // The wide side lies against the pane, the narrow one away from it.
    const int wide = top ? r.bottom() : r.top();
    const int narrow = top ? r.top() : r.bottom();
    const QPointF corners[] = {{qreal(r.left()), qreal(wide)},
                               {qreal(r.left() + slant), qreal(narrow)},
                               {qreal(r.right() - slant), qreal(narrow)},
                               {qreal(r.right()), qreal(wide)}};
    QPainterPath outline;
    outline.addPolygon(QPolygonF(std::begin(corners), std::end(corners)));
    outline.closeSubpath();
    painter.save();
    // Intersected with the clip already set, so the tab does not paint outside the area the caller
    // allows.
    painter.setClipPath(outline, Qt::IntersectClip);
    flat.Draw(painter, tab.rect, CellFlat(tab.state));
    // The clip has to go before the borders are drawn, or it could cut into the lines along its
    // own edge.
    painter.restore();

    const bool active = tab.state & QStyle::State_Selected;
    const CVisualStyle::Tabs& t = m_style.tabs;
    const QColor outer = ThemeTabColour(active ? t.BorderOuterActive : t.BorderOuterNormal);
    const QColor inner = ThemeTabColour(active ? t.BorderInnerActive : t.BorderInnerNormal);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Each side carries the step that moves its inner line one pixel into the tab: right for the
    // left side, left for the right side.
    for (auto [from, to, step] : {std::tuple{corners[0], corners[1], QPointF(1, 0)},
                                  std::tuple{corners[3], corners[2], QPointF(-1, 0)}}) {
        if (outer.isValid()) {
            painter.setPen(outer);
            painter.drawLine(from, to);
        }
        if (inner.isValid()) {
            painter.setPen(inner);
            painter.drawLine(from + step, to + step);
        }
    }
    painter.restore();
    return true;
}

QColor CThemeTabDrawing::TextColour(const QStyleOptionTab& tab, const QWidget* bar) const
{
    // Flat tabs use one text colour whatever their state; only document tabs tell active from
    // inactive.
    if (!IsDocumentStrip(bar))
        return ThemeTabColour(m_style.globals.BarText);
    const bool active = tab.state & QStyle::State_Selected;
    return ThemeTabColour(active ? m_style.tabs.TextColorActive : m_style.tabs.TextColorInactive);
}
