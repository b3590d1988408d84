/*
 * Decides which main-window commands are available online and offline, and settles two smaller
 * matters: the interface font and what a file drop does. Enabled and Known walk the same three
 * sources, the fixed table, the predefined graphs and the module rows, but only Enabled filters by
 * mode. A command known but not enabled is therefore one that the mode switches off. Nothing here
 * keeps state between calls.
 */
#include "CMainCommands.h"

#include "CPredefinedGraphs.h"
#include "CommandIds.h"

#include "core/CXMLAdapter.h"

namespace {

using Mode = CMainCommands::Mode;

// Both Enabled and Known read this table, so a new command needs just one row to appear in both.
const std::vector<CMainCommands::Row> kTable = {
    {ID_FILE_OPENLOGFILE, Mode::OfflineOnly},
    {ID_FILE_OPENMULTILOG, Mode::OfflineOnly},
    {ID_FILE_SAVELOGFILE, Mode::Always},
    {ID_OPTIONS, Mode::Always},
    {ID_APP_EXIT, Mode::Always},
    {ID_TOOLS_SDLOG, Mode::OfflineOnly},
    {ID_TOOLS_RAMDUMP, Mode::Always},
    {ID_TOOLS_EXCEPTIONINFO, Mode::Always},
    {ID_TOOLS_DUMPMEMORY, Mode::Always},
    {ID_TOOLS_LOGCONTROL, Mode::OnlineOnly},
    {ID_TOOLS_FILTERBYAT, Mode::OnlineOnly},
    {ID_HELP_ADDALIAS, Mode::OnlineOnly},
    {ID_HELP_WORKINGDIRECTORY, Mode::Always},
    {ID_APP_ABOUT, Mode::Always},
    {ID_DATABASE_STATE, Mode::Always},
    {ID_FILTER_SHOWFILTERWINDOW, Mode::Always},
    {ID_DEVICE_CONNECTION, Mode::Always},
    {ID_VIEW_CUSTOMIZE, Mode::Always},
    {ID_WINDOW_MANAGER, Mode::Always},
};

bool EnabledIn(Mode mode, bool online)
{
    switch (mode) {
    case Mode::Always:
        return true;
    case Mode::OfflineOnly:
        return !online;
    case Mode::OnlineOnly:
        return online;
    case Mode::Pending:
        return false;
    }
    // Reached only by a value outside the enumerators; such a command stays disabled.
    return false;
}

Mode ViewMode(const ModuleRow& module)
{
    return module.viewWhen == ModuleRow::ViewWhen::OnlineOnly ? Mode::OnlineOnly : Mode::Always;
}

constexpr size_t kMaxFontName = 31;

} // namespace

const std::vector<CMainCommands::Row>& CMainCommands::Table()
{
    return kTable;
}

std::set<int> CMainCommands::Enabled(bool online, std::span<const ModuleRow> modules)
{
    std::set<int> enabled;
    for (const Row& row : kTable) {
        if (EnabledIn(row.mode, online))
            enabled.insert(row.id);
    }
    // The graph commands have no mode, so they are enabled online and offline alike.
    for (int command : CPredefinedGraphs::MenuCommands())
        enabled.insert(command);
    for (const ModuleRow& module : modules) {
        // An id of 0 means that the module has no View command; Known skips it in the same way, so
        // 0 enters neither set.
        if (module.viewCommand && EnabledIn(ViewMode(module), online))
            enabled.insert(module.viewCommand);
    }
    return enabled;
}

std::set<int> CMainCommands::Known(std::span<const ModuleRow> modules)
{
    std::set<int> known;
    for (const Row& row : kTable)
        known.insert(row.id);
    for (int command : CPredefinedGraphs::MenuCommands())
        known.insert(command);
    for (const ModuleRow& module : modules) {
        if (module.viewCommand)
            known.insert(module.viewCommand);
    }
    return known;
}

CMainCommands::UiFont CMainCommands::MakeUiFont(CXMLAdapter& config, const std::string& name, int size)
{
    UiFont font{name, size};
    // The settings are read only when both values are unset. An empty name with size 12 stays as
    // given and does not pick up the configured name.
    if (name.empty() && size == 0) {
        font.size = config.GetInt("Common\\UIFontSize", 16);
        font.name = config.GetText("Common\\UIFontName", "Microsoft YaHei UI");
    }
    if (font.name.size() > kMaxFontName)
        font.name.resize(kMaxFontName);
    return font;
}

CMainCommands::DropResult CMainCommands::DroppedFile(const std::vector<std::string>& files, bool online)
{
    // Tested before the mode, so two files dropped online give TooMany, while one file dropped
    // online is Ignored.
    if (files.size() > 1)
        return {Drop::TooMany, {}};
    if (files.empty() || online)
        return {Drop::Ignored, {}};
    const std::string& path = files.front();
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is sought in the last path component only: "/logs.d/trace" gives Open with an empty
    // path, "/logs/a.bin" gives Open with the whole path.
    return {Drop::Open, name.find('.') == std::string::npos ? std::string() : path};
}
