/*
 * Checks how the XML style table is found, read and completed with defaults. SelectStyle looks for
 * the table and OnUpdateSystemColors reads it for a given colour depth; either may come first, and
 * the result is asked from Style(). A fake resource reader supplies the table text and the image
 * sizes, so a test decides what exists. Bad single values are skipped with a warning, while a
 * table of the wrong version or shape leaves the style unloaded.
 */
#include "CVisualStyleTable.h"
#include "IStyleResources.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The bar background that several tests expect as the colour for rarely used menu items when the
// table gives none.
constexpr StyleRgb kStyleBarsBkgnd{69, 79, 97};

// The table and images a test hands the reader; counts how often the table is fetched.
class StyleTableFakeResources : public IStyleResources {
public:
    std::optional<std::string> LoadText(const std::string& type, const std::string& name) override
    {
        // Counted before the check, so a fetch that finds nothing counts too.
        ++loads;
        // Answers just for the exact type and name of the dark blue table. A reader asking for
        // anything else is treated as if the resource did not exist.
        if (type != "STYLE_XML" || name != "DARK_BLUE_STYLE" || !table)
            return std::nullopt;
        return table;
    }
    std::optional<StyleSize> ImageSize(const std::string& name) override
    {
        const auto it = images.find(name);
        return it == images.end() ? std::nullopt : std::optional<StyleSize>(it->second);
    }

    std::optional<std::string> table;
    std::map<std::string, StyleSize> images;
    int loads = 0;
};

// The images the shipped table names, at their sizes.
std::map<std::string, StyleSize> ShippedStyleImages()
{
    // The sizes are those of whole images, which may hold several cells. TOOLBAR_BTN, for example,
    // is 22 x 110 and holds five cells of 22 x 22. A size that does not fit the cells in the
    // shipped table would raise a warning and fail the test.
    const std::map<std::string, StyleSize> sizes = {
        {"GRIPPER", {4, 4}},
        {"MAINBORDER", {70, 23}},
        {"MAINBORDER_CAPTION", {70, 31}},
        {"MDICHILDBORDER", {70, 23}},
        {"MENUBAR_BTN", {22, 38}},
        {"MENU_BTN", {55, 22}},
        {"MENU_BTN_DISABLED", {55, 22}},
        {"MENU_BTN_SCROLL_T", {30, 24}},
        {"MENU_BTN_VERT_SEPARATOR", {2, 19}},
        {"MENU_ITEM_BACK", {20, 40}},
        {"MENU_ITEM_MARKER_C", {10, 28}},
        {"MENU_ITEM_MARKER_R", {10, 28}},
        {"POPUPMENU_BORDER", {7, 7}},
        {"POPUPMENU_RESIZEBAR", {3, 11}},
        {"POPUPMENU_RESIZEBAR_ICON_HV", {9, 8}},
        {"POPUPMENU_RESIZEBAR_ICON_HVT", {9, 8}},
        {"POPUPMENU_RESIZEBAR_ICON_V", {15, 3}},
        {"STATUSBAR_BACK", {70, 23}},
        {"STATUSBAR_BACK_EXT", {70, 23}},
        {"STATUSBAR_PANEBORDER", {2, 20}},
        {"STATUSBAR_SIZEBOX", {11, 11}},
        {"SYS_BTN_BACK", {17, 32}},
        {"SYS_BTN_CLOSE", {17, 80}},
        {"SYS_BTN_MAXIMIZE", {17, 80}},
        {"SYS_BTN_MINIMIZE", {17, 80}},
        {"SYS_BTN_RESTORE", {17, 80}},
        {"SYS_BTN_CLOSE_S", {13, 60}},
        {"SYS_BTN_MAXIMIZE_S", {13, 60}},
        {"SYS_BTN_MINIMIZE_S", {13, 60}},
        {"SYS_BTN_RESTORE_S", {13, 60}},
        {"TAB_3D", {57, 120}},
        {"TAB_FLAT", {72, 15}},
        {"TEAR", {35, 3}},
        {"TOOLBAR_BORDER", {9, 9}},
        {"TOOLBAR_BTN", {22, 110}},
    };
    std::map<std::string, StyleSize> named;
    // The shipped table's image names begin with this prefix, and ImageSize compares full names,
    // so the short names above would not be found.
    for (const auto& [base, size] : sizes)
        named["DARK_BLUE_IDB_OFFICE2007_" + base] = size;
    return named;
}

