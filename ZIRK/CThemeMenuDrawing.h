#pragma once
#include "CStyleImageRenderer.h"
#include "CVisualStyle.h"

class QPainter;
class QStyle;
class QStyleOption;
class QStyleOptionMenuItem;
class QWidget;

// The theme's popup menus: the menu's light fill with the image column and its double line,
// the border (the image border for context menus and their submenus, a plain line in the
// menu's border colour for menus dropped from a bar), hot items from the highlight image,
// checked items' image background and marks, double separators and the item texts in the
// table's colours. Each Draw returns false when the images are missing, so that the base style
// draws instead. Used on the user-interface thread.
class CThemeMenuDrawing {
public:
    // Space kept on each side of an item's image.
    static constexpr int kImageMargin = 3;
    // The width of the image column: a small icon and its margins.
    static constexpr int kColumnWidth = 2 * kImageMargin + 16;
    // The text starts this far right of the column's double line.
    static constexpr int kTextGap = 6;

    explicit CThemeMenuDrawing(const CVisualStyle& style);

    bool DrawPanel(const QStyleOption& option, QPainter& painter, const QWidget* menu, const QStyle& style) const;
    bool DrawFrame(const QStyleOption& option, QPainter& painter, const QWidget* menu) const;
    bool DrawItem(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* menu, const QStyle& style) const;

    // Whether `menu` was dropped from a menu bar, a toolbar or a tool button, or is a submenu of
    // such a menu; a context menu is not.
    static bool DroppedFromBar(const QWidget* menu);

private:
    void DrawSeparator(const QStyleOptionMenuItem& item, QPainter& painter) const;
    void DrawImageColumn(const QStyleOptionMenuItem& item, QPainter& painter) const;
    void DrawText(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* menu, const QStyle& style) const;

    const CVisualStyle& m_style;
    CStyleImageRenderer m_highlighted;
    CStyleImageRenderer m_highlightedDisabled;
    CStyleImageRenderer m_itemBack;
    CStyleImageRenderer m_check;
    CStyleImageRenderer m_radio;
    CStyleImageRenderer m_popupBorder;
};
