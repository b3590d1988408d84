#include "CCommandLine.h"

#include <gtest/gtest.h>

TEST(CCommandLineTest, Switches)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<bool> online;
        bool skip;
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
        {{"ZIRK", "-bogus"}, false, false},          // only the second character counts
        {{"ZIRK", "-cs"}, true, false},
        {{"ZIRK", "-x", "-", ""}, std::nullopt, false},
        {{"ZIRK", "b", "/c", "s"}, std::nullopt, false}, // no leading '-'
        {{"ZIRK", "log.otr", "-s"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const CCommandLine line = CCommandLine::Parse(c.args);
        const std::string shown = CCommandLine::Join(c.args);
        EXPECT_EQ(line.online, c.online) << shown;
        EXPECT_EQ(line.skipDialog, c.skip) << shown;
    }
}

TEST(CCommandLineTest, JoinQuotesArgumentsWithBlanks)
{
    EXPECT_EQ(CCommandLine::Join({"/opt/zirk/ZIRK", "-s", "my log.otr"}), "/opt/zirk/ZIRK -s \"my log.otr\"");
}