// A small table: VERSION with these lines, then the sections.
std::string StyleTableText(const std::string& version, const std::string& sections)
{
    return "<STYLE>\r\n\t<VERSION>" + version + "</VERSION>\r\n" + sections + "</STYLE>\r\n";
}

// A version block that is accepted: number 2007, with the prefix that ShippedStyleImages uses as
// well.
const std::string kStyleVersion2007 = "<NUMBER>2007</NUMBER><TYPE>2</TYPE><ID_PREFIX>DARK_BLUE_</ID_PREFIX>";

int CountInStyleText(const std::string& text, const std::string& what)
{
    int n = 0;
    // Moves on by one character after each hit, so overlapping matches are counted too.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Holds one resource fake and one table reader for tests that read a single table or read it
// repeatedly. Tests that loop over several tables build their own pair for each case instead, so
// nothing is carried from one case to the next.
class CVisualStyleTableTest : public ::testing::Test {
protected:
    // Reads `table` as the window does at start-up on a 24-bit screen.
    const CVisualStyle& Read(std::optional<std::string> table)
    {
        m_resources.table = std::move(table);
        // Replaces the reader, so a style reference kept from an earlier Read is no longer valid.
        // The text has to be in the resources before the two calls below ask for it.
        m_table = std::make_unique<CVisualStyleTable>(m_resources);
        m_table->SelectStyle();
        m_table->OnUpdateSystemColors(24);
        return m_table->Style();
    }

    // Declared before the reader, which is built from it: members are created in this order and
    // destroyed in reverse, so the resources outlive the reader.
    StyleTableFakeResources m_resources;
    std::unique_ptr<CVisualStyleTable> m_table = std::make_unique<CVisualStyleTable>(m_resources);
};

// Reads the table that ships with the program together with its image sizes and samples values
// from each section. A change to the XML that alters one of these values, or that raises a
// warning, fails here.
TEST_F(CVisualStyleTableTest, ShippedTable)
{
    TraceLogCapture log;
    m_resources.images = ShippedStyleImages();
    const CVisualStyle& s = Read(zirktest::ReadFile(ZIRK_SOURCE_DIR "/ZIRK/res/DARK_BLUE_STYLE.xml"));

    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.styleType, 20);
    // Whether images can be used depends on the depth asked about, not just on the table: 24 bits
    // will do, 8 bits will not.
    EXPECT_TRUE(m_table->StyleImagesUsable(24));
    EXPECT_FALSE(m_table->StyleImagesUsable(8));
    EXPECT_EQ(m_table->PrefixImageName("IDB_OFFICE2007_TAB_3D"), "DARK_BLUE_IDB_OFFICE2007_TAB_3D");

    EXPECT_EQ(s.globals.BarFace, (StyleRgb{59, 68, 83}));
    EXPECT_EQ(s.globals.MenuShadowColor, (StyleRgb{50, 50, 50}));
    EXPECT_EQ(s.globals.Highlight, (StyleRgb{180, 201, 233}));
    EXPECT_EQ(s.globals.HighlightText, (StyleRgb{0, 0, 0}));
    EXPECT_TRUE(s.toolTip.read);
    EXPECT_TRUE(s.toolTip.RoundedCorners);
    EXPECT_EQ(s.mainWnd.MainClientArea, (StyleRgb{70, 70, 70}));
    EXPECT_EQ(s.mainWnd.NormalButtons.ConstSize, (StyleSize{23, 23}));
    EXPECT_EQ(s.menu.BorderSize, 2);
    EXPECT_EQ(s.menu.Rarely, kStyleBarsBkgnd) << "no MENU/Rarely in the shipped table";
    EXPECT_EQ(s.menu.Glyphs[0], (StyleRgb{90, 90, 90}));
    EXPECT_EQ(s.menu.Glyphs[5], (StyleRgb{90, 90, 90}));
    EXPECT_EQ(s.bars.menuBar.GradientLight, (StyleRgb{34, 41, 51}));
    EXPECT_EQ(s.bars.toolbar.GradientDark, (StyleRgb{59, 68, 83}));
    EXPECT_EQ(s.bars.toolbar.SeparatorDark, (StyleRgb{45, 52, 61}));
    EXPECT_EQ(s.bars.statusBar.TextNormal, (StyleRgb{255, 255, 255}));
    EXPECT_EQ(s.bars.statusBar.TextDisabled, (StyleRgb{141, 141, 141}));
    EXPECT_EQ(s.tabs.TextColorActive, (StyleRgb{0, 0, 0}));
    EXPECT_EQ(s.tabs.Black, (StyleRgb{109, 109, 109}));
    EXPECT_EQ(s.header.NormalStart, (StyleRgb{247, 247, 247}));
    EXPECT_EQ(s.header.NormalFinish, (StyleRgb{222, 222, 222}));
    EXPECT_EQ(s.popup.GradientFillDark, (StyleRgb{189, 193, 200}));

    // Image entries: cells one under another or side by side, corners, sides, colour keys.
    const CStyleImage& button = s.bars.toolbar.Button;
    // The entry's name is stored with the prefix, as it is looked up. The five cells come from the
    // image height, 110 / 22, so they lie one under another.
    EXPECT_EQ(button.name, "DARK_BLUE_IDB_OFFICE2007_TOOLBAR_BTN");
    EXPECT_EQ(button.cells, 5);
    EXPECT_TRUE(button.vertical);
    EXPECT_EQ(button.corners, (StyleRect{2, 3, 2, 2}));
    // The image is 70 x 23 and its two cells lie side by side, so each is 35 wide. That is why
    // `vertical` is false here.
    EXPECT_EQ(s.bars.statusBar.Back.cells, 2);
    EXPECT_FALSE(s.bars.statusBar.Back.vertical);
    EXPECT_EQ(s.bars.statusBar.Back.sides, (StyleRect{1, 8, 1, 3}));
    EXPECT_EQ(s.bars.menuBar.Button.transparent, (StyleRgb{255, 0, 255}));
    // 72 / 24 gives three cells. The flat tab for the top edge is expected to be flipped, the
    // plain one is not.
    EXPECT_EQ(s.tabs.ButtonFlat.cells, 3);
    EXPECT_FALSE(s.tabs.ButtonFlat.flipped);
    EXPECT_TRUE(s.tabs.ButtonFlatTop.flipped);
    EXPECT_EQ(s.tabs.Button3DTop.cells, 5);
    EXPECT_EQ(s.mainWnd.SmallButtons.Close.name, "DARK_BLUE_IDB_OFFICE2007_SYS_BTN_CLOSE_S");
    // The size is that of one cell, not of the image: 13 x 60 holds five cells of 13 x 12.
    EXPECT_EQ(s.mainWnd.SmallButtons.Close.size, (StyleSize{13, 12}));
    // The small buttons have their own images ending in _S, but their background is the same image
    // the normal buttons use.
    EXPECT_EQ(s.mainWnd.SmallButtons.Back.name, "DARK_BLUE_IDB_OFFICE2007_SYS_BTN_BACK");
    EXPECT_EQ(s.menu.ItemCheck.cells, 2);
    // These two are empty because the table has no entry for them. A named image that is missing
    // would have raised a warning, and the last check of this test allows none.
    EXPECT_TRUE(s.menu.ItemShowAll.Empty());
    EXPECT_TRUE(s.menu.ScrollBtn_B.Empty());

    // The capture was started before the reading, so this covers each warning the shipped table
    // could cause.
    EXPECT_EQ(CountInStyleText(log.Text(), "WARNING"), 0);
}

