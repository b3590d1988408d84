/*
 * Joins the three fixed blocks of message numbers with those of the module table, then searches
 * the list by number or for two blocks that meet.
 */
#include "CWindowMessageRanges.h"

#include "ui/IGraphViewRequests.h"
#include "ui/WindowMessage.h"

// Holds takes the number without WM_USER, hence the subtraction; the build stops if one of these
// constants leaves 100 to 107.
static_assert(CWindowMessageRanges::kModuleContract.Holds(WM_GRAPH_SHOW_SERIES - WM_USER) &&
              CWindowMessageRanges::kModuleContract.Holds(WM_MAINFRM_GETMENU - WM_USER) &&
              CWindowMessageRanges::kModuleContract.Holds(WM_MAINFRM_UNREGISTER_PANE - WM_USER) &&
              CWindowMessageRanges::kModuleContract.Holds(WM_GRAPH_SHOW_APM - WM_USER));

std::vector<WindowMessageRange> CWindowMessageRanges::Ranges(std::span<const ModuleRow> modules)
{
    std::vector<WindowMessageRange> ranges{kModuleContract, kMainProgram, kDatabaseUpdate};
    for (const ModuleRow& row : modules) {
        // A row with both numbers 0 has no messages; added, it would claim number 0.
        if (row.firstMessage != 0 || row.lastMessage != 0)
            ranges.push_back({row.name, row.firstMessage, row.lastMessage});
    }
    return ranges;
}

std::string CWindowMessageRanges::OwnerOf(unsigned n, std::span<const ModuleRow> modules)
{
    for (const WindowMessageRange& range : Ranges(modules)) {
        if (range.Holds(n))
            return std::string(range.owner);
    }
    return {};
}

std::pair<std::string, std::string> CWindowMessageRanges::FirstOverlap(const std::vector<WindowMessageRange>& ranges)
{
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Starting after i compares each pair once and no block with itself. Both ends count: 100
        // to 107 meets 107 to 110.
        for (size_t j = i + 1; j < ranges.size(); ++j) {
            if (ranges[i].Meets(ranges[j]))
                return {std::string(ranges[i].owner), std::string(ranges[j].owner)};
        }
    }
    return {};
}
