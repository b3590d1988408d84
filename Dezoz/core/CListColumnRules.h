#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The arithmetic the viewers' lists share for their stored settings: column widths kept as
// whole percentages of the list's width, and the list font's size and face name. Pure
// functions; any thread.
class CListColumnRules {
public:
    static constexpr int kDefaultFontSize = 16;
    static constexpr int kSavedFallback = 15;
    static constexpr size_t kMaxFaceName = 31;

    // A stored percentage is taken only from 6 to 1999.
    static bool IsAcceptedPercent(int value) { return value >= 6 && value <= 1999; }
    // Width as a percentage, rounded half up; 0 for a list without width.
    static int MeasuredPercent(int columnWidth, int listWidth)
    {
        if (listWidth <= 0)
            return 0;
        // Rounded half up in integers: 100.5 % must give 101, which a double does not always.
        const int64_t w = columnWidth, list = listWidth;
        return static_cast<int>((200 * w + list) / (2 * list));
    }
    // As measured, but 15 for one outside 1 to 100.
    static int SavedPercent(int columnWidth, int listWidth)
    {
        return SavedPercent(MeasuredPercent(columnWidth, listWidth));
    }
    // A kept percentage as it is saved: 15 for one outside 1 to 100.
    static int SavedPercent(int percent) { return percent < 1 || percent > 100 ? kSavedFallback : percent; }
    // A column's pixels for its percentage, truncated.
    static int ColumnWidth(int percent, int listWidth) { return percent * listWidth / 100; }
    // A font size outside 10 to 30 becomes 16.
    static int FontSize(int size) { return size < 10 || size > 30 ? kDefaultFontSize : size; }
    // The face name as a 32-character field holds it: 31 characters at most.
    static std::string FaceName(const std::string& face) { return face.substr(0, kMaxFaceName); }
};
