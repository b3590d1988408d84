/*
 * Guards the fixed module table against accidental change. The first test compares its rows, field
 * by field and in order, with a literal copy and tries the lookup by name. The second holds each
 * row against the other rows and against the main window's commands, so that a new module cannot
 * take an id, name, file, menu command or message number already in use.
 */
#include "CMainCommands.h"

#include "core/CModuleTable.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The main window's own messages (WM_USER + 100 to 299: the module contract, the graph
// viewer's requests and its internal ones) lie below every module's range.
constexpr unsigned kMainWindowLast = 299;

TEST(ModuleTable, TheShippedRowsInTableOrder)
{
    const struct {
        int id;
        std::string_view name;
        std::string_view file;
        bool hasView;
        bool reuseView;
        int viewCommand;
        std::string_view viewText;
        bool onlineOnly;
    } expected[] = {
        {0, "TraceDeck", "libTraceDeck.so", true, true, 33029, "&Omnitrace", false},
        {1, "Logger", "libLogger.so", false, false, 0, "", false},
        {2, "CallflowDesk", "libCallflowDesk.so", true, true, 33030, "&Callflow", false},
        {3, "PlotDesk", "libPlotDesk.so", true, false, 0, "", false},
        {4, "Audio", "libAudioBench.so", true, false, 33051, "&Audio", false},
        {5, "Command", "libCommand.so", true, false, 33052, "&Command", true},
    };
    // Must stop the test on a mismatch: the loop below indexes the table up to the expected size
    // and would read past its end if a row were gone.
    ASSERT_EQ(CModuleTable::kRows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ModuleRow& row = CModuleTable::kRows[i];
        const auto& e = expected[i];
        EXPECT_EQ(row.id, e.id) << e.name;
        EXPECT_EQ(row.name, e.name);
        EXPECT_EQ(row.file, e.file) << e.name;
        EXPECT_EQ(row.hasView, e.hasView) << e.name;
        EXPECT_EQ(row.reuseView, e.reuseView) << e.name;
        EXPECT_EQ(row.viewCommand, e.viewCommand) << e.name;
        EXPECT_EQ(row.viewText, e.viewText) << e.name;
        EXPECT_EQ(row.viewWhen == ModuleRow::ViewWhen::OnlineOnly, e.onlineOnly) << e.name;
    }
    // Compares addresses: the lookup gives a pointer to the table's own row, not to a copy.
    EXPECT_EQ(CModuleTable::Find("tracedeck"), &CModuleTable::kRows[0]) << "names without case";
    EXPECT_EQ(CModuleTable::Find("Trace"), nullptr);
}

TEST(ModuleTable, MessageRangesAndCommandsAreEachModulesOwn)
{
    const std::set<int> mainCommands = CMainCommands::Known({});
    for (const ModuleRow& row : CModuleTable::kRows) {
        EXPECT_LE(row.firstMessage, row.lastMessage) << row.name;
        // Zero means the module has no messages. Otherwise 300 is the lowest start allowed, and
        // since the start is not above the end, the whole range then lies clear of the main
        // window.
        EXPECT_TRUE(row.firstMessage == 0 || row.firstMessage > kMainWindowLast) << row.name;
        EXPECT_FALSE(mainCommands.contains(row.viewCommand)) << row.name << " takes a command of the main window";
        for (const ModuleRow& other : CModuleTable::kRows) {
            if (&other == &row)
                continue;
            EXPECT_NE(std::string_view(other.name), std::string_view(row.name));
            EXPECT_NE(std::string_view(other.file), std::string_view(row.file));
            EXPECT_NE(other.id, row.id);
            // Zero stands for no menu command and may be shared, as Logger and PlotDesk do.
            EXPECT_TRUE(row.viewCommand == 0 || other.viewCommand != row.viewCommand) << row.name;
            // Two closed ranges meet when each begins no later than the other ends: 300 to 310 and
            // 310 to 320 overlap, since 300 <= 320 and 310 <= 310. Rows with 0 are left out, or
            // two modules without messages would seem to clash at 0.
            const bool overlap = row.firstMessage != 0 && other.firstMessage != 0 &&
                                 row.firstMessage <= other.lastMessage && other.firstMessage <= row.lastMessage;
            EXPECT_FALSE(overlap) << row.name << " and " << other.name;
        }
    }
}

} // namespace
