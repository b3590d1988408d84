#pragma once
#include "CVisualStyle.h"

#include <QPalette>

// The theme for the whole application: the theme's style over Fusion with a palette and a style
// sheet made from the style table. Without a loaded table plain Fusion keeps the fixed dark blue
// palette.
class CBlueThemePalette {
public:
    // `imagesUsable`: whether the style may draw with the table's images on this screen.
    static void Install(const CVisualStyle& style, bool imagesUsable);

    // The fixed dark blue colours of bars, dialogs and text.
    static QPalette Fallback();
    // The fixed colours with the table's global colours over them.
    static QPalette FromStyle(const CVisualStyle& style);
    // The brush of the empty document area: the table's, else `base`.
    static QBrush DocumentArea(const CVisualStyle& style, const QBrush& base);
};
