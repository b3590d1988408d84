/*
 * Checks how toolbar layouts are turned into stored text values and read back. A layout is a list
 * of toolbars, each with its commands; user toolbars also have a name and an id from a small fixed
 * range. Reading tells two problems apart: a command that no longer exists is dropped with a
 * warning, while malformed text refuses the whole record.
 */
#include "CToolbarLayout.h"
#include "CommandIds.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

namespace {

// The commands that still exist. 0 is not in the set, yet the lists below may contain it, so it is
// accepted without being looked up.
const std::set<int> kKnown = {ID_FILE_OPENLOGFILE, ID_FILE_SAVELOGFILE, ID_DATABASE_STATE, ID_FILTER_SHOWFILTERWINDOW,
                              ID_DEVICE_CONNECTION, ID_OPTIONS};

TEST(ToolbarLayout, CommandListsAreReadOrRefused)
{
    using List = std::optional<std::vector<int>>;
    // Empty text is a valid list without commands, whereas an empty item between commas or at the
    // end is an error. Blanks, other separators, hexadecimal and a number too large for an int are
    // refused as well.
    const struct {
        const char* text;
        List expected;
    } cases[] = {
        {"33010,33011,33020,0,33033", std::vector<int>{33010, 33011, 33020, 0, 33033}},
        {"", std::vector<int>{}},
        {"33023", std::vector<int>{33023}},
        {"33010,,33011", std::nullopt},
        {"33010,", std::nullopt},
        {"33010;33011", std::nullopt},
        {" 33010", std::nullopt},
        {"0x80E9", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CToolbarLayout::ReadCommands(c.text, kKnown, "Standard"), c.expected) << c.text;
}

TEST(ToolbarLayout, AnUnknownCommandIsDroppedWithAWarning)
{
    // The capture must exist before the call, or the warning would be missed.
    TraceLogCapture trace;
    EXPECT_EQ(CToolbarLayout::ReadCommands("33010,31058,0,33023", kKnown, "UserE828"),
              (std::vector<int>{33010, 0, 33023}));
    const std::string log = trace.Text();
    EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Toolbar UserE828: command 31058 no longer exists, dropped"), std::string::npos) << log;
}

TEST(ToolbarLayout, UserToolbarIdsAndTheirLimit)
{
    // The lowest free id is handed out, so the gap between 0xE828 and 0xE82A is filled first. The
    // range ends at 0xE831, which makes ten ids; when all are taken there is no value.
    EXPECT_EQ(CToolbarLayout::NextUserId({}), 0xE828);
    EXPECT_EQ(CToolbarLayout::NextUserId({0xE828, 0xE82A}), 0xE829) << "a deleted toolbar's id is taken again";
    std::set<int> all;
    for (int id = 0xE828; id <= 0xE831; ++id)
        all.insert(id);
    EXPECT_EQ(all.size(), 10u);
    EXPECT_EQ(CToolbarLayout::NextUserId(all), std::nullopt);

    // An empty string means the new toolbar is allowed, otherwise it is the reason for refusing. A
    // name of blanks counts as no name.
    EXPECT_EQ(CToolbarLayout::RefuseNewToolbar({}, "Mine"), "");
    EXPECT_NE(CToolbarLayout::RefuseNewToolbar({}, "  "), "");
    EXPECT_NE(CToolbarLayout::RefuseNewToolbar(all, "Eleventh").find("at most 10"), std::string::npos);
}

TEST(ToolbarLayout, RecordRoundTrip)
{
    // The data covers what could get lost on the way: toolbars without commands, a 0 between
    // commands, a comma inside a name, and the last id of the range.
    const std::vector<CToolbarLayout::Toolbar> toolbars = {
        {"Standard", 0, "Standard", {ID_FILE_SAVELOGFILE, 0, ID_OPTIONS}},
        {"Device", 0, "Device", {}},
        {"UserE828", 0xE828, "Mine, first", {ID_OPTIONS, ID_FILE_OPENLOGFILE}},
        {"UserE831", 0xE831, "Last", {}},
    };
    const auto values = CToolbarLayout::Write(toolbars);
    EXPECT_EQ(values.at("Standard"), "33011,0,33023");
    EXPECT_EQ(values.at("UserE828/Name"), "Mine, first");
    EXPECT_EQ(values.at("UserE828/Commands"), "33023,33010");
    EXPECT_EQ(CToolbarLayout::Read(values, kKnown), toolbars);
    // Nothing stored is not an error: the result is an empty list, not a missing one.
    EXPECT_EQ(CToolbarLayout::Read({}, kKnown), std::vector<CToolbarLayout::Toolbar>{}) << "nothing stored";
}

TEST(ToolbarLayout, ACorruptRecordIsRefusedWhole)
{
    // "Other" belongs to none of the toolbars and must be ignored. The assertion below proves that
    // the record is good as it stands, so each later refusal comes from the one change made.
    const std::map<std::string, std::string> good = {
        {"Standard", "33010"}, {"UserE828/Name", "Mine"}, {"UserE828/Commands", "33023"}, {"Other", "kept apart"}};
    ASSERT_TRUE(CToolbarLayout::Read(good, kKnown));
    // Each row changes or removes one key. A user toolbar needs both its name and its commands.
    // The ids 0xE827 and 0xE832 lie just outside the range, and keys with a lower-case letter, an
    // unknown field, no field or a longer id are refused rather than skipped.
    const struct {
        const char* key;
        const char* value; // null: the key is removed
    } faults[] = {
        {"Standard", "33010,x"},        {"UserE828/Commands", "33023,"}, {"UserE828/Name", ""},
        {"UserE828/Name", nullptr},     {"UserE828/Commands", nullptr},  {"UserE832/Name", "Twelfth"},
        {"UserE827/Commands", "33010"}, {"Usere828/Name", "Lower case"}, {"UserE828/Colour", "red"},
        {"UserE828", "no field"},       {"User00E828/Name", "Long id"},
    };
    for (const auto& f : faults) {
        auto values = good;
        if (f.value)
            values[f.key] = f.value;
        else
            values.erase(f.key);
        EXPECT_EQ(CToolbarLayout::Read(values, kKnown), std::nullopt) << f.key;
    }
}

} // namespace
