/*
 * Turns the colours of a loaded visual style into one Qt style sheet string. Make runs one
 * function per kind of widget, and each appends its rules to the same string through Rule. An
 * unset colour becomes an empty string in Rgb, Border or Gradient, and Rule drops empty values, so
 * gaps in a style need no checks in the widget functions. When the style draws from images, those
 * functions leave out what the drawing covers, and menus, tabs and tooltips get no rules.
 */
#include "CThemeStyleSheet.h"

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// List headers keep the system's button text; the table has no colour for it.
constexpr StyleRgb kHeaderText{0, 0, 0};

std::string Rgb(const StyleColor& c)
{
    return c ? fmt::format("rgb({}, {}, {})", c->r, c->g, c->b) : std::string();
}

// With one colour unset the other is returned unmixed, and with both unset the result is unset
// too, so a rule loses its colour only when neither source has one.
StyleColor Mix(const StyleColor& a, const StyleColor& b, double aShare)
{
    if (!a || !b)
        return a ? a : b;
    return MixRgb(*a, *b, aShare);
}

// A top-to-bottom gradient through the colours at equal steps; empty when one is unset.
std::string Gradient(std::initializer_list<StyleColor> colors)
{
    std::string stops;
    // The list must not be empty, because size() is unsigned and the subtraction would wrap. The
    // callers here pass two or four colours.
    const size_t last = colors.size() - 1;
    size_t i = 0;
    for (const StyleColor& c : colors) {
        if (!c)
            return {};
        // Four colours land at 0, 0.3333, 0.6667 and 1, two at 0 and 1; a single colour would sit
        // at 0 instead of dividing by zero. The leading comma continues the argument list opened
        // in the return below.
        stops += fmt::format(", stop:{:.4g} {}", last ? static_cast<double>(i) / last : 0.0, Rgb(c));
        ++i;
    }
    return "qlineargradient(x1:0, y1:0, x2:0, y2:1" + stops + ")";
}

// An unset colour drops the whole property whatever the width, so a border set by a more general
// rule stays in force.
std::string Border(int width, const StyleColor& c)
{
    return c ? fmt::format("{}px solid {}", width, Rgb(c)) : std::string();
}

// One rule; properties without a value are left out, a rule without properties is not written.
class Rule {
public:
    explicit Rule(std::string selector) : m_selector(std::move(selector)) {}
    // Properties are written in the order they are set and are not merged. A shorthand such as
    // "border" must therefore come before the single side that overrides it.
    Rule& Set(const char* property, std::string value)
    {
        if (!value.empty())
            m_properties.emplace_back(property, std::move(value));
        return *this;
    }
    // Must end the chain, since a rule that is never appended leaves no trace in the sheet. One
    // property gives, for example, "QMenuBar::item:disabled { color: rgb(1, 2, 3); }" and a line
    // break.
    void AppendTo(std::string& sheet) const
    {
        if (m_properties.empty())
            return;
        sheet += m_selector + " {";
        for (const auto& [property, value] : m_properties)
            sheet += " " + property + ": " + value + ";";
        sheet += " }\n";
    }

private:
    std::string m_selector;
    std::vector<std::pair<std::string, std::string>> m_properties;
};

// Only the text colour where the style draws the background from the images.
Rule& BackgroundUnlessDrawn(Rule& rule, bool imagesDrawn, std::string background)
{
    // Takes the rule by non-const reference, which a temporary cannot bind to; that is why the
    // callers name their rule before passing it.
    return imagesDrawn ? rule : rule.Set("background", std::move(background));
}

void MenuBar(const CVisualStyle& s, bool imagesDrawn, std::string& sheet)
{
    const CVisualStyle::MenuBar& m = s.bars.menuBar;
    const CVisualStyle::Globals& g = s.globals;
    // The bar's own background is written in both modes; only its items depend on imagesDrawn. The
    // four stops keep the middle third flat in the light colour and darken towards both edges.
    Rule("QMenuBar")
        .Set("background", Gradient({m.GradientDark, m.GradientLight, m.GradientLight, m.GradientDark}))
        .Set("color", Rgb(m.TextNormal))
        .AppendTo(sheet);
    Rule item("QMenuBar::item");
    BackgroundUnlessDrawn(item, imagesDrawn, "transparent").Set("color", Rgb(m.TextNormal)).AppendTo(sheet);
    Rule selected("QMenuBar::item:selected");
    BackgroundUnlessDrawn(selected, imagesDrawn, Gradient({g.HighlightGradientDark, g.HighlightGradientLight}))
        .Set("color", Rgb(m.TextHighlighted))
        .AppendTo(sheet);
    Rule pressed("QMenuBar::item:pressed");
    BackgroundUnlessDrawn(pressed, imagesDrawn, Gradient({g.HighlightDnGradientDark, g.HighlightDnGradientLight}))
        .Set("color", Rgb(m.TextHighlighted))
        .AppendTo(sheet);
    Rule("QMenuBar::item:disabled").Set("color", Rgb(m.TextDisabled)).AppendTo(sheet);
}

