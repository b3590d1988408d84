#pragma once
#include "CVisualStyle.h"

// Text colours of the theme's drawn controls, from the style table. The table's toolbar text is
// black, which barely shows on its dark toolbars: text standing on the bare bar takes the bars'
// own text colour instead when that reads better; text on a hot, pressed or checked button image
// keeps the table's colour. A plain function set: no state, no Qt.
class CThemeTextColours {
public:
    // The contrast ratio of two colours, 1 (none) to 21 (black on white), from their relative
    // luminance.
    static double Contrast(StyleRgb a, StyleRgb b);

    // A toolbar button's text: `onImage` when a button image is drawn behind it.
    static StyleColor ToolbarButton(const CVisualStyle& style, bool enabled, bool onImage);
    // The colour toolbars are filled with: the middle of their gradient, else the bar face.
    static StyleColor ToolbarBackground(const CVisualStyle& style);

    // Below this ratio ordinary text is hard to read.
    static constexpr double kReadable = 4.5;
};
