/*
 * Turns the XML style table into the nested colour, flag and image records of one CVisualStyle.
 * OnUpdateSystemColors clears that record, has SelectStyle fetch the text when none is held, and
 * passes it to Read, which parses it and hands one section at a time to the free Read functions.
 * Those pull single entries through EntryReader, which leaves a target alone when an entry is
 * absent or malformed, so values set beforehand act as defaults. Section order matters, because
 * later sections take their defaults from earlier ones.
 */
#include "CVisualStyleTable.h"

#include "IStyleResources.h"

#include "core/CLog.h"

#include <rapidxml.hpp>

#include <charconv>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Node = rapidxml::xml_node<char>;

// Serves only as the label in the warnings of Bad. The name used for loading comes from
// GetStyleResourceName, so the two have to be kept equal by hand.
constexpr const char* kStyleName = "DARK_BLUE_STYLE";
// Middle part of each image name, between the table's prefix and the base. With the prefix "X_"
// and the base "TEAR" the name asked for is "X_IDB_OFFICE2007_TEAR".
constexpr const char* kImageBase = "IDB_OFFICE2007_";

std::string_view Trim(std::string_view s)
{
    // Carriage returns and tabs count as blanks, so a value that spans lines of the table still
    // reads. The result is a view into the caller's characters and lives no longer than they do.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// `count` integers separated by commas, blanks allowed around each.
std::optional<std::vector<int>> Numbers(std::string_view text, size_t count)
{
    std::vector<int> out;
    size_t pos = 0;
    // Runs once per comma and once more for the tail. "10, 20" gives 10 and 20, while "10,20,"
    // ends with an empty third part and is refused as a whole.
    for (;;) {
        const size_t comma = text.find(',', pos);
        const std::string_view part =
            Trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The check on `end` refuses trailing characters such as "12px", which from_chars alone
        // would accept as 12. A number too large for int arrives as an error in `ec`.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        out.push_back(value);
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    if (out.size() != count)
        return std::nullopt;
    return out;
}

// The entry's place in the table, "MENU/Light", for warnings.
std::string PathOf(const Node* node)
{
    std::string path;
    // Stops at the element whose parent is the document, so the root name STYLE is left out. A
    // null node gives an empty path.
    for (; node && node->parent() && node->parent()->type() == rapidxml::node_element; node = node->parent())
        path = std::string(node->name(), node->name_size()) + (path.empty() ? "" : "/") + path;
    return path;
}

// How many cells of `cell` an image of `image` holds, and whether one under another.
std::optional<std::pair<int, bool>> CellsOf(StyleSize image, StyleSize cell)
{
    // Guards the remainders below against division by zero, since the cell size comes straight
    // from the table and may be zero or negative.
    if (cell.cx <= 0 || cell.cy <= 0 || image.cx <= 0 || image.cy <= 0)
        return std::nullopt;
    // With cells of 16 x 16, an image of 16 x 64 gives 4 and true, and one of 64 x 16 fails here
    // and gives 4 and false below. An image of exactly one cell fits both tests and is reported as
    // one cell, vertical.
    if (image.cx == cell.cx && image.cy % cell.cy == 0)
        return std::make_pair(image.cy / cell.cy, true);
    if (image.cy == cell.cy && image.cx % cell.cx == 0)
        return std::make_pair(image.cx / cell.cx, false);
    return std::nullopt;
}

// Reads single entries of one table; a malformed value counts as absent and is reported.
class EntryReader {
public:
    EntryReader(IStyleResources& resources, const std::string& prefix) : m_resources(resources), m_prefix(prefix) {}

    // Accepts a null parent and passes the null on, so lookups can be chained through groups the
    // table lacks without a test at each level. Of several children with the same name the first
    // one counts.
    static const Node* Child(const Node* parent, const char* name)
    {
        return parent ? parent->first_node(name) : nullptr;
    }

    // Returns false, with `out` unchanged, only when the element is absent. An element that is
    // there but blank returns true with an empty string, which the number and boolean readers then
    // report as malformed.
    bool Text(const Node* parent, const char* name, std::string& out) const
    {
        const Node* node = Child(parent, name);
        if (!node)
            return false;
        out = std::string(Trim(std::string_view(node->value(), node->value_size())));
        return true;
    }

    bool Color(const Node* parent, const char* name, StyleColor& out) const
    {
        const auto v = Values(parent, name, 3);
        if (!v)
            return false;
        // The range is checked before the narrowing below, where 256 would otherwise wrap to 0.
        // `out` is written only after all three numbers pass, so a bad entry cannot leave half a
        // colour.
        for (int c : *v) {
            if (c < 0 || c > 255)
                return Bad(Child(parent, name), "a colour is three numbers from 0 to 255");
        }
        out = StyleRgb{static_cast<uint8_t>((*v)[0]), static_cast<uint8_t>((*v)[1]), static_cast<uint8_t>((*v)[2])};
        return true;
    }

    // The entry, or `fallback` when it is absent: the default is set just before the reading.
    void ColorOr(const Node* parent, const char* name, StyleColor& out, const StyleColor& fallback) const
    {
        // Copied first because Color leaves `out` alone on failure, so a malformed entry ends up
        // with the fallback too. The fallback may itself hold no colour, and then `out` holds none
        // either.
        out = fallback;
        Color(parent, name, out);
    }

    bool Int(const Node* parent, const char* name, int& out) const
    {
        const auto v = Values(parent, name, 1);
        if (v)
            out = (*v)[0];
        return v.has_value();
    }

    // The comparison is case-sensitive: "true" is reported and leaves `out` as it was.
    bool Bool(const Node* parent, const char* name, bool& out) const
    {
        std::string text;
        if (!Text(parent, name, text))
            return false;
        if (text != "TRUE" && text != "FALSE")
            return Bad(Child(parent, name), "a boolean is TRUE or FALSE");
        out = text == "TRUE";
        return true;
    }

    bool Size(const Node* parent, const char* name, std::optional<StyleSize>& out) const
    {
        const auto v = Values(parent, name, 2);
        if (v)
            out = StyleSize{(*v)[0], (*v)[1]};
        return v.has_value();
    }

    bool Rect(const Node* parent, const char* name, StyleRect& out) const
    {
        const auto v = Values(parent, name, 4);
        if (v)
            out = StyleRect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        return v.has_value();
    }

    // The image entry `entry` (SIZE, CORNERS, SIDES, TRANSPARENT) for the image `base`.
    void Image(const Node* entry, const char* base, CStyleImage& out) const
    {
        if (!entry)
            return;
        // SIZE is the one required part: without a valid one the number of cells cannot be worked
        // out, and `out` keeps its former state with no name set. The other three parts are
        // optional.
        std::optional<StyleSize> size;
        if (!Size(entry, "SIZE", size))
            return;
        // Filled separately and moved over at the end, so `out` is replaced as a whole and keeps
        // no corners or sides from an earlier value.
        CStyleImage image;
        Rect(entry, "CORNERS", image.corners);
        Rect(entry, "SIDES", image.sides);
        Color(entry, "TRANSPARENT", image.transparent);
        Load(PathOf(entry), base, *size, image);
        out = std::move(image);
    }

    void ImageAt(const Node* parent, const char* name, const char* base, CStyleImage& out) const
    {
        Image(Child(parent, name), base, out);
    }

    // An image list of the image `base` with cells of `size`.
    void Load(const std::string& path, const std::string& base, StyleSize size, CStyleImage& out) const
    {
        out.name = m_prefix + kImageBase + base;
        out.size = size;
        // Zeroed before the lookups, so both early returns below leave an image that has a name
        // and a size but no cells. A zero count therefore marks an image that could not be used.
        out.cells = 0;
        const std::optional<StyleSize> image = m_resources.ImageSize(out.name);
        if (!image) {
            ZLOG_WARNING("%s: the image %s is missing; the base style draws instead", path.c_str(), out.name.c_str());
            return;
        }
        const auto cells = CellsOf(*image, size);
        if (!cells) {
            ZLOG_WARNING("%s: the image %s (%d x %d) does not divide into cells of %d x %d; the base style draws "
                         "instead",
                         path.c_str(), out.name.c_str(), image->cx, image->cy, size.cx, size.cy);
            return;
        }
        out.cells = cells->first;
        out.vertical = cells->second;
    }

private:
    // Shared by the number readers, with `count` fixing the exact length. An absent entry gives
    // nullopt silently, a malformed one gives nullopt after a warning, and callers see no
    // difference between the two.
    std::optional<std::vector<int>> Values(const Node* parent, const char* name, size_t count) const
    {
        std::string text;
        if (!Text(parent, name, text))
            return std::nullopt;
        auto v = Numbers(text, count);
        if (!v)
            Bad(Child(parent, name), "expected " + std::to_string(count) + " numbers separated by commas");
        return v;
    }

    // Returns false in every case so that a reader can report and fail in one statement. `node`
    // must not be null; the callers reach this only after Text has found the same child.
    bool Bad(const Node* node, const std::string& reason) const
    {
        ZLOG_WARNING("%s: %s: \"%.*s\" is ignored: %s", kStyleName, PathOf(node).c_str(), static_cast<int>(node->value_size()),
                     node->value(), reason.c_str());
        return false;
    }

    IStyleResources& m_resources;
    // Held by reference, so a prefix assigned after construction applies to the next Load. The
    // string must outlive the reader.
    const std::string& m_prefix;
};

// Plain colour entries of one section, each read into its member of `target`.
template <class T>
void ReadColors(const EntryReader& r, const Node* s, T& target,
                std::initializer_list<std::pair<const char*, StyleColor T::*>> entries)
{
    // The pointer to member picks the field of `target`, which lets one table of names drive the
    // reading. These entries get no fallback: an absent one leaves its field as it was.
    for (const auto& [name, member] : entries)
        r.Color(s, name, target.*member);
}

void ReadToolTip(const EntryReader& r, const Node* s, CVisualStyle::ToolTip& tip)
{
    if (!s)
        return;
    r.Bool(s, "DRAW_SEPARATOR", tip.DrawSeparator);
    r.Bool(s, "ROUNDED_CORNERS", tip.RoundedCorners);
    r.Color(s, "COLOR_FILL", tip.ColorFill);
    r.Color(s, "COLOR_FILLGRADIENT", tip.ColorFillGradient);
    r.Color(s, "COLOR_TEXT", tip.ColorText);
    r.Color(s, "COLOR_BORDER", tip.ColorBorder);
    // Records that the section was present, even if every entry in it was absent or malformed.
    tip.read = true;
}

void ReadGlobals(const EntryReader& r, const Node* s, CVisualStyle& style)
{
    if (!s)
        return;
    CVisualStyle::Globals& g = style.globals;
    r.Color(s, "BarText", g.BarText);
    // Seeds the menu shadow from the bar face; the explicit MenuShadowColor entry is read near the
    // end so that it can still override this. The two caption pairs below work the same way.
    if (r.Color(s, "BarFace", g.BarFace))
        g.MenuShadowColor = g.BarFace;
    if (r.Color(s, "ActiveCaption", g.ActiveCaption))
        g.InactiveCaption = g.ActiveCaption;
    if (r.Color(s, "CaptionText", g.CaptionText))
        g.InactiveCaptionText = g.CaptionText;
    // Must follow the active caption entries above, which write to these same fields. Read
    // earlier, an explicit inactive colour would be overwritten by the active one.
    r.Color(s, "InactiveCaption", g.InactiveCaption);
    r.Color(s, "InactiveCaptionText", g.InactiveCaptionText);
    using G = CVisualStyle::Globals;
    ReadColors<G>(r, s, g,
                  {{"BarShadow", &G::BarShadow}, {"BarDkShadow", &G::BarDkShadow}, {"BarLight", &G::BarLight},
                   {"FloatToolBarBorder", &G::FloatToolBarBorder},
                   {"HighlightGradientDark", &G::HighlightGradientDark},
                   {"HighlightGradientLight", &G::HighlightGradientLight}});
    // The fallbacks cross over: dark takes light and light takes dark, so the pressed gradient
    // runs opposite to the highlighted one. The checked pair crosses again from the pressed pair.
    // If only HighlightGradientDark = A and HighlightGradientLight = B are given, pressed dark is
    // B, pressed light is A, checked dark is A and checked light is B. Each line needs the ones
    // before it.
    r.ColorOr(s, "HighlightDnGradientDark", g.HighlightDnGradientDark, g.HighlightGradientLight);
    r.ColorOr(s, "HighlightDnGradientLight", g.HighlightDnGradientLight, g.HighlightGradientDark);
    r.ColorOr(s, "HighlightCheckedGradientDark", g.HighlightCheckedGradientDark, g.HighlightDnGradientLight);
    r.ColorOr(s, "HighlightCheckedGradientLight", g.HighlightCheckedGradientLight, g.HighlightDnGradientDark);
    r.Color(s, "PressedButtonBorder", g.PressedButtonBorder);
    // The selection colours only come as a pair.
    StyleColor highlight, highlightText;
    const bool hasHighlight = r.Color(s, "Highlight", highlight);
    const bool hasText = r.Color(s, "HighlightText", highlightText);
    // Both are read into locals first, so a lone or half-valid pair leaves both globals untouched
    // rather than mixing a table colour with a foreign one.
    if (hasHighlight && hasText) {
        g.Highlight = highlight;
        g.HighlightText = highlightText;
    }
    r.Color(s, "MenuShadowColor", g.MenuShadowColor);
    ReadToolTip(r, EntryReader::Child(s, "TOOLTIP"), style.toolTip);
}

void ReadCaptionButtons(const EntryReader& r, const Node* s, const std::string& suffix, CVisualStyle::CaptionButtons& b)
{
    if (!s)
        return;
    r.Size(s, "ConstSize", b.ConstSize);
    // One IconSize serves all four icons, which is why they go directly through Load and get no
    // corners, sides or transparent colour. Without it they stay unset.
    if (r.Size(s, "IconSize", b.IconSize)) {
        const std::string path = PathOf(s) + "/IconSize";
        r.Load(path, "SYS_BTN_CLOSE" + suffix, *b.IconSize, b.Close);
        r.Load(path, "SYS_BTN_RESTORE" + suffix, *b.IconSize, b.Restore);
        r.Load(path, "SYS_BTN_MAXIMIZE" + suffix, *b.IconSize, b.Maximize);
        r.Load(path, "SYS_BTN_MINIMIZE" + suffix, *b.IconSize, b.Minimize);
    }
    // Takes SIZE and the optional parts from the section element itself, not from a child. The
    // suffix is not added, so both button sections name the same back image.
    r.Image(s, "SYS_BTN_BACK", b.Back);
}

void ReadMainWnd(const EntryReader& r, const Node* s, CVisualStyle::MainWnd& m)
{
    if (!s)
        return;
    // A missing CAPTION skips only the caption's own entries; the borders and the client area
    // below are still read. FONT and BUTTONS may be missing too, since the readers accept a null
    // parent.
    if (const Node* caption = EntryReader::Child(s, "CAPTION")) {
        const Node* font = EntryReader::Child(caption, "FONT");
        r.Text(font, "WEIGHT", m.FontWeight);
        r.Text(font, "QUALITY", m.FontQuality);
        using M = CVisualStyle::MainWnd;
        ReadColors<M>(r, caption, m,
                      {{"ActiveStart", &M::ActiveStart}, {"ActiveFinish", &M::ActiveFinish},
                       {"InactiveStart", &M::InactiveStart}, {"InactiveFinish", &M::InactiveFinish},
                       {"ActiveText", &M::ActiveText}, {"InactiveText", &M::InactiveText},
                       {"ActiveTitleText", &M::ActiveTitleText}, {"InactiveTitleText", &M::InactiveTitleText}});
        r.Bool(caption, "TextCenter", m.TextCenter);
        r.ImageAt(caption, "BORDER", "MAINBORDER_CAPTION", m.CaptionBorder);
        const Node* buttons = EntryReader::Child(caption, "BUTTONS");
        ReadCaptionButtons(r, EntryReader::Child(buttons, "NORMAL"), "", m.NormalButtons);
        ReadCaptionButtons(r, EntryReader::Child(buttons, "SMALL"), "_S", m.SmallButtons);
    }
    r.ImageAt(s, "BORDER", "MAINBORDER", m.Border);
    r.ImageAt(s, "BORDER_MDICHILD", "MDICHILDBORDER", m.BorderMdiChild);
    r.Color(s, "MainClientArea", m.MainClientArea);
}

// True when the rarely-used colour was read.
bool ReadMenu(const EntryReader& r, const Node* s, CVisualStyle::Menu& m)
{
    if (!s)
        return false;
    r.Color(s, "Light", m.Light);
    // The result goes back to Read, because the substitute colour is the background of the bars
    // and that section is read after this one.
    const bool rarely = r.Color(s, "Rarely", m.Rarely);
    using M = CVisualStyle::Menu;
    ReadColors<M>(r, s, m,
                  {{"Border", &M::Border}, {"Separator1", &M::Separator1}, {"Separator2", &M::Separator2},
                   {"GroupBackground", &M::GroupBackground}, {"GroupText", &M::GroupText},
                   {"ItemBorder", &M::ItemBorder}});
    r.Int(s, "BorderSize", m.BorderSize);
    r.ImageAt(s, "ItemBack", "MENU_ITEM_BACK", m.ItemBack);
    r.ImageAt(s, "ItemCheck", "MENU_ITEM_MARKER_C", m.ItemCheck);
    r.ImageAt(s, "ItemRadio", "MENU_ITEM_MARKER_R", m.ItemRadio);
    r.ImageAt(s, "ItemShowAll", "MENU_ITEM_SHOWALL", m.ItemShowAll);
    r.ImageAt(s, "Highlighted", "MENU_BTN", m.Highlighted);
    r.ImageAt(s, "HighlightedDisabled", "MENU_BTN_DISABLED", m.HighlightedDisabled);
    r.ImageAt(s, "ButtonBorder", "MENU_BTN_VERT_SEPARATOR", m.ButtonBorder);
    r.ImageAt(s, "ScrollBtn_T", "MENU_BTN_SCROLL_T", m.ScrollBtn_T);
    r.ImageAt(s, "ScrollBtn_B", "MENU_BTN_SCROLL_B", m.ScrollBtn_B);
    ReadColors<M>(r, s, m,
                  {{"TextNormal", &M::TextNormal}, {"TextHighlighted", &M::TextHighlighted},
                   {"TextDisabled", &M::TextDisabled}});
    // Both branches fall back to TextNormal, so the text colours must be read before this point.
    // With COLORS present, slot 0 takes Black and slot 5 takes Black2, or slot 0 when Black2 is
    // absent.
    if (const Node* colors = EntryReader::Child(s, "COLORS")) {
        r.ColorOr(colors, "Black", m.Glyphs[0], m.TextNormal);
        r.ColorOr(colors, "Black2", m.Glyphs[5], m.Glyphs[0]);
        r.Color(colors, "Gray", m.Glyphs[1]);
        r.Color(colors, "LtGray", m.Glyphs[2]);
        r.Color(colors, "White", m.Glyphs[3]);
        r.Color(colors, "DkGray", m.Glyphs[4]);
    } else {
        // Without COLORS one colour fills slots 0 and 5: ImagesColor if valid, otherwise
        // TextNormal. Slots 1 to 4 keep what they held.
        StyleColor images = m.TextNormal;
        r.Color(s, "ImagesColor", images);
        m.Glyphs[0] = m.Glyphs[5] = images;
    }
    return rarely;
}

void ReadToolbar(const EntryReader& r, const Node* s, const CVisualStyle::Globals& g, CVisualStyle::Bars& bars)
{
    if (!s)
        return;
    CVisualStyle::Toolbar& t = bars.toolbar;
    // Needs both default gradient colours, since each is dereferenced. It uses the colours of the
    // bars, so the toolbar's own gradient entries do not affect the mix.
    if (bars.GradientDark && bars.GradientLight)
        t.Mixed = MixRgb(*bars.GradientDark, *bars.GradientLight, 0.5);
    r.ColorOr(s, "GradientLight", t.GradientLight, bars.GradientLight);
    r.ColorOr(s, "GradientDark", t.GradientDark, bars.GradientDark);
    // The vertical gradient falls back to the toolbar's horizontal one, which by now already
    // includes the default of the bars. The chain is vertical entry, horizontal entry, bars.
    r.ColorOr(s, "GradientVertLight", t.GradientVertLight, t.GradientLight);
    r.ColorOr(s, "GradientVertDark", t.GradientVertDark, t.GradientDark);
    r.Color(s, "CustomizeButtonGradientLight", t.CustomizeButtonGradientLight);
    r.Color(s, "CustomizeButtonGradientDark", t.CustomizeButtonGradientDark);
    r.ImageAt(s, "GRIPPER", "GRIPPER", t.Gripper);
    r.ImageAt(s, "TEAR", "TEAR", t.Tear);
    r.ImageAt(s, "BUTTON", "TOOLBAR_BTN", t.Button);
    r.ImageAt(s, "BORDER", "TOOLBAR_BORDER", t.Border);
    r.ColorOr(s, "TextNormal", t.TextNormal, g.BarText);
    r.ColorOr(s, "TextHighlighted", t.TextHighlighted, g.BarText);
    r.Color(s, "TextDisabled", t.TextDisabled);
    r.Color(s, "BottomLineColor", t.BottomLineColor);
    constexpr StyleRgb kWhite{255, 255, 255};
    // The dark separator is derived from the bottom line and stays as it was when there is none.
    // The light one is set to white whenever the section exists.
    if (t.BottomLineColor)
        t.SeparatorDark = MixRgb(*t.BottomLineColor, kWhite, 0.95);
    t.SeparatorLight = kWhite;
}

void ReadMenuBar(const EntryReader& r, const Node* s, CVisualStyle::Bars& bars)
{
    if (!s)
        return;
    CVisualStyle::MenuBar& m = bars.menuBar;
    const CVisualStyle::Toolbar& t = bars.toolbar;
    // Falls back to the toolbar's results, not to the bars directly, so a colour changed only in
    // TOOLBAR carries over to the menu bar. ReadToolbar has to run first; if the table has no
    // TOOLBAR, these fallbacks are whatever the cleared toolbar record holds.
    r.ColorOr(s, "GradientLight", m.GradientLight, t.GradientLight);
    r.ColorOr(s, "GradientDark", m.GradientDark, t.GradientDark);
    r.ColorOr(s, "GradientVertLight", m.GradientVertLight, m.GradientLight);
    r.ColorOr(s, "GradientVertDark", m.GradientVertDark, m.GradientDark);
    r.ColorOr(s, "TextNormal", m.TextNormal, t.TextNormal);
    r.ColorOr(s, "TextHighlighted", m.TextHighlighted, t.TextHighlighted);
    r.ColorOr(s, "TextDisabled", m.TextDisabled, t.TextDisabled);
    r.ImageAt(s, "BUTTON", "MENUBAR_BTN", m.Button);
}

void ReadPopupBar(const EntryReader& r, const Node* s, CVisualStyle::PopupBar& p)
{
    if (!s)
        return;
    r.ImageAt(s, "BORDER", "POPUPMENU_BORDER", p.Border);
    // A missing RESIZEBAR gives a null node, which makes the four reads below do nothing.
    const Node* resize = EntryReader::Child(s, "RESIZEBAR");
    r.ImageAt(resize, "BACK", "POPUPMENU_RESIZEBAR", p.ResizeBack);
    r.ImageAt(resize, "ICON_HV", "POPUPMENU_RESIZEBAR_ICON_HV", p.IconHV);
    r.ImageAt(resize, "ICON_HVT", "POPUPMENU_RESIZEBAR_ICON_HVT", p.IconHVT);
    r.ImageAt(resize, "ICON_V", "POPUPMENU_RESIZEBAR_ICON_V", p.IconV);
}

void ReadStatusBar(const EntryReader& r, const Node* s, CVisualStyle::Bars& bars)
{
    if (!s)
        return;
    CVisualStyle::StatusBar& st = bars.statusBar;
    r.ImageAt(s, "BACK", "STATUSBAR_BACK", st.Back);
    r.ImageAt(s, "BACK_EXT", "STATUSBAR_BACK_EXT", st.BackExt);
    r.ImageAt(s, "PANEBORDER", "STATUSBAR_PANEBORDER", st.PaneBorder);
    r.ImageAt(s, "SIZEBOX", "STATUSBAR_SIZEBOX", st.SizeBox);
    // Text colours come from the menu bar, which may have taken them from the toolbar and that
    // from BarText. Both disabled kinds share one fallback.
    r.ColorOr(s, "TextNormal", st.TextNormal, bars.menuBar.TextNormal);
    r.ColorOr(s, "TextDisabled", st.TextDisabled, bars.menuBar.TextDisabled);
    r.ColorOr(s, "TextExtendedDisabled", st.TextExtendedDisabled, bars.menuBar.TextDisabled);
}

void ReadBars(const EntryReader& r, const Node* s, CVisualStyle& style)
{
    if (!s)
        return;
    CVisualStyle::Bars& bars = style.bars;
    if (const Node* def = EntryReader::Child(s, "DEFAULT")) {
        r.Color(def, "Bkgnd", bars.Bkgnd);
        r.Color(def, "GradientLight", bars.GradientLight);
        // With only the light colour given, dark equals light and the gradient becomes a flat
        // fill.
        r.ColorOr(def, "GradientDark", bars.GradientDark, bars.GradientLight);
    }
    // The order is a dependency: the toolbar uses the defaults just read and the globals, the menu
    // bar uses the toolbar, and the status bar uses the menu bar.
    ReadToolbar(r, EntryReader::Child(s, "TOOLBAR"), style.globals, bars);
    ReadMenuBar(r, EntryReader::Child(s, "MENUBAR"), bars);
    ReadPopupBar(r, EntryReader::Child(s, "POPUPBAR"), bars.popupBar);
    ReadStatusBar(r, EntryReader::Child(s, "STATUSBAR"), bars);
}

// One image entry read twice: as drawn, and upside down for tabs at the top.
void ReadTabImages(const EntryReader& r, const Node* s, const char* base, CStyleImage& bottom, CStyleImage& top)
{
    r.ImageAt(s, "BUTTON", base, bottom);
    // The name stays empty only when the entry or its SIZE could not be read. An image that was
    // named but not found passes this test, so both copies then have zero cells.
    if (bottom.name.empty())
        return;
    top = bottom;
    top.flipped = true;
}

void ReadTabs(const EntryReader& r, const Node* s, CVisualStyle::Tabs& t)
{
    if (!s)
        return;
    r.Color(s, "TextColorActive", t.TextColorActive);
    r.Color(s, "TextColorInactive", t.TextColorInactive);
    // "3D" is no XML name; the table calls the group _3D.
    ReadTabImages(r, EntryReader::Child(s, "_3D"), "TAB_3D", t.Button3D, t.Button3DTop);
    // May be null when the group is absent; the image and colour reads below then leave their
    // targets alone.
    const Node* flat = EntryReader::Child(s, "FLAT");
    ReadTabImages(r, flat, "TAB_FLAT", t.ButtonFlat, t.ButtonFlatTop);
    using T = CVisualStyle::Tabs;
    ReadColors<T>(r, flat, t,
                  {{"Black", &T::Black}, {"Highlight", &T::Highlight}, {"BorderInnerNormal", &T::BorderInnerNormal},
                   {"BorderInnerActive", &T::BorderInnerActive}, {"BorderOuterNormal", &T::BorderOuterNormal},
                   {"BorderOuterActive", &T::BorderOuterActive}});
}

void ReadHeader(const EntryReader& r, const Node* s, CVisualStyle::Header& h)
{
    if (!s)
        return;
    using H = CVisualStyle::Header;
    ReadColors<H>(r, s, h,
                  {{"NormalStart", &H::NormalStart}, {"NormalFinish", &H::NormalFinish},
                   {"NormalBorder", &H::NormalBorder}, {"HighlightedStart", &H::HighlightedStart},
                   {"HighlightedFinish", &H::HighlightedFinish}, {"HighlightedBorder", &H::HighlightedBorder},
                   {"PressedStart", &H::PressedStart}, {"PressedFinish", &H::PressedFinish},
                   {"PressedBorder", &H::PressedBorder}});
}

// The defaults come from the bars whether or not the section is there.
void ReadPopup(const EntryReader& r, const Node* s, CVisualStyle& style)
{
    CVisualStyle::Popup& p = style.popup;
    // Must run after ReadBars, whose default gradient it copies.
    r.ColorOr(s, "GradientFillLight", p.GradientFillLight, style.bars.GradientLight);
    r.ColorOr(s, "GradientFillDark", p.GradientFillDark, style.bars.GradientDark);
}

} // namespace

CVisualStyleTable::CVisualStyleTable(IStyleResources& resources) : m_resources(resources) {}

std::string CVisualStyleTable::GetStyleResourceName(int style)
{
    return style == 0 ? std::string("DARK_BLUE_") + "STYLE" : std::string("STYLE");
}

std::string CVisualStyleTable::PrefixImageName(const std::string& name) const
{
    return m_imagePrefix + name;
}

bool CVisualStyleTable::SelectStyle()
{
    // Both tests are needed: m_currentStyle is 0 from construction, so only the stored text shows
    // that the table was found.
    if (m_currentStyle == 0 && m_styleText)
        return true;
    // Loaded into a local first, so a failed lookup returns with the stored text, prefix and style
    // unchanged.
    std::optional<std::string> text = m_resources.LoadText(kResourceType, GetStyleResourceName(0));
    if (!text)
        return false;
    m_styleText.reset();
    // The prefix belongs to the text being replaced. Read assigns it only when the new table has
    // an ID_PREFIX, so an old one would otherwise carry over.
    m_imagePrefix.clear();
    m_currentStyle = 0;
    m_styleText = std::move(text);
    // A depth is stored only once a reading has finished. If the table was missing at depth 32 and
    // is found now, this reads it at 32 without the caller asking; before the first reading it
    // does nothing.
    if (m_readDepth)
        OnUpdateSystemColors(*m_readDepth);
    return true;
}

void CVisualStyleTable::ResetStyle()
{
    // Clears the style record only. The text, the image prefix and the read depth stay, so the
    // table can be read again without loading it.
    m_style = CVisualStyle{};
}

void CVisualStyleTable::OnUpdateSystemColors(int screenDepth)
{
    ResetStyle();
    // Not yet set: finding the table from here must not start a second reading.
    m_readDepth.reset();
    // At 8 bits or less the cleared style is the result, and the depth is still stored below, so a
    // table found later leads back here.
    if (screenDepth > 8) {
        // Set before the reading so that the table's BorderSize can replace it. It remains in
        // force when the table is missing or cannot be read.
        m_style.menu.BorderSize = 1;
        // SelectStyle's result is not needed, because success shows in m_styleText, which is
        // tested next.
        if (!m_styleText)
            SelectStyle();
        if (m_styleText)
            Read(*m_styleText);
        else
            ZLOG_WARNING("The style table %s of type %s is missing; bars and menus keep the plain style",
                         GetStyleResourceName(m_currentStyle).c_str(), kResourceType);
    }
    m_readDepth = screenDepth;
}

void CVisualStyleTable::Read(const std::string& text)
{
    const std::string name = GetStyleResourceName(m_currentStyle);
    // rapidxml parses in place: it writes into the buffer, needs a terminating zero, and its nodes
    // point into these characters. Hence a private copy that leaves the stored text intact for
    // later readings and must outlive every use of `doc`.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> doc;
    try {
        doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        // The parser reports a pointer into the buffer, and subtracting the start turns it into a
        // byte offset in the table.
        ZLOG_WARNING("The style table %s cannot be read (%s at byte %ld); bars and menus keep the plain style",
                     name.c_str(), e.what(), static_cast<long>(e.where<char>() - buffer.data()));
        return;
    }
    const Node* style = doc.first_node("STYLE");
    if (!style) {
        ZLOG_WARNING("The style table %s has no STYLE element; bars and menus keep the plain style", name.c_str());
        return;
    }
    // The reader sees the prefix as it is when an image is read, after VERSION.
    const EntryReader r(m_resources, m_imagePrefix);
    // Set ahead of the version check, so a table of the wrong version leaves type 20 with `loaded`
    // still false.
    m_style.styleType = 20;
    const Node* version = EntryReader::Child(style, "VERSION");
    // Zero stands for an absent or malformed number, so a table without VERSION fails the
    // comparison below and is reported as version 0.
    int number = 0;
    r.Int(version, "NUMBER", number);
    if (number != kVersion) {
        ZLOG_WARNING("The style table %s is of version %d, not %d; bars and menus keep the plain style",
                     name.c_str(), number, kVersion);
        return;
    }
    int type = 0;
    if (r.Int(version, "TYPE", type))
        m_style.styleType = type < 10 ? type * 10 : type;
    // From here on the style counts as loaded. Missing sections or bad entries do not undo it;
    // they only leave their own fields at the defaults.
    m_style.loaded = true;
    std::string prefix;
    // Has to come before the sections, because their images are looked up under this prefix.
    if (r.Text(version, "ID_PREFIX", prefix))
        m_imagePrefix = prefix;

    ReadGlobals(r, EntryReader::Child(style, "GLOBALS"), m_style);
    ReadMainWnd(r, EntryReader::Child(style, "MAINWND"), m_style.mainWnd);
    const bool rarely = ReadMenu(r, EntryReader::Child(style, "MENU"), m_style.menu);
    ReadBars(r, EntryReader::Child(style, "BARS"), m_style);
    // Waits until ReadBars has filled Bkgnd. It also applies when the table has no MENU section,
    // as ReadMenu then returns false.
    if (!rarely)
        m_style.menu.Rarely = m_style.bars.Bkgnd;
    ReadTabs(r, EntryReader::Child(style, "TABS"), m_style.tabs);
    ReadHeader(r, EntryReader::Child(style, "HEADER"), m_style.header);
    ReadPopup(r, EntryReader::Child(style, "POPUP"), m_style);
}

// The depth is the caller's current one and need not match that of the last reading; `loaded`
// reflects only that last reading.
bool CVisualStyleTable::StyleImagesUsable(int screenDepth) const
{
    // High contrast is not a mode of this desktop; only the depth and the table decide.
    return screenDepth > 8 && m_style.loaded;
}