TEST_F(CVisualStyleTableTest, StyleType)
{
    // The type is stored in tens: 2 becomes 20 and 9 becomes 90, while 10 is taken as it is.
    // Without a type the result is 20, and blanks around the number do not matter.
    const struct {
        const char* type;
        int expected;
    } cases[] = {{"<TYPE>2</TYPE>", 20}, {"<TYPE>10</TYPE>", 10}, {"", 20}, {"<TYPE> 9 </TYPE>", 90}};
    for (const auto& c : cases) {
        StyleTableFakeResources resources;
        resources.table = StyleTableText(std::string("<NUMBER>2007</NUMBER>") + c.type, "");
        CVisualStyleTable table(resources);
        table.OnUpdateSystemColors(32);
        EXPECT_TRUE(table.Style().loaded) << c.type;
        EXPECT_EQ(table.Style().styleType, c.expected) << c.type;
    }
}

// A highlight colour is accepted only together with its text colour. With one of them missing both
// stay unset, so the text cannot end up on a background it was not chosen for.
TEST_F(CVisualStyleTableTest, HighlightNeedsItsText)
{
    const CVisualStyle& s =
        Read(StyleTableText(kStyleVersion2007, "<GLOBALS><Highlight>1, 2, 3</Highlight></GLOBALS>"));
    ASSERT_TRUE(s.loaded);
    EXPECT_FALSE(s.globals.Highlight);
    EXPECT_FALSE(s.globals.HighlightText);
}

