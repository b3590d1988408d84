#pragma once
#include "PlotFeedExchange.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The colours of one series group (the series that share a y-axis title): every series
// and every value key seen in the group takes the next free palette index.
struct ColorGroup {
    int32_t counter = 0;
    std::map<std::string, int32_t, std::less<>> seriesIndexes;
    std::map<int32_t, int32_t> valueIndexes;
};

// Colour bookkeeping of one Init: series are numbered within their group, so series drawn
// on one axis never share a colour, and value keys (states, tasks, cell events) get colours
// that differ from the group's series and from each other.
class CColorSchema {
public:
    static constexpr std::array<COLORREF, 16> kPalette = {
        0x0000FF00, 0x00FFF500, 0x0000FFFF, 0x00228B22, 0x000045FF, 0x00B46EFF, 0x003EFFC0, 0x00007FFF,
        0x00FF3EBF, 0x0085E6EE, 0x00698CFF, 0x00FFBF00, 0x009BD3FF, 0x00FF00FF, 0x00C5B5FF, 0x00D4FF7F,
    };

    void Register(const std::string& series, const std::string& group);
    // The series' index and its group; false when the series was never registered.
    bool Find(std::string_view series, int32_t& index, ColorGroup*& group);
    // Black (0) for a series that was never registered.
    COLORREF SeriesColor(std::string_view series);
    COLORREF ValueColor(std::string_view series, int32_t key);

private:
    static COLORREF PaletteColor(int32_t index) { return kPalette[static_cast<uint32_t>(index) % kPalette.size()]; }

    std::map<std::string, std::string, std::less<>> m_groupOf;
    std::map<std::string, ColorGroup, std::less<>> m_groups;
};
