/*
 * Checks three decisions of the main window that need no window: which commands are enabled
 * offline and online, which font the interface uses, and what happens to files dropped on it. Each
 * is a static function of CMainCommands whose result depends on the arguments, plus the stored
 * configuration for the font. The first and last tests run tables of cases, so a new command or
 * kind of drop needs just a new row.
 */
#include "CMainCommands.h"
#include "CommandIds.h"

#include "core/CXMLAdapter.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

namespace {

TEST(MainCommands, EnabledByMode)
{
    // Each row gives a command and whether it must be in the offline and the online set. The last
    // row is in neither set, which shows that an id outside the menu is left out.
    const struct {
        int command;
        bool offline;
        bool online;
    } cases[] = {
        {ID_FILE_OPENLOGFILE, true, false},
        {ID_FILE_OPENMULTILOG, true, false},
        {ID_TOOLS_SDLOG, true, false},
        {ID_FILE_SAVELOGFILE, true, true},
        {ID_VIEW_COMMAND, false, true},
        {ID_HELP_ADDALIAS, false, true},
        {ID_TOOLS_LOGCONTROL, false, true},
        {ID_TOOLS_FILTERBYAT, false, true},
        {ID_OPTIONS, true, true},
        {ID_FILTER_SHOWFILTERWINDOW, true, true},
        {ID_TOOLS_RAMDUMP, true, true},
        {ID_TOOLS_EXCEPTIONINFO, true, true},
        {ID_TOOLS_DUMPMEMORY, true, true},
        {ID_VIEW_OMNITRACE, true, true},
        {ID_DATABASE_STATE, true, true},
        {ID_HELP_WORKINGDIRECTORY, true, true},
        {ID_GRAPH_TXPOWER, true, true},
        {ID_GRAPH_PHY_DL_FIRST + 17, true, true},
        {ID_INDICATOR_THROUGHPUT, false, false}, // a pane, not a menu command
    };
    const std::set<int> offline = CMainCommands::Enabled(false);
    const std::set<int> online = CMainCommands::Enabled(true);
    for (const auto& c : cases) {
        EXPECT_EQ(offline.contains(c.command), c.offline) << c.command;
        EXPECT_EQ(online.contains(c.command), c.online) << c.command;
    }
}

TEST(MainCommands, UiFontFromTheConfigurationOrAsGiven)
{
    // Nothing has written zirk.xml in this new folder, so the first two checks see the defaults.
    zirktest::TempDir dir;
    CXMLAdapter config(dir / "zirk.xml");
    EXPECT_EQ(CMainCommands::MakeUiFont(config).name, "Microsoft YaHei UI");
    EXPECT_EQ(CMainCommands::MakeUiFont(config).size, 16);

    config.SetText("Common\\UIFontName", "DejaVu Sans");
    config.SetInt("Common\\UIFontSize", 13);
    const auto stored = CMainCommands::MakeUiFont(config);
    EXPECT_EQ(stored.name, "DejaVu Sans");
    EXPECT_EQ(stored.size, 13);

    const auto given = CMainCommands::MakeUiFont(config, "", 20);
    EXPECT_EQ(given.name, "") << "only an empty name with size 0 reads the configuration";
    EXPECT_EQ(given.size, 20);
    // A name of forty characters is cut to its first 31, while the size passes through unchanged.
    EXPECT_EQ(CMainCommands::MakeUiFont(config, std::string(40, 'x'), 9).name, std::string(31, 'x'));
}

TEST(MainCommands, DroppedFiles)
{
    using Drop = CMainCommands::Drop;
    const struct {
        const char* name;
        std::vector<std::string> files;
        bool online;
        Drop what;
        std::string path;
    } cases[] = {
        {"one log", {"/logs/a.otr"}, false, Drop::Open, "/logs/a.otr"},
        {"two files", {"/logs/a.otr", "/logs/b.otr"}, false, Drop::TooMany, ""},
        {"no extension: an empty path", {"/logs.d/capture"}, false, Drop::Open, ""},
        {"online", {"/logs/a.otr"}, true, Drop::Ignored, ""},
        {"two files online still get the message", {"/a.otr", "/b.otr"}, true, Drop::TooMany, ""},
    };
    for (const auto& c : cases) {
        // The number of files is judged before the mode: two files online give TooMany, one file
        // online gives Ignored. For a name without an extension the answer is still Open, but with
        // an empty path; the dot in the folder name "/logs.d" does not count as one.
        const auto result = CMainCommands::DroppedFile(c.files, c.online);
        EXPECT_EQ(result.what, c.what) << c.name;
        EXPECT_EQ(result.path, c.path) << c.name;
    }
}

} // namespace
