#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The look of every window, as the style table describes it: colours, image entries, sizes and
// flags, section by section. Filled by CVisualStyleTable; read by the palette, the style sheet
// and the drawing of bars, menus, tabs and headers. A plain value: no threads, no Qt.

// One colour of the table: red, green, blue.
struct StyleRgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const StyleRgb&, const StyleRgb&) = default;
};
// No value: the table does not set it and the base style's own colour stays.
using StyleColor = std::optional<StyleRgb>;

// `a` and `b` mixed, `aShare` (0 to 1) of `a`.
inline StyleRgb MixRgb(StyleRgb a, StyleRgb b, double aShare)
{
    auto channel = [aShare](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(x * aShare + y * (1.0 - aShare) + 0.5);
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

struct StyleSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const StyleSize&, const StyleSize&) = default;
};

struct StyleRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const StyleRect&, const StyleRect&) = default;
};

// An image entry: the states of one control as equal cells of `size` in one PNG strip, side by
// side or one under another. `corners` are the edges kept unscaled when a cell is stretched,
// `sides` the border widths drawn when only the frame is wanted, `transparent` a colour key.
// An entry whose image is missing, or whose image does not divide into cells, has no cells
// and draws nothing.
struct CStyleImage {
    std::string name; // the image's resource name, prefix included
    StyleSize size;
    StyleRect corners;
    StyleRect sides;
    StyleColor transparent;
    int cells = 0;
    bool vertical = true; // cells one under another
    bool flipped = false; // drawn upside down (the copy for tabs at the top)

    bool Empty() const { return cells == 0; }
};

struct CVisualStyle {
    // Colours every window shares.
    struct Globals {
        StyleColor BarText, BarFace, BarShadow, BarDkShadow, BarLight;
        StyleColor ActiveCaption, CaptionText, InactiveCaption, InactiveCaptionText;
        StyleColor Highlight, HighlightText;
        StyleColor FloatToolBarBorder, PressedButtonBorder, MenuShadowColor;
        StyleColor HighlightGradientDark, HighlightGradientLight;
        StyleColor HighlightDnGradientDark, HighlightDnGradientLight;
        StyleColor HighlightCheckedGradientDark, HighlightCheckedGradientLight;
    };
    struct ToolTip {
        bool read = false;
        bool DrawSeparator = false;
        bool RoundedCorners = false;
        StyleColor ColorFill, ColorFillGradient, ColorText, ColorBorder;
    };
    struct CaptionButtons {
        std::optional<StyleSize> ConstSize;
        std::optional<StyleSize> IconSize;
        CStyleImage Close, Restore, Maximize, Minimize;
        CStyleImage Back; // cell 0 hot, cell 1 pressed
    };
    struct MainWnd {
        std::string FontWeight, FontQuality;
        StyleColor ActiveStart, ActiveFinish, InactiveStart, InactiveFinish;
        StyleColor ActiveText, InactiveText, ActiveTitleText, InactiveTitleText;
        bool TextCenter = false;
        CStyleImage CaptionBorder;
        CaptionButtons NormalButtons, SmallButtons;
        CStyleImage Border, BorderMdiChild;
        StyleColor MainClientArea;
    };
    struct Menu {
        StyleColor Light, Rarely, Border, Separator1, Separator2, GroupBackground, GroupText, ItemBorder;
        int BorderSize = 1;
        CStyleImage ItemBack, ItemCheck, ItemRadio, ItemShowAll, Highlighted, HighlightedDisabled;
        CStyleImage ButtonBorder, ScrollBtn_T, ScrollBtn_B;
        StyleColor TextNormal, TextHighlighted, TextDisabled;
        // Glyphs drawn in menus (arrows, marks): 0 black, 1 gray, 2 light gray, 3 white,
        // 4 dark gray, 5 second black.
        std::array<StyleColor, 6> Glyphs;
    };
    struct Toolbar {
        StyleColor GradientLight, GradientDark, GradientVertLight, GradientVertDark;
        StyleColor CustomizeButtonGradientLight, CustomizeButtonGradientDark;
        StyleColor Mixed; // the middle of the bars' default gradient
        StyleColor TextNormal, TextHighlighted, TextDisabled;
        StyleColor BottomLineColor;
        StyleColor SeparatorDark, SeparatorLight; // the two lines of a toolbar separator
        CStyleImage Gripper, Tear, Button, Border;
    };
    struct MenuBar {
        StyleColor GradientLight, GradientDark, GradientVertLight, GradientVertDark;
        StyleColor TextNormal, TextHighlighted, TextDisabled;
        CStyleImage Button; // cell 0 hot or pressed, cell 1 open
    };
    struct PopupBar {
        CStyleImage Border, ResizeBack, IconHV, IconHVT, IconV;
    };
    struct StatusBar {
        CStyleImage Back, BackExt, PaneBorder, SizeBox;
        StyleColor TextNormal, TextDisabled, TextExtendedDisabled;
    };
    struct Bars {
        StyleColor Bkgnd, GradientLight, GradientDark; // BARS/DEFAULT
        Toolbar toolbar;
        MenuBar menuBar;
        PopupBar popupBar;
        StatusBar statusBar;
    };
    struct Tabs {
        StyleColor TextColorActive, TextColorInactive;
        CStyleImage Button3D, Button3DTop;     // as drawn for tabs at the bottom, flipped for the top
        CStyleImage ButtonFlat, ButtonFlatTop;
        StyleColor Black, Highlight;
        StyleColor BorderInnerNormal, BorderInnerActive, BorderOuterNormal, BorderOuterActive;
    };
    struct Header {
        StyleColor NormalStart, NormalFinish, NormalBorder;
        StyleColor HighlightedStart, HighlightedFinish, HighlightedBorder;
        StyleColor PressedStart, PressedFinish, PressedBorder;
    };
    struct Popup {
        StyleColor GradientFillLight, GradientFillDark;
    };

    Globals globals;
    ToolTip toolTip;
    MainWnd mainWnd;
    Menu menu;
    Bars bars;
    Tabs tabs;
    Header header;
    Popup popup;

    int styleType = 20;
    bool loaded = false;
};
