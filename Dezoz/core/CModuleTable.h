#pragma once
#include <array>
#include <span>
#include <string_view>
#include <vector>

// One module the main program hosts: a row of the module table. The texts are literals.
struct ModuleRow {
    // When the module's View command is enabled.
    enum class ViewWhen { Always, OnlineOnly };

    int id = 0;                 // the module's command is CModuleTable::kFirstCommand + id
    const char* name = "";      // its document template's name; compared without case
    const char* file = "";      // its library file, without folder
    bool hasView = false;       // loading it opens its view
    bool reuseView = false;     // opening it again activates its document instead of a new one
    int viewCommand = 0;        // the View menu's command that opens it; 0: none
    const char* viewText = "";  // that command's menu text ("&" before the access key)
    ViewWhen viewWhen = ViewWhen::Always;
    unsigned firstMessage = 0;  // the window messages its own windows use, WM_USER + first to
    unsigned lastMessage = 0;   // WM_USER + last; 0 and 0: none
};

// The module table: every module the main program hosts, one row each, in table order. The
// module host loads and opens them from it, the main window's View menu and command table
// take their View commands from it, and each row records the window-message range its module
// keeps to. A new module is one row here (and its own folder).
// Constant data; any thread.
class CModuleTable {
public:
    static constexpr int kFirstCommand = 30000;

    using enum ModuleRow::ViewWhen;
    // clang-format off
    static constexpr std::array<ModuleRow, 6> kRows{{
        // id name            file                  view   reuse  View command     enabled     messages
        {0, "TraceDeck",    "libTraceDeck.so",    true,  true,  33029, "&Omnitrace", Always,     400, 467},
        {1, "Logger",       "libLogger.so",       false, false, 0,     "",           Always,     0,   0},
        {2, "CallflowDesk", "libCallflowDesk.so", true,  true,  33030, "&Callflow",  Always,     600, 613},
        {3, "PlotDesk",     "libPlotDesk.so",     true,  false, 0,     "",           Always,     700, 707},
        {4, "Audio",        "libAudioBench.so",   true,  false, 33051, "&Audio",     Always,     800, 819},
        {5, "Command",      "libCommand.so",      true,  false, 33052, "&Command",   OnlineOnly, 900, 901},
    }};
    // clang-format on

    // The shipped rows, for a table that a test extends.
    static std::vector<ModuleRow> Rows() { return {kRows.begin(), kRows.end()}; }

    // The row of the named module (name without case), or null.
    static constexpr const ModuleRow* Find(std::string_view name, std::span<const ModuleRow> rows = kRows)
    {
        for (const ModuleRow& row : rows) {
            if (SameName(row.name, name))
                return &row;
        }
        return nullptr;
    }
    // The named shipped module's View command; 0 for none.
    // (No pointer in the loop: a sanitizer's null checks would keep it from being a constant.)
    static constexpr int ViewCommandOf(std::string_view name)
    {
        for (const ModuleRow& row : kRows) {
            if (SameName(row.name, name))
                return row.viewCommand;
        }
        return 0;
    }

private:
    static constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static constexpr bool SameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (Lower(a[i]) != Lower(b[i]))
                return false;
        }
        return true;
    }
};