void Menus(const CVisualStyle& s, std::string& sheet)
{
    const CVisualStyle::Menu& m = s.menu;
    Rule("QMenu")
        .Set("background", Rgb(m.Light))
        .Set("color", Rgb(m.TextNormal))
        .Set("border", Border(m.BorderSize, m.Border))
        .AppendTo(sheet);
    // The 28px on the left equals the separator's left margin below, so item text and separator
    // line start at the same place.
    Rule("QMenu::item").Set("padding", "3px 24px 3px 28px").Set("background", "transparent").AppendTo(sheet);
    Rule("QMenu::item:selected")
        .Set("background", Rgb(CThemeStyleSheet::MenuItemHot(s)))
        .Set("color", Rgb(m.TextHighlighted))
        .AppendTo(sheet);
    Rule("QMenu::item:disabled").Set("color", Rgb(m.TextDisabled)).AppendTo(sheet);
    // The double separator line: Separator1 over Separator2.
    Rule("QMenu::separator")
        .Set("height", "0px")
        .Set("margin", "3px 2px 3px 28px")
        .Set("border-top", Border(1, m.Separator1))
        .Set("border-bottom", Border(1, m.Separator2))
        .AppendTo(sheet);
}

void Toolbars(const CVisualStyle& s, bool imagesDrawn, std::string& sheet)
{
    const CVisualStyle::Toolbar& t = s.bars.toolbar;
    const CVisualStyle::Globals& g = s.globals;
    Rule("QToolBar")
        .Set("background", Gradient({t.GradientLight, t.GradientDark}))
        .Set("border", "none")
        .Set("border-bottom", Border(1, t.BottomLineColor))
        .Set("spacing", "1px")
        .AppendTo(sheet);
    // The style draws separators and buttons, text included, from the images.
    if (imagesDrawn)
        return;
    Rule("QToolBar::separator")
        .Set("width", "2px")
        .Set("margin", "4px 3px")
        .Set("border-left", Border(1, t.SeparatorDark))
        .Set("border-right", Border(1, t.SeparatorLight))
        .AppendTo(sheet);
    // The transparent 1px border takes the same room as the frame of the hover, checked and
    // pressed states, so a button does not shift when its state changes.
    Rule("QToolBar QToolButton")
        .Set("color", Rgb(t.TextNormal))
        .Set("background", "transparent")
        .Set("border", "1px solid transparent")
        .Set("padding", "2px")
        .AppendTo(sheet);
    // An unset gradient or frame colour leaves the transparent one of the plain button rule in
    // force.
    auto state = [&](const char* selector, std::string gradient, const StyleColor& frame) {
        Rule(selector)
            .Set("background", std::move(gradient))
            .Set("border", Border(1, frame))
            .Set("color", Rgb(t.TextHighlighted))
            .AppendTo(sheet);
    };
    // These three selectors weigh the same, so the later rule wins: a checked button under the
    // pointer looks checked, and a pressed one looks pressed.
    state("QToolBar QToolButton:hover", Gradient({g.HighlightGradientDark, g.HighlightGradientLight}),
          s.menu.ItemBorder);
    state("QToolBar QToolButton:checked",
          Gradient({g.HighlightCheckedGradientDark, g.HighlightCheckedGradientLight}), g.PressedButtonBorder);
    state("QToolBar QToolButton:pressed", Gradient({g.HighlightDnGradientDark, g.HighlightDnGradientLight}),
          g.PressedButtonBorder);
    Rule("QToolBar QToolButton:disabled").Set("color", Rgb(t.TextDisabled)).AppendTo(sheet);
}

void StatusBar(const CVisualStyle& s, bool imagesDrawn, std::string& sheet)
{
    const CVisualStyle::StatusBar& st = s.bars.statusBar;
    Rule bar("QStatusBar");
    BackgroundUnlessDrawn(bar, imagesDrawn, Rgb(s.globals.BarFace)).Set("color", Rgb(st.TextNormal)).AppendTo(sheet);
    Rule("QStatusBar QLabel").Set("color", Rgb(st.TextNormal)).AppendTo(sheet);
    Rule("QStatusBar QLabel:disabled").Set("color", Rgb(st.TextDisabled)).AppendTo(sheet);
}

