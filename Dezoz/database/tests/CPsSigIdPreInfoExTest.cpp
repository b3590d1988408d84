/*
 * Checks a table that maps hexadecimal ids to names taken from comma-separated lines. The parser
 * is tried first on single lines, then through whole tables built on files in a temporary folder,
 * which show when the file is read, which of two equal ids counts and what an unreadable path
 * gives. The last test checks how the default path is chosen and reads the sample in the program
 * folder.
 */
#include "DbTestSupport.h"

#include "core/FileUtils.h"
#include "database/CPsSigIdPreInfoEx.h"
#include "platform/CAppPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(CPsSigIdPreInfoExTest, Lines)
{
    // The id is read as hex up to the first character that does not fit, so "12zz" gives 0x12 and
    // "0x" gives 0. A line without a comma is all id and no name: "1f" gives 0x1F, while "SIG_D"
    // gives 0 because S is no hex digit. Nine digits overflow 32 bits and end at 0xFFFFFFFF.
    const struct {
        const char* line;
        bool read;
        const char* name;
        uint32_t id;
    } cases[] = {
        {"SIG_A,1A2B", true, "SIG_A", 0x1A2B},
        {"SIG_B,0x1a2b", true, "SIG_B", 0x1A2B},
        {"SIG_B,0X1A2B", true, "SIG_B", 0x1A2B},
        {"SIG_C,12zz", true, "SIG_C", 0x12},
        {"SIG_D", true, "", 0},
        {"1f", true, "", 0x1F},
        {"SIG_E,", true, "SIG_E", 0},
        {"SIG_F,0x", true, "SIG_F", 0},
        {"SIG_G, 20", true, "SIG_G", 0x20},
        {"SIG_H,30,comment", true, "SIG_H", 0x30},
        {"SIG_I,123456789", true, "SIG_I", 0xFFFFFFFF},
        {"SIG_J,40\r", true, "SIG_J", 0x40},
        {"", false, "", 0},
        {"\r", false, "", 0},
    };
    for (const auto& c : cases) {
        // No case expects these start values, so a line that is read but leaves an output unset
        // fails.
        std::string name = "untouched";
        uint32_t id = 7;
        ASSERT_EQ(CPsSigIdPreInfoEx::ParseLine(c.line, name, id), c.read) << c.line;
        if (c.read) {
            EXPECT_EQ(name, c.name) << c.line;
            EXPECT_EQ(id, c.id) << c.line;
        }
    }
}

TEST(CPsSigIdPreInfoExTest, FileReadOnceFirstLineWins)
{
    zirktest::TempDir dir;
    const std::string path = dir / "settings/psSignalIdEx.csv";
    // Mixes CRLF, a blank line, a bare LF and a last line without an end. Id 0x1A2B occurs twice,
    // and SIG_D is stored as id 0 with an empty name, which is why looking up 0 succeeds below.
    zirktest::WriteFile(path, "SIG_A,1A2B\r\n\r\nSIG_B,0x1a2b\nSIG_D\nSIG_LAST,FFFF");
    TraceLogCapture log;
    CPsSigIdPreInfoEx table(path);
    std::string name;
    EXPECT_TRUE(table.GetName(0x1A2B, name));
    EXPECT_EQ(name, "SIG_A");
    EXPECT_TRUE(table.GetName(0, name));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(table.GetName(0xFFFF, name));
    EXPECT_EQ(name, "SIG_LAST");
    // A failed lookup must leave the caller's string as it was.
    name = "kept";
    EXPECT_FALSE(table.GetName(0x1234, name));
    EXPECT_EQ(name, "kept");

    // Read once: a changed file counts only for a new table.
    zirktest::WriteFile(path, "SIG_NEW,1234\n");
    EXPECT_FALSE(table.GetName(0x1234, name));
    EXPECT_TRUE(CPsSigIdPreInfoEx(path).GetName(0x1234, name));
    EXPECT_EQ(log.Text().find("WARNING"), std::string::npos);
}

TEST(CPsSigIdPreInfoExTest, MissingFileIsAnEmptyTableWithoutAWord)
{
    zirktest::TempDir dir;
    // Gives the path an existing entry that cannot be read as a file, unlike none.csv, which does
    // not exist at all.
    std::filesystem::create_directories(dir / "settings/psSignalIdEx.csv"); // a folder in its place
    TraceLogCapture log;
    for (const std::string& path : {dir / "none.csv", dir / "settings/psSignalIdEx.csv"}) {
        CPsSigIdPreInfoEx table(path);
        std::string name;
        EXPECT_FALSE(table.GetName(0, name));
        EXPECT_FALSE(table.readFile());
    }
    const std::string text = log.Text();
    EXPECT_EQ(text.find("psSignalIdEx"), std::string::npos) << text;
}

// The data folder's copy comes before the one the program ships.
TEST(CPsSigIdPreInfoExTest, UserCopyFirstThenShippedCopy)
{
    zirktest::TempDir dir;
    // The variable holds for the whole process, so it is removed again below before other tests
    // run.
    setenv("ZIRK_DATA_DIR", dir.Path().c_str(), 1);
    const std::string shipped = CAppPaths::ProgramDir() + "/settings/psSignalIdEx.csv";
    // With no user copy yet, the shipped file is expected if it exists; otherwise the data
    // folder's path comes back although nothing is there.
    EXPECT_EQ(CPsSigIdPreInfoEx::DefaultPath(), FileUtils::FileExist(shipped) ? shipped : dir / "settings/psSignalIdEx.csv");
    zirktest::WriteFile(dir / "settings/psSignalIdEx.csv", "MINE,1\n");
    EXPECT_EQ(CPsSigIdPreInfoEx::DefaultPath(), dir / "settings/psSignalIdEx.csv");
    unsetenv("ZIRK_DATA_DIR");

    // The sample the build puts into the program folder reads.
    CPsSigIdPreInfoEx sample(std::string(ZIRK_PROGRAM_DIR "/settings/psSignalIdEx.csv"));
    std::string name;
    EXPECT_TRUE(sample.GetName(0x1602, name));
    EXPECT_EQ(name, "SIG_PDCP_DATA_IND");
}

} // namespace