// The table sets a few colours, each with a different number, so the expected value shows which
// colour a default was taken from. Several defaults build on each other, which makes the order of
// reading matter.
TEST_F(CVisualStyleTableTest, DefaultsFollowWhatWasRead)
{
    const CVisualStyle& s = Read(StyleTableText(kStyleVersion2007, R"(
        <GLOBALS><BarText>1, 1, 1</BarText><BarFace>2, 2, 2</BarFace>
            <ActiveCaption>3, 3, 3</ActiveCaption><CaptionText>4, 4, 4</CaptionText>
            <HighlightGradientDark>5, 5, 5</HighlightGradientDark>
            <HighlightGradientLight>6, 6, 6</HighlightGradientLight></GLOBALS>
        <MENU><Light>7, 7, 7</Light><TextNormal>8, 8, 8</TextNormal></MENU>
        <BARS><DEFAULT><Bkgnd>69, 79, 97</Bkgnd><GradientLight>10, 10, 10</GradientLight></DEFAULT>
            <TOOLBAR><TextDisabled>11, 11, 11</TextDisabled></TOOLBAR>
            <MENUBAR><TextNormal>12, 12, 12</TextNormal></MENUBAR>
            <STATUSBAR/></BARS>)"));
    ASSERT_TRUE(s.loaded);
    const CVisualStyle::Globals& g = s.globals;
    // Inactive captions take the active ones, 3 and 4, and the menu shadow takes the bar face, 2.
    EXPECT_EQ(g.InactiveCaption, (StyleRgb{3, 3, 3}));
    EXPECT_EQ(g.InactiveCaptionText, (StyleRgb{4, 4, 4}));
    EXPECT_EQ(g.MenuShadowColor, (StyleRgb{2, 2, 2}));
    // Pressed and checked gradients default to the ones before them, swapped.
    EXPECT_EQ(g.HighlightDnGradientDark, (StyleRgb{6, 6, 6}));
    EXPECT_EQ(g.HighlightDnGradientLight, (StyleRgb{5, 5, 5}));
    // Checked is the pressed pair swapped again, so it ends up equal to the plain highlight: dark
    // 5, light 6.
    EXPECT_EQ(g.HighlightCheckedGradientDark, (StyleRgb{5, 5, 5}));
    EXPECT_EQ(g.HighlightCheckedGradientLight, (StyleRgb{6, 6, 6}));
    EXPECT_EQ(s.menu.Rarely, kStyleBarsBkgnd);
    EXPECT_EQ(s.menu.Glyphs[0], (StyleRgb{8, 8, 8})) << "without COLORS the glyphs take the menu text";
    // With just GradientLight given, the dark end takes the same colour, and the toolbar, the menu
    // bar and the popup inherit it from the bars' defaults.
    EXPECT_EQ(s.bars.GradientDark, (StyleRgb{10, 10, 10}));
    EXPECT_EQ(s.bars.toolbar.GradientVertDark, (StyleRgb{10, 10, 10}));
    // The toolbar has no normal text colour of its own and takes the global BarText.
    EXPECT_EQ(s.bars.toolbar.TextNormal, (StyleRgb{1, 1, 1}));
    EXPECT_EQ(s.bars.menuBar.GradientVertLight, (StyleRgb{10, 10, 10}));
    // Text colours are handed on from bar to bar. The menu bar takes its disabled colour from the
    // toolbar, and the status bar its normal colour from the menu bar. Reading the bars in another
    // order would break this chain.
    EXPECT_EQ(s.bars.menuBar.TextDisabled, (StyleRgb{11, 11, 11}));
    EXPECT_EQ(s.bars.statusBar.TextNormal, (StyleRgb{12, 12, 12}));
    EXPECT_EQ(s.bars.statusBar.TextExtendedDisabled, (StyleRgb{11, 11, 11}));
    EXPECT_EQ(s.popup.GradientFillLight, (StyleRgb{10, 10, 10}));
    // Without a tooltip section the flag stays false, which tells a missing section from one that
    // was read.
    EXPECT_FALSE(s.toolTip.read);
}

TEST_F(CVisualStyleTableTest, RarelyUsedColour)
{
    // MENU is placed before BARS in the text, so the colour has to come from a section that stands
    // later in the table.
    const std::string bars = "<BARS><DEFAULT><Bkgnd>69, 79, 97</Bkgnd></DEFAULT></BARS>";
    const std::string menu = "<MENU><Light>1, 1, 1</Light></MENU>";
    EXPECT_EQ(Read(StyleTableText(kStyleVersion2007, menu + bars)).menu.Rarely, kStyleBarsBkgnd);
    EXPECT_EQ(Read(StyleTableText(kStyleVersion2007, bars)).menu.Rarely, kStyleBarsBkgnd) << "no MENU at all";

    StyleTableFakeResources resources;
    // A colour given in the table must survive the default: 9, 9, 9 stays although Bkgnd is set
    // too.
    resources.table = StyleTableText(kStyleVersion2007, "<MENU><Rarely>9, 9, 9</Rarely></MENU>" + bars);
    CVisualStyleTable table(resources);
    table.OnUpdateSystemColors(24);
    EXPECT_EQ(table.Style().menu.Rarely, (StyleRgb{9, 9, 9}));
}

TEST_F(CVisualStyleTableTest, ImagePrefix)
{
    // Blanks and tabs around the prefix are removed. An empty prefix, or one made of blanks,
    // leaves image names as they are.
    const struct {
        const char* prefix;
        const char* image;
    } cases[] = {
        {"<ID_PREFIX>  GREY_ \t</ID_PREFIX>", "GREY_IDB_OFFICE2007_GRIPPER"},
        {"<ID_PREFIX></ID_PREFIX>", "IDB_OFFICE2007_GRIPPER"},
        {"<ID_PREFIX>   </ID_PREFIX>", "IDB_OFFICE2007_GRIPPER"},
    };
    for (const auto& c : cases) {
        StyleTableFakeResources resources;
        resources.table = StyleTableText(std::string("<NUMBER>2007</NUMBER>") + c.prefix,
                                         "<BARS><TOOLBAR><GRIPPER><SIZE>4, 4</SIZE></GRIPPER></TOOLBAR></BARS>");
        // The image exists under the expected name alone. If the prefix were built wrongly, the
        // lookup would fail and the gripper would stay empty.
        resources.images[c.image] = {4, 4};
        CVisualStyleTable table(resources);
        table.OnUpdateSystemColors(24);
        // The expected prefix is cut from the image name as the part before "IDB": "GREY_" in the
        // first case, nothing in the others.
        EXPECT_EQ(table.PrefixImageName("X"), std::string(c.image).substr(0, std::string(c.image).find("IDB")) + "X");
        EXPECT_EQ(table.Style().bars.toolbar.Gripper.name, c.image) << c.prefix;
        EXPECT_EQ(table.Style().bars.toolbar.Gripper.cells, 1) << c.prefix;
    }
}

// Each of these tables is refused as a whole: the style stays unloaded, images are not usable, and
// the colour in the body is not taken over. A missing version number counts as version 0.
TEST_F(CVisualStyleTableTest, OtherVersionsAndBrokenTablesLeaveTheBaseStyle)
{
    const std::string body = "<GLOBALS><BarFace>1, 2, 3</BarFace></GLOBALS>";
    const struct {
        const char* what;
        std::optional<std::string> table;
        const char* warning;
    } cases[] = {
        {"version 2006", StyleTableText("<NUMBER>2006</NUMBER>", body), "version 2006, not 2007"},
        {"no version", StyleTableText("", body), "version 0, not 2007"},
        {"no table", std::nullopt, "DARK_BLUE_STYLE of type STYLE_XML is missing"},
        {"not XML", std::string("<STYLE><VERSION><NUMBER>2007</NUMBER></VERSION>"), "cannot be read"},
        {"no STYLE", std::string("<LOOK/>"), "has no STYLE element"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count below belongs to this table alone.
        TraceLogCapture log;
        StyleTableFakeResources resources;
        resources.table = c.table;
        CVisualStyleTable table(resources);
        table.SelectStyle();
        table.OnUpdateSystemColors(24);
        EXPECT_FALSE(table.Style().loaded) << c.what;
        EXPECT_FALSE(table.StyleImagesUsable(24)) << c.what;
        EXPECT_FALSE(table.Style().globals.BarFace) << c.what;
        const std::string text = log.Text();
        // Both calls above meet the same broken table, but the problem must be reported once, not
        // once for each call.
        EXPECT_EQ(CountInStyleText(text, "WARNING"), 1) << c.what << "\n" << text;
        EXPECT_NE(text.find(c.warning), std::string::npos) << c.what << "\n" << text;
    }
}

// Selecting and reading are separate steps. A failed search is not remembered, so a table that
// turns up later is found, while a table once found is kept and not fetched again.
TEST_F(CVisualStyleTableTest, SelectStyleFindsTheTableOnce)
{
    EXPECT_EQ(CVisualStyleTable::GetStyleResourceName(0), "DARK_BLUE_STYLE");
    EXPECT_EQ(CVisualStyleTable::GetStyleResourceName(1), "STYLE");

    EXPECT_FALSE(m_table->SelectStyle()) << "no table yet";
    m_resources.table = StyleTableText(kStyleVersion2007, "<MENU><Light>1, 1, 1</Light></MENU>");
    // The failed search above was counted as well, so the counter starts again here.
    m_resources.loads = 0;
    ASSERT_TRUE(m_table->SelectStyle());
    EXPECT_FALSE(m_table->Style().loaded) << "found before the theme reads it: not read yet";
    m_table->OnUpdateSystemColors(24);
    EXPECT_TRUE(m_table->Style().loaded);
    EXPECT_TRUE(m_table->SelectStyle());
    // Covers two SelectStyle calls and one reading, so both work on the text fetched the first
    // time.
    EXPECT_EQ(m_resources.loads, 1);
}

// The reverse order: the colours are asked for while there is no table yet. The reader remembers
// that, so a later successful SelectStyle has to read the table itself instead of waiting for the
// next colour change.
TEST_F(CVisualStyleTableTest, FindingTheTableLaterReadsIt)
{
    m_table->OnUpdateSystemColors(24);
    EXPECT_FALSE(m_table->Style().loaded);
    m_resources.table = StyleTableText(kStyleVersion2007, "");
    ASSERT_TRUE(m_table->SelectStyle());
    EXPECT_TRUE(m_table->Style().loaded) << "the theme was reading: the table found is read at once";
}

// Goes from 24 bits to 8 and back on one reader. Old values must not survive a change of depth, or
// an 8-bit screen would show half of a theme.
TEST_F(CVisualStyleTableTest, EachReadingStartsAfresh)
{
    m_resources.images = ShippedStyleImages();
    Read(zirktest::ReadFile(ZIRK_SOURCE_DIR "/ZIRK/res/DARK_BLUE_STYLE.xml"));
    ASSERT_TRUE(m_table->Style().loaded);

    // An 8-bit screen: nothing is read, nothing of the reading before is left.
    m_table->OnUpdateSystemColors(8);
    const CVisualStyle& s = m_table->Style();
    EXPECT_FALSE(s.loaded);
    EXPECT_FALSE(s.globals.BarFace);
    EXPECT_FALSE(s.toolTip.read);
    EXPECT_TRUE(s.bars.toolbar.Button.Empty());
    // The default width is 1. The shipped table sets 2, so a value left from the reading before
    // would be noticed here.
    EXPECT_EQ(s.menu.BorderSize, 1);

    // Going back to 24 bits reads the table again without another SelectStyle, and the images are
    // looked up anew.
    m_table->OnUpdateSystemColors(24);
    EXPECT_TRUE(m_table->Style().loaded);
    EXPECT_EQ(m_table->Style().bars.toolbar.Button.cells, 5);
}

// A faulty entry costs just itself. The other entries are read, the style still counts as loaded,
// and the log says what was ignored and why.
TEST_F(CVisualStyleTableTest, UnusableImagesAndValues)
{
    TraceLogCapture log;
    m_resources.images = {
        {"DARK_BLUE_IDB_OFFICE2007_TOOLBAR_BTN", {22, 100}}, // 100 is no multiple of 22
        {"DARK_BLUE_IDB_OFFICE2007_TAB_FLAT", {72, 15}},
    };
    // The faults, in order: a colour with two parts, a colour part above 255, a width that is not
    // a number, an image that does not exist, an image whose height does not divide by the cell
    // height, and an entry without a size.
    const CVisualStyle& s = Read(StyleTableText(kStyleVersion2007, R"(
        <MENU><Light>1, 2</Light><Border>1, 2, 300</Border><BorderSize>two</BorderSize>
            <ItemBack><SIZE>20, 20</SIZE></ItemBack></MENU>
        <BARS><TOOLBAR><BUTTON><SIZE>22, 22</SIZE></BUTTON><GRIPPER><CORNERS>1, 1, 1, 1</CORNERS></GRIPPER></TOOLBAR></BARS>
        <TABS><FLAT><BUTTON><SIZE>24, 15</SIZE></BUTTON></FLAT></TABS>)"));
    ASSERT_TRUE(s.loaded);
    EXPECT_FALSE(s.menu.Light);
    EXPECT_FALSE(s.menu.Border);
    // The unreadable width leaves the default in place instead of becoming 0.
    EXPECT_EQ(s.menu.BorderSize, 1);
    EXPECT_TRUE(s.menu.ItemBack.Empty()) << "image missing";
    EXPECT_TRUE(s.bars.toolbar.Button.Empty()) << "image does not divide into cells";
    EXPECT_TRUE(s.bars.toolbar.Gripper.Empty()) << "no SIZE";
    // The tabs stand last and are correct: 72 / 24 gives three cells, so the errors before them
    // did not end the reading.
    EXPECT_EQ(s.tabs.ButtonFlat.cells, 3);

    const std::string text = log.Text();
    EXPECT_EQ(CountInStyleText(text, "WARNING"), 5) << text;
    // The message gives the path of the entry inside the table and the rejected text, which is
    // what one needs to find the line in the XML.
    EXPECT_NE(text.find("MENU/Light: \"1, 2\" is ignored"), std::string::npos) << text;
    EXPECT_NE(text.find("MENU/ItemBack: the image DARK_BLUE_IDB_OFFICE2007_MENU_ITEM_BACK is missing"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("(22 x 100) does not divide into cells of 22 x 22"), std::string::npos) << text;
}

} // namespace
