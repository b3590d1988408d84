/*
 * Checks which text colour a toolbar button gets when the table's own colour may be hard to read
 * on the bar. The contrast ratio between text and bar is the measure, and kReadable is the limit
 * below which another colour is tried. The tests first pin down the ratio itself, then the choice
 * between the table's colours, and last what happens when colours are unset.
 */
#include "CThemeTextColours.h"

#include <gtest/gtest.h>

namespace {

// Both ends of the gradient get the same colour, so the bar has one definite colour to judge the
// text against.
CVisualStyle ToolbarStyle(StyleRgb bar, StyleRgb text, StyleRgb barText)
{
    CVisualStyle s;
    s.loaded = true;
    s.globals.BarText = barText;
    s.bars.toolbar.GradientLight = bar;
    s.bars.toolbar.GradientDark = bar;
    s.bars.toolbar.TextNormal = text;
    s.bars.toolbar.TextHighlighted = StyleRgb{0, 0, 0};
    s.bars.toolbar.TextDisabled = StyleRgb{141, 141, 141};
    return s;
}

TEST(CThemeTextColoursTest, ContrastRatio)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. White on black gives
    // 1.05 / 0.05 = 21, the highest value, and two equal colours give 1.
    EXPECT_NEAR(CThemeTextColours::Contrast({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(CThemeTextColours::Contrast({90, 90, 90}, {90, 90, 90}), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(CThemeTextColours::Contrast({0, 0, 0}, {59, 68, 83}),
                     CThemeTextColours::Contrast({59, 68, 83}, {0, 0, 0}));
    EXPECT_LT(CThemeTextColours::Contrast({0, 0, 0}, {59, 68, 83}), CThemeTextColours::kReadable)
        << "the shipped toolbar text on the shipped toolbar";
}

TEST(CThemeTextColoursTest, ToolbarButtonText)
{
    const StyleRgb black{0, 0, 0};
    const StyleRgb light{245, 245, 245};
    const StyleRgb disabled{141, 141, 141};
    // The bars' text replaces the table's colour just for an enabled button that sits directly on
    // the bar, and then only if it reads better. The last case offers a grey that is worse than
    // black there, as the expected result shows.
    struct Case {
        const char* what;
        StyleRgb bar, text, barText;
        bool enabled, onImage;
        StyleRgb expected;
    } cases[] = {
        {"black on the dark bar reads poorly: the bars' text colour", {59, 68, 83}, black, light, true, false, light},
        {"on a hot or checked image the table's colour stays", {59, 68, 83}, black, light, true, true, black},
        {"disabled keeps the table's disabled colour", {59, 68, 83}, black, light, false, false, disabled},
        {"black on a light bar reads well and stays", {233, 235, 237}, black, light, true, false, black},
        {"the bars' text reads even worse: the table's colour stays", {59, 68, 83}, black, {90, 90, 90}, true, false,
         black},
    };
    for (const Case& c : cases) {
        const StyleColor got = CThemeTextColours::ToolbarButton(ToolbarStyle(c.bar, c.text, c.barText), c.enabled, c.onImage);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.expected) << c.what;
    }
}

TEST(CThemeTextColoursTest, UnsetColoursFallBack)
{
    // The first call has no toolbar text and takes BarText. The second has a text colour but no
    // background, so no contrast can be worked out and the table's colour stands.
    CVisualStyle s;
    s.globals.BarText = StyleRgb{245, 245, 245};
    EXPECT_EQ(CThemeTextColours::ToolbarButton(s, true, false), s.globals.BarText) << "no toolbar text colour";
    s.bars.toolbar.TextNormal = StyleRgb{0, 0, 0};
    EXPECT_EQ(CThemeTextColours::ToolbarButton(s, true, false), s.bars.toolbar.TextNormal)
        << "no toolbar or bar face colour to judge against";
}

} // namespace
