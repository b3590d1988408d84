#pragma once
#include "CStyleImageRenderer.h"
#include "CVisualManagerBitmapCache.h"
#include "CVisualStyle.h"

#include <QProxyStyle>

// The theme's drawing over Fusion: toolbar buttons and menu bar items from the style table's
// image strips, at the cells their states select. Whatever it does not draw, and everything
// while the table's images are not usable, is Fusion's. The stretched button backgrounds are
// kept pre-rendered per height. Lives on the user-interface thread.
class CVisualManagerBlueTheme : public QProxyStyle {
public:
    // `renderers` built from `style`; `imagesUsable` as the style table answers for the screen.
    CVisualManagerBlueTheme(const CVisualStyle& style, bool imagesUsable);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // The cell of the toolbar button strip for a button in `state`, or -1 for no background.
    static int ToolbarButtonCell(QStyle::State state);
    // The cell of the menu bar item strip, or -1 for no background.
    static int MenuBarItemCell(QStyle::State state);

private:
    bool DrawToolbarButton(const QStyleOption* option, QPainter* painter) const;
    bool DrawMenuBarItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    // `renderer`'s cell over `rect` through the cache of pre-rendered heights.
    static void DrawCached(QPainter& painter, const QRect& rect, const CStyleImageRenderer& renderer,
                           CVisualManagerBitmapCache& cache, int cell);

    CVisualStyle m_style;
    bool m_usable;
    CStyleImageRenderer m_toolbarButton;
    CStyleImageRenderer m_menuBarButton;
    mutable CVisualManagerBitmapCache m_toolbarButtonCache;
    mutable CVisualManagerBitmapCache m_menuBarButtonCache;
};
