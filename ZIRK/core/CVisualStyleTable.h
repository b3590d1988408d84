#pragma once
#include "CVisualStyle.h"

#include <optional>
#include <string>

class IStyleResources;

// The style table: an XML text of type "STYLE_XML" named "DARK_BLUE_STYLE" (CR LF, tab
// indentation), whose STYLE element holds VERSION (NUMBER 2007, TYPE, ID_PREFIX) and the
// sections GLOBALS, MAINWND, MENU, BARS, TABS, HEADER and POPUP of colours ("r, g, b"),
// integers, booleans (TRUE/FALSE), sizes ("cx, cy"), rectangles ("l, t, r, b") and image entries
// (SIZE, CORNERS, SIDES, TRANSPARENT, the image named by the entry's place with the image-name
// prefix in front). EDIT, COMBO, TASK, RIBBON, OUTLOOK and CAPTIONBAR are kinds of window the
// program never makes and are not read.
// Each reading starts from ResetStyle and leaves the result in Style(). A table that is
// missing, malformed or not of version 2007 leaves the style unloaded, and the base style draws
// everything (one WARNING in the trace log).
// One object per process, used on the user-interface thread only.
class CVisualStyleTable {
public:
    static constexpr const char* kResourceType = "STYLE_XML";
    static constexpr int kVersion = 2007;

    explicit CVisualStyleTable(IStyleResources& resources);

    // Makes the table of style 0 current; true at once when it already is. A table found anew
    // is read again when it had been read before.
    bool SelectStyle();
    // "DARK_BLUE_STYLE" for style 0, "STYLE" for any other.
    static std::string GetStyleResourceName(int style);
    // The name with the image-name prefix in front.
    std::string PrefixImageName(const std::string& name) const;

    // Reads the table afresh for a screen of this many bits per pixel (none at 8 or less).
    void OnUpdateSystemColors(int screenDepth);
    // Clears everything a reading set.
    void ResetStyle();
    // Whether the drawing may use the table's images on a screen of this depth.
    bool StyleImagesUsable(int screenDepth) const;

    const CVisualStyle& Style() const { return m_style; }

private:
    void Read(const std::string& text);

    IStyleResources& m_resources;
    int m_currentStyle = 0;
    std::optional<std::string> m_styleText; // the table of the current style, once found
    std::string m_imagePrefix;
    std::optional<int> m_readDepth;          // the screen depth of the last reading
    CVisualStyle m_style;
};
