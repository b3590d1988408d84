#pragma once
#include "CListColumn.h"

#include <functional>
#include <string>
#include <vector>

// The log list's rules that need no widget: the page text it saves, how long cell texts are
// cut for drawing and tool tips, its font size, the narrowest column, and what showing or
// hiding a column does to the header. Texts are UTF-8; lengths count code points.
//
// Page text: every header text followed by a tab, then an empty line; then per row every
// cell followed by a tab, line breaks inside a cell turned into a blank. Lines end in CR LF.
class COmnitraceListRules {
public:
    using CellText = std::function<std::string(int row, int column)>;

    static constexpr size_t kMaxCellChars = 2000;
    static constexpr int kMinColumnWidth = 10;
    static constexpr int kNewColumnWidth = 80;
    static constexpr int kDefaultFontSize = 16;
    static constexpr const char* kDefaultFontName = "Microsoft YaHei UI";

    static std::string PageText(const std::vector<std::string>& headers, int rowCount, const CellText& textOf);
    // Replaces the file with the page's text; false (logged with the reason) when it cannot.
    // Waits on the disk: the window runs it on its core's file worker.
    static bool SavePageText(const std::string& path, const std::string& text);
    // A text of more than 2,000 code points cut to them and followed by the drawing's or the
    // tool tip's notice.
    static std::string ForDrawing(const std::string& text);
    static std::string ForTip(const std::string& text);
    // A size below 10 or above 30 becomes 16.
    static int FontSize(int size);
    // The row height for a font size.
    static int RowHeight(int size) { return FontSize(size) + 12; }
    // A divider dragged to 0 or less leaves a 10-pixel column.
    static int ColumnWidth(int width) { return width > 0 ? width : kMinColumnWidth; }

    // Shows or hides the column at the menu position: a shown one leaves the header (when
    // none is left, "Index" comes back as the only column), a hidden one is added at the
    // end, 80 pixels wide. False when the position is not in the menu.
    static bool ToggleColumn(std::vector<HeaderItem>& header, std::vector<DefMenu>& menu, int position);
};
