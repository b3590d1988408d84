#pragma once
#include "CVisualStyle.h"

#include <string>

// The application's style sheet from the style's colours: menu bar, menus, toolbars, status
// bar, tabs, list headers, docking-pane titles (a pane holding the focus carries the property
// paneActive=true), and tool tips. A rule is written only with the
// colours the table set; an unloaded style gives an empty sheet, so the base style stays.
// Where the theme's style draws from the table's images, the sheet keeps only the bars'
// backgrounds, the menu bar, status bar and header text colours and the pane titles: a
// background or border in the sheet would take the drawing over and hide the images.
class CThemeStyleSheet {
public:
    static std::string Make(const CVisualStyle& style, bool imagesDrawn = false);

    // The fill of a hot popup-menu item: the menu's light colour moved towards the selection.
    static StyleColor MenuItemHot(const CVisualStyle& style);
    // The fill of the active tab: the bars' light colour.
    static StyleColor ActiveTab(const CVisualStyle& style);
};
