/*
 * Chooses toolbar text colours by how well they read on the bar. ToolbarButton settles disabled
 * and on-image text straight from the table, otherwise it measures the table's and the bars'
 * colours against ToolbarBackground through Contrast.
 */
#include "CThemeTextColours.h"

#include <algorithm>
#include <cmath>

namespace {

double Luminance(StyleRgb c)
{
    auto linear = [](uint8_t v) {
        const double s = v / 255.0;
        // Undoes the sRGB curve, because the weights below hold for linear light.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

} // namespace

double CThemeTextColours::Contrast(StyleRgb a, StyleRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

StyleColor CThemeTextColours::ToolbarBackground(const CVisualStyle& style)
{
    const CVisualStyle::Toolbar& t = style.bars.toolbar;
    if (t.GradientLight && t.GradientDark)
        return MixRgb(*t.GradientLight, *t.GradientDark, 0.5);
    return style.globals.BarFace;
}

StyleColor CThemeTextColours::ToolbarButton(const CVisualStyle& style, bool enabled, bool onImage)
{
    const CVisualStyle::Toolbar& t = style.bars.toolbar;
    if (!enabled)
        return t.TextDisabled;
    if (onImage)
        return t.TextHighlighted;
    const StyleColor back = ToolbarBackground(style);
    const StyleColor& barText = style.globals.BarText;
    if (!t.TextNormal || !back || !barText)
        return t.TextNormal ? t.TextNormal : barText;
    // On a tie the table's colour stays.
    if (Contrast(*t.TextNormal, *back) >= kReadable || Contrast(*barText, *back) <= Contrast(*t.TextNormal, *back))
        return t.TextNormal;
    return barText;
}
