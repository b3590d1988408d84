/*
 * Builds a Qt style sheet from a style table and looks for expected rules as pieces of the text.
 * The shipped XML goes through a fake resource reader into CVisualStyleTable, and the style it
 * reads is handed to CThemeStyleSheet::Make. The tests cover the full sheet, the reduced sheet for
 * a style that draws with images, and styles where few or no colours are set. Searching for pieces
 * keeps the tests independent of the order of the rules.
 */
#include "CThemeStyleSheet.h"
#include "CVisualStyleTable.h"
#include "IStyleResources.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

namespace {

// The shipped table, with no images: the sheet needs only colours.
class StyleSheetTableOnly : public IStyleResources {
public:
    // Type and name are ignored, so whatever the reader asks for gets the same table. While
    // `table` is unset, the resource counts as missing.
    std::optional<std::string> LoadText(const std::string&, const std::string&) override { return table; }
    // Each image is reported as present with one pixel, whatever its name, so colours can be read
    // without supplying real image sizes.
    std::optional<StyleSize> ImageSize(const std::string&) override { return StyleSize{1, 1}; }
    std::optional<std::string> table;
};

std::string ShippedThemeStyleSheet()
{
    StyleSheetTableOnly resources;
    resources.table = zirktest::ReadFile(ZIRK_SOURCE_DIR "/ZIRK/res/DARK_BLUE_STYLE.xml");
    CVisualStyleTable table(resources);
    // This call both finds and reads the table at a colour depth of 24 bits, so no SelectStyle is
    // needed before it. Without it the style would stay unloaded and the sheet would be empty.
    table.OnUpdateSystemColors(24);
    return CThemeStyleSheet::Make(table.Style());
}

TEST(CThemeStyleSheetTest, RulesFromTheShippedTable)
{
    const std::string sheet = ShippedThemeStyleSheet();
    // Some entries, such as the ones for QHeaderView::section and QToolTip, stop before the
    // closing brace, so further declarations may follow there. The stops at 0.3333 and 0.6667 are
    // a gradient of four colours spread evenly over the height.
    const char* rules[] = {
        "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(34, 41, 51), "
        "stop:0.3333 rgb(34, 41, 51), stop:0.6667 rgb(34, 41, 51), stop:1 rgb(34, 41, 51)); "
        "color: rgb(255, 255, 255); }",
        "QMenuBar::item:disabled { color: rgb(194, 194, 194); }",
        "QMenu { background: rgb(69, 79, 97); color: rgb(210, 210, 210); border: 2px solid rgb(145, 153, 164); }",
        "QMenu::item:selected { background: rgb(113, 128, 151); color: rgb(245, 245, 245); }",
        "QMenu::item:disabled { color: rgb(167, 167, 167); }",
        "QToolBar QToolButton:disabled { color: rgb(141, 141, 141); }",
        "QStatusBar QLabel { color: rgb(255, 255, 255); }",
        "QStatusBar QLabel:disabled { color: rgb(141, 141, 141); }",
        "QTabBar::tab:selected { background: rgb(233, 235, 237); color: rgb(0, 0, 0); }",
        "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(247, 247, 247), "
        "stop:1 rgb(222, 222, 222));",
        "QDockWidget[paneActive=\"true\"]::title { background: rgb(233, 235, 237); }",
        "QToolTip { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255, 255, 255), "
        "stop:1 rgb(205, 208, 213)); color: rgb(76, 76, 76); border: 1px solid rgb(118, 118, 118); "
        "border-radius: 3px;",
    };
    for (const char* rule : rules)
        EXPECT_NE(sheet.find(rule), std::string::npos) << rule << "\n---\n" << sheet;
}

TEST(CThemeStyleSheetTest, WhereImagesAreDrawnOnlyTextColoursStay)
{
    StyleSheetTableOnly resources;
    resources.table = zirktest::ReadFile(ZIRK_SOURCE_DIR "/ZIRK/res/DARK_BLUE_STYLE.xml");
    CVisualStyleTable table(resources);
    table.OnUpdateSystemColors(24);
    // The second argument says that images are drawn by the style itself. The sheet then has to
    // leave those widgets alone, because a rule for a widget makes Qt draw it from the sheet.
    const std::string sheet = CThemeStyleSheet::Make(table.Style(), true);
    const char* kept[] = {
        "QMenuBar::item { color: rgb(255, 255, 255); }",
        "QMenuBar::item:pressed { color: rgb(0, 0, 0); }",
        "QToolBar { background:",
        "QStatusBar { color: rgb(255, 255, 255); }",
        "QStatusBar QLabel:disabled { color: rgb(141, 141, 141); }",
        "QHeaderView::section { color: rgb(0, 0, 0); }",
        "QDockWidget[paneActive=\"true\"]::title { background: rgb(233, 235, 237); }",
    };
    for (const char* rule : kept)
        EXPECT_NE(sheet.find(rule), std::string::npos) << rule << "\n---\n" << sheet;
    // Any of these would take the drawing from the style.
    for (const char* gone : {"QMenu ", "QMenu::", "QToolButton", "QToolBar::separator", "QTabBar", "QToolTip",
                             "QHeaderView::section:", "background: rgb(59, 68, 83)"})
        EXPECT_EQ(sheet.find(gone), std::string::npos) << gone << "\n---\n" << sheet;
}

TEST(CThemeStyleSheetTest, OnlyColoursTheTableSet)
{
    EXPECT_EQ(CThemeStyleSheet::Make(CVisualStyle{}), "") << "an unloaded style keeps the base style";

    // Just one colour is set, so exactly the declaration that uses it may appear. An unset colour
    // written anyway would show up as "rgb()" or as a property without a value, and a rule with
    // nothing to say must be left out altogether.
    CVisualStyle sparse;
    sparse.loaded = true;
    sparse.menu.Light = StyleRgb{1, 2, 3};
    const std::string sheet = CThemeStyleSheet::Make(sparse);
    EXPECT_NE(sheet.find("QMenu { background: rgb(1, 2, 3); }"), std::string::npos) << sheet;
    for (const char* empty : {"rgb()", ": ;", "QToolTip", "QMdiArea", "QHeaderView::section:hover"})
        EXPECT_EQ(sheet.find(empty), std::string::npos) << empty << "\n" << sheet;
}

} // namespace
