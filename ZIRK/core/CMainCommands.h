#pragma once
#include "core/CModuleTable.h"

#include <set>
#include <span>
#include <string>
#include <vector>

class CXMLAdapter;

// The main window's command table: one row per command, saying in which mode it is enabled.
// A command whose dialog is not built yet stays visibly disabled (Pending) until a row
// change wires it. The View menu's module commands are the module table's rows (CModuleTable).
// The window reads Enabled() and applies it to its actions; commands in neither table (module
// commands, status-bar panes) keep the state their owner gives them.
// Pure functions; any thread.
class CMainCommands {
public:
    enum class Mode { Always, OfflineOnly, OnlineOnly, Pending };
    struct Row {
        int id;
        Mode mode;
    };

    static const std::vector<Row>& Table();
    // Every command of the table, the predefined graphs and the modules' View commands enabled
    // in the mode.
    static std::set<int> Enabled(bool online, std::span<const ModuleRow> modules = CModuleTable::kRows);
    // Every command those know, enabled or not.
    static std::set<int> Known(std::span<const ModuleRow> modules = CModuleTable::kRows);

    // The window's user-interface font: name and size as given, or, when the name is empty
    // and the size 0, "Common\UIFontSize" (16) and "Common\UIFontName" ("Microsoft YaHei UI").
    // The name is cut to 31 characters.
    struct UiFont {
        std::string name;
        int size = 0;
    };
    static UiFont MakeUiFont(CXMLAdapter& config, const std::string& name = {}, int size = 0);

    // The file a drop opens: empty for no call (more than one file, online); the path, or an
    // empty path when its file name has no extension, when the Logger is to be called.
    enum class Drop { Open, TooMany, Ignored };
    struct DropResult {
        Drop what;
        std::string path;
    };
    static DropResult DroppedFile(const std::vector<std::string>& files, bool online);
};
