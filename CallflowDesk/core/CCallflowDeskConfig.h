#pragma once
#include "core/CListColumnRules.h"

#include <string>
#include <utility>
#include <vector>

class CXMLAdapter;

// The signalling viewer's settings in the system's settings store and the arithmetic of
// column widths, pane and font that goes with them. Column widths are kept as percentages of
// the list's width under "CallflowDesk\columnwidth\<header text>". Stored widths are checked
// as a set before use: widths that put a column beyond the list's right edge give way to the
// fitted widths (FitPercents).
//
// Threading: the frame loads and saves on the user-interface thread; the store guards itself.
class CCallflowDeskConfig {
public:
    static constexpr int kColumns = 5;
    static constexpr int kNoDevice = 255;
    static constexpr int kDefaultFontSize = CListColumnRules::kDefaultFontSize;
    static constexpr const char* kDefaultFontName = "Microsoft YaHei UI";

    struct Settings {
        bool offline = false;
        bool triggerDuplicate = false;
        int currentDevice = kNoDevice;
        bool cacheTextLog = false;
        std::vector<int> percents = std::vector<int>(kColumns, 0);
        int fontSize = kDefaultFontSize;
        std::string fontName = kDefaultFontName;
        int paneWidth = 200;
        bool paneVisible = false;
        bool paneAutoHide = false;
    };

    // What the frame saves when it closes.
    struct Snapshot {
        int currentDevice = kNoDevice;
        std::vector<std::pair<std::string, int>> columns; // header text and width in percent of the list
        int paneWidth = 0;
        bool paneVisible = false;
        bool paneAutoHide = false;
    };

    // Reads everything into settings; headers are the list's column texts in order. A failure
    // part way keeps what was read and logs "reading config file error".
    static void Load(CXMLAdapter& config, const std::vector<std::string>& headers, Settings& settings);
    // Writes into the store, which flushes on its own thread (the window is closing on the
    // user-interface thread); false (logged) when the store refused a value.
    static bool Save(CXMLAdapter& config, const Snapshot& snapshot);

    // A stored percentage is taken only from 6 to 1999.
    static bool IsAcceptedPercent(int value) { return CListColumnRules::IsAcceptedPercent(value); }
    // Width as a percentage, rounded: what the list's columns now measure.
    static int MeasuredPercent(int columnWidth, int listWidth)
    {
        return CListColumnRules::MeasuredPercent(columnWidth, listWidth);
    }
    // As measured, but 15 for a column under 0.5 % or from 100.5 % of the list.
    static int SavedPercent(int columnWidth, int listWidth)
    {
        return CListColumnRules::SavedPercent(columnWidth, listWidth);
    }
    // A kept percentage as it is saved: 15 for one under 1 or above 100.
    static int SavedPercent(int percent) { return CListColumnRules::SavedPercent(percent); }
    // Whether the first `columns` percentages show every column: each has a width and the
    // last starts at least kMinLastPercent before the list's right edge.
    static bool FitsList(const std::vector<int>& percents, size_t columns);
    static constexpr int kMinLastPercent = 6;
    // The columns' widths that fit the list, by header text: the shipped shares (Index 10,
    // UETime 15, Message 51, PCTime 15), Type taking 9 of Message's.
    static std::vector<int> FitPercents(const std::vector<std::string>& headers);
    // The percentages with one more column at `column`: when the row would pass the list's
    // width, the widest column gives up the room (keeping at least kMinLastPercent).
    static std::vector<int> InsertPercent(std::vector<int> percents, size_t column, int percent);
    static int ColumnWidth(int percent, int listWidth) { return CListColumnRules::ColumnWidth(percent, listWidth); }
    // A font size outside 10 to 30 becomes 16.
    static int FontSize(int size) { return CListColumnRules::FontSize(size); }
    // A stored current device is 0 to 2 or 255 (none); anything else is taken as 0, logged.
    static int StoredDevice(int value);
};
