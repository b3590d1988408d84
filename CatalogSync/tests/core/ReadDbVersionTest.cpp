// The version of a database text as the version check reads and shows it, against texts
// written for each rule and against zirk-tool's reading of the sample databases.
#include "core/CCheckVerController.h"
#include "core/ReadDbVersion.h"

#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kProgram = ZIRK_PROGRAM_DIR;

TEST(ReadDbVersion, TheLineAfterTheFirstVersionHeaderGivesTheVersion)
{
    // A version is a 32-bit pattern held in a signed int and shown as eight hex digits. 1234 shows
    // as 0x000004d2, while 2147483648 has only the top bit set and so comes back as INT32_MIN.
    // 4294967295 has all bits set, which is -1, the result that also stands for no version.
    const struct {
        const char* name;
        const char* text;
        int version;
        const char* shown;
    } cases[] = {
        {"number, comma, chip", "BuildInfo\nx\n<end>\nDbVersion\n1234,2\n<end>\n", 1234, "0x000004d2"},
        {"no comma", "DbVersion\n1234\n<end>\n", 1234, "0x000004d2"},
        {"letter case of both marks", "dbVERSION\n77,100\n<END>\n", 77, "0x0000004d"},
        {"CR LF line ends", "DbVersion\r\n1234,2\r\n<end>\r\n", 1234, "0x000004d2"},
        {"an empty section, then one with a version", "DbVersion\n<end>\nDbVersion\n9,0\n<end>\n", 9, "0x00000009"},
        {"only an empty section", "DbVersion\n<End>\nStructs\n<end>\n", -1, "0xffffffff"},
        {"a later section is not looked at", "DbVersion\n5,1\n<end>\nDbVersion\n6,1\n<end>\n", 5, "0x00000005"},
        {"the header is the last line", "Enums\n<end>\nDbVersion\n", -1, "0xffffffff"},
        {"a header inside a line is none", "x DbVersion\n12\n", -1, "0xffffffff"},
        {"no section", "Enums\n1,2\n<end>\n", -1, "0xffffffff"},
        {"all ones reads as none", "DbVersion\n4294967295,2\n<end>\n", -1, "0xffffffff"},
        {"the largest version", "DbVersion\n2147483648\n<end>\n", INT32_MIN, "0x80000000"},
        {"an empty file", "", -1, "0xffffffff"},
    };
    const zirktest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so the results hold only if WriteFile replaces the former text
        // instead of adding to it.
        const std::string path = dir / "reports.txt";
        zirktest::WriteFile(path, c.text);
        const int version = ReadDbVersion(path);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(CCheckVerController::VersionText(version), c.shown);
    }
}

TEST(ReadDbVersion, NoFileGivesNone)
{
    const zirktest::TempDir dir;
    // An empty path, a name that was never written and a folder must each end in -1, not in an
    // exception.
    for (const std::string& path : {std::string(), dir / "missing.txt", dir.Path()})
        EXPECT_EQ(ReadDbVersion(path), -1) << "'" << path << "'";
}

TEST(ReadDbVersion, TheSampleDatabasesReadAsZirkToolReadsThem)
{
    for (const char* name : {"DB/reports.txt", "DB/0/reports.txt", "DB/reports-c1.txt"}) {
        const std::string path = kProgram + "/" + name;
        ProcessRequest request;
        request.argv = {kProgram + "/zirk-tool", "db-version", path};
        const ProcessResult tool = CProcessRunner::Run(request);
        // A failed run has no output worth comparing, so the test stops here and shows the tool's
        // error.
        ASSERT_TRUE(tool.Succeeded()) << name << ": " << tool.error << tool.err;
        const int version = ReadDbVersion(path);
        // The next check casts to unsigned, which would turn -1 into 4294967295, so a missing
        // version is ruled out first. There, rfind from position 0 can match only at the very
        // start, and the " (" after the number keeps 12 from matching 123.
        EXPECT_NE(version, -1) << name;
        // "version: <decimal> (0x<HEX>)"
        EXPECT_EQ(tool.out.rfind("version: " + std::to_string(static_cast<unsigned>(version)) + " (", 0), 0u)
            << name << ": " << tool.out;
    }
}

} // namespace
