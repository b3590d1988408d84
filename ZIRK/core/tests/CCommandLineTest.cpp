/*
 * Checks how program arguments become settings, by a table of argument lists with the values
 * expected for them, and how a list is joined into one line, which also labels the table's
 * failures.
 */
#include "CCommandLine.h"

#include <gtest/gtest.h>

TEST(CCommandLineTest, Switches)
{
    struct Case {
        std::vector<std::string> args;
        // Empty when neither -b nor -c is given; -b sets false and -c true, in upper or lower
        // case.
        std::optional<bool> online;
        bool skip;
        // A row that leaves out the last two fields expects no unknown switch and no request for
        // help.
        std::vector<std::string> unknown = {};
        bool help = false;
    };
    const Case cases[] = {
        {{"ZIRK"}, std::nullopt, false},
        {{"ZIRK", "-b"}, false, false},
        {{"ZIRK", "-B"}, false, false},
        {{"ZIRK", "-c"}, true, false},
        {{"ZIRK", "-C"}, true, false},
        {{"ZIRK", "-s"}, std::nullopt, true},
        {{"ZIRK", "-S"}, std::nullopt, true},
        {{"ZIRK", "-c", "-b"}, false, false},        // the last switch wins
        {{"ZIRK", "-b", "-s", "-c"}, true, true},
        {{"ZIRK", "-bogus"}, std::nullopt, false, {"-bogus"}}, // not read as "-b"
        {{"ZIRK", "-cs", "-c"}, true, false, {"-cs"}},
        {{"ZIRK", "-x", "-", ""}, std::nullopt, false, {"-x"}},
        {{"ZIRK", "b", "/c", "s"}, std::nullopt, false}, // no leading '-': left to others
        {{"ZIRK", "log.otr", "-s"}, std::nullopt, true},
        {{"ZIRK", "--help"}, std::nullopt, false, {}, true},
        {{"ZIRK", "-c", "-H"}, true, false, {}, true},
        {{"-c"}, std::nullopt, false},                  // the program's own name is no switch
    };
    for (const Case& c : cases) {
        const CCommandLine line = CCommandLine::Parse(c.args);
        const std::string shown = CCommandLine::Join(c.args);
        EXPECT_EQ(line.online, c.online) << shown;
        EXPECT_EQ(line.skipDialog, c.skip) << shown;
        EXPECT_EQ(line.unknown, c.unknown) << shown;
        EXPECT_EQ(line.help, c.help) << shown;
    }
}

// The argument with a blank comes back in quotes, the others bare.
TEST(CCommandLineTest, JoinQuotesArgumentsWithBlanks)
{
    EXPECT_EQ(CCommandLine::Join({"/opt/zirk/ZIRK", "-s", "my log.otr"}), "/opt/zirk/ZIRK -s \"my log.otr\"");
}