void Tabs(const CVisualStyle& s, std::string& sheet)
{
    const CVisualStyle::Tabs& t = s.tabs;
    const CVisualStyle::Bars& b = s.bars;
    Rule("QTabBar").Set("background", Gradient({b.GradientDark, b.GradientLight})).AppendTo(sheet);
    Rule("QTabBar::tab")
        .Set("background", Gradient({b.toolbar.GradientLight, b.GradientDark}))
        .Set("color", Rgb(t.TextColorInactive))
        .Set("border", Border(1, b.GradientDark))
        .Set("padding", "3px 10px")
        .AppendTo(sheet);
    // Only the background changes; text colour, border and padding still come from the plain tab
    // rule. With BarLight unset, Mix returns the toolbar's GradientLight and the tab turns flat.
    Rule("QTabBar::tab:hover")
        .Set("background", Gradient({Mix(b.toolbar.GradientLight, s.globals.BarLight, 0.8), b.toolbar.GradientLight}))
        .AppendTo(sheet);
    // Stands after the hover rule so that the selected tab keeps its background under the pointer.
    Rule("QTabBar::tab:selected")
        .Set("background", Rgb(CThemeStyleSheet::ActiveTab(s)))
        .Set("color", Rgb(t.TextColorActive))
        .AppendTo(sheet);
}

void Headers(const CVisualStyle& s, bool imagesDrawn, std::string& sheet)
{
    const CVisualStyle::Header& h = s.header;
    if (imagesDrawn) {
        Rule("QHeaderView::section").Set("color", Rgb(kHeaderText)).AppendTo(sheet);
        return;
    }
    Rule("QHeaderView::section")
        .Set("background", Gradient({h.NormalStart, h.NormalFinish}))
        .Set("color", Rgb(kHeaderText))
        .Set("border", "none")
        .Set("border-right", Border(1, h.NormalBorder))
        .Set("border-bottom", Border(1, h.NormalBorder))
        .Set("padding", "2px 4px")
        .AppendTo(sheet);
    // A hot or pressed item is framed on three sides.
    auto framed = [&sheet](const char* selector, const StyleColor& start, const StyleColor& finish,
                           const StyleColor& border) {
        // No top border is set, so "border: none" of the plain section rule still holds there.
        Rule(selector)
            .Set("background", Gradient({start, finish}))
            .Set("border-left", Border(1, border))
            .Set("border-right", Border(1, border))
            .Set("border-bottom", Border(1, border))
            .AppendTo(sheet);
    };
    framed("QHeaderView::section:hover", h.HighlightedStart, h.HighlightedFinish, h.HighlightedBorder);
    framed("QHeaderView::section:pressed", h.PressedStart, h.PressedFinish, h.PressedBorder);
}

void DockTitles(const CVisualStyle& s, std::string& sheet)
{
    const CVisualStyle::Globals& g = s.globals;
    Rule("QDockWidget").Set("color", Rgb(g.InactiveCaptionText)).AppendTo(sheet);
    // "border-top" follows "border" to take the top edge away again.
    Rule("QDockWidget::title")
        .Set("background", Rgb(g.InactiveCaption))
        .Set("border", Border(1, g.BarFace))
        .Set("border-top", "none")
        .Set("padding", "3px 4px")
        .AppendTo(sheet);
    // Matches docks whose dynamic property paneActive is true. Qt does not re-evaluate such
    // selectors by itself, so code that changes the property must have the widget polished again.
    Rule("QDockWidget[paneActive=\"true\"]").Set("color", Rgb(g.CaptionText)).AppendTo(sheet);
    Rule("QDockWidget[paneActive=\"true\"]::title").Set("background", Rgb(g.ActiveCaption)).AppendTo(sheet);
}

void ToolTips(const CVisualStyle& s, std::string& sheet)
{
    const CVisualStyle::ToolTip& t = s.toolTip;
    if (!t.read)
        return;
    // Without rounded corners the radius is an empty string, which Rule::Set leaves out.
    Rule("QToolTip")
        .Set("background", Gradient({t.ColorFill, t.ColorFillGradient}))
        .Set("color", Rgb(t.ColorText))
        .Set("border", Border(1, t.ColorBorder))
        .Set("border-radius", t.RoundedCorners ? "3px" : "")
        .Set("padding", "2px")
        .AppendTo(sheet);
}

} // namespace

// Passes 0.6 as the share of the menu's Light. With Highlight unset the result is Light itself,
// and the selected item differs from the menu only by its text colour.
StyleColor CThemeStyleSheet::MenuItemHot(const CVisualStyle& style)
{
    return Mix(style.menu.Light, style.globals.Highlight, 0.6);
}

// When BarLight is unset, the selected tab keeps the gradient of the plain tab rule.
StyleColor CThemeStyleSheet::ActiveTab(const CVisualStyle& style)
{
    return style.globals.BarLight;
}

// A style that is not loaded gives an empty sheet.
std::string CThemeStyleSheet::Make(const CVisualStyle& style, bool imagesDrawn)
{
    std::string sheet;
    if (!style.loaded)
        return sheet;
    MenuBar(style, imagesDrawn, sheet);
    Toolbars(style, imagesDrawn, sheet);
    StatusBar(style, imagesDrawn, sheet);
    Headers(style, imagesDrawn, sheet);
    DockTitles(style, sheet);
    // The style draws these whole, colours included, when it draws from the images.
    if (imagesDrawn)
        return sheet;
    Menus(style, sheet);
    Tabs(style, sheet);
    ToolTips(style, sheet);
    return sheet;
}
