#pragma once
#include "CStyleImageRenderer.h"
#include "CThemeMenuDrawing.h"
#include "CThemeTabDrawing.h"
#include "CVisualManagerBitmapCache.h"
#include "CVisualStyle.h"

#include <QProxyStyle>

// The theme's drawing over Fusion, from the style table's image strips at the cells the states
// select: toolbar buttons and their text, menu bar items, popup menus, toolbar separators and
// grippers, the status bar with its pane borders and size box, tab strips, list headers, the
// hot, pressed and checked fills of other flat buttons, and tool tips. Whatever it does not
// draw, and everything while the table's images are not usable, is Fusion's; an element whose
// image is missing is Fusion's too. Check boxes stay Fusion's. The often stretched button
// backgrounds are kept pre-rendered per height. Lives on the user-interface thread.
class CVisualManagerBlueTheme : public QProxyStyle {
public:
    // `imagesUsable` as the style table answers for the screen.
    CVisualManagerBlueTheme(const CVisualStyle& style, bool imagesUsable);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    // The cell of the toolbar button strip for a button in `state`, or -1 for no background.
    static int ToolbarButtonCell(QStyle::State state);
    // The cell of the menu bar item strip, or -1 for no background.
    static int MenuBarItemCell(QStyle::State state);

private:
    bool DrawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const;
    bool DrawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const;
    bool DrawToolButtonPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool DrawToolbarButton(const QStyleOption* option, QPainter* painter) const;
    bool DrawToolButtonLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool DrawHighlightFill(const QStyleOption* option, QPainter* painter) const;
    bool DrawMenuBarItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool DrawToolbarSeparator(const QStyleOption* option, QPainter* painter) const;
    bool DrawGripper(const QStyleOption* option, QPainter* painter) const;
    bool DrawStatusBar(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool DrawStatusPaneBorder(const QStyleOption* option, QPainter* painter) const;
    bool DrawSizeBox(const QStyleOption* option, QPainter* painter) const;
    bool DrawTabLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool DrawHeaderSection(const QStyleOption* option, QPainter* painter) const;
    bool DrawToolTip(const QStyleOption* option, QPainter* painter) const;
    // `renderer`'s cell over `rect` through the cache of pre-rendered heights.
    static void DrawCached(QPainter& painter, const QRect& rect, const CStyleImageRenderer& renderer,
                           CVisualManagerBitmapCache& cache, int cell);

    CVisualStyle m_style;
    bool m_usable;
    CStyleImageRenderer m_toolbarButton;
    CStyleImageRenderer m_menuBarButton;
    CStyleImageRenderer m_gripper;
    CStyleImageRenderer m_statusBack;
    CStyleImageRenderer m_paneBorder;
    CStyleImageRenderer m_sizeBox;
    CThemeMenuDrawing m_menus;
    CThemeTabDrawing m_tabs;
    mutable CVisualManagerBitmapCache m_toolbarButtonCache;
    mutable CVisualManagerBitmapCache m_menuBarButtonCache;
};
