#pragma once
#include "core/CModuleTable.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One block of window-message numbers, WM_USER + first to WM_USER + last, and whose it is.
struct WindowMessageRange {
    std::string_view owner;
    unsigned first = 0;
    unsigned last = 0;

    constexpr bool Holds(unsigned n) const { return first <= n && n <= last; }
    constexpr bool Meets(const WindowMessageRange& other) const { return first <= other.last && other.first <= last; }
};

// The table of window-message ranges: every window message is WM_USER + n with n in one
// owner's block, and no two blocks meet, so a number says whose it is. The main program's two
// blocks are listed here; a module's block is its row of the module table (CModuleTable),
// its numbers are named in its core (<Name>/core/<Name>Messages.h), and each receiver's typed
// messages class (I<Receiver>Messages) is the only code that packs or unpacks them.
//
// Constant data; any thread.
class CWindowMessageRanges {
public:
    // The module contract: WM_USER+101 to +105 to the main window (IMainWindowHost), +100,
    // +106 and +107 from the main window to a graph view (IGraphViewRequests).
    static constexpr WindowMessageRange kModuleContract{"module contract", 100, 107};
    // The main program: the main window's own messages (IMainFrameMessages) and those its
    // dialogs post to themselves.
    static constexpr WindowMessageRange kMainProgram{"ZIRK", 200, 231};
    // The database update dialog's library, which the main program does not host (no row of
    // the module table): its controller's messages (CatalogSync/core/CatalogSyncMessages.h).
    static constexpr WindowMessageRange kDatabaseUpdate{"CatalogSync", 1000, 1009};

    // Every block: the main program's and the database update's, then those of the modules
    // with messages, in table order.
    static std::vector<WindowMessageRange> Ranges(std::span<const ModuleRow> modules = CModuleTable::kRows);
    // The owner of the block that holds WM_USER + n; empty when no block does.
    static std::string OwnerOf(unsigned n, std::span<const ModuleRow> modules = CModuleTable::kRows);
    // The first two blocks that meet, in table order; both owners empty when none do.
    static std::pair<std::string, std::string> FirstOverlap(const std::vector<WindowMessageRange>& ranges);
};
