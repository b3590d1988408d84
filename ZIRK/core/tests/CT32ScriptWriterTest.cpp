// TRACE32 script generation against golden files: one template holding every keyword, dumps
// from make_heap_dump.py, the cell files compared with python's split by cmp.
#include "DumpTestSupport.h"
#include "dump/CT32ScriptWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The trailing slash matters, because file names are appended to this string directly.
const std::string kT32Sources = std::string(ZIRK_CORE_TEST_DIR) + "/dump/t32/";

// Works from left to right on its own copy of the text. The search resumes behind the inserted
// text, so a replacement that holds the placeholder itself is not expanded again. `from` must not
// be empty: an empty string is found at each position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Gives each test a fresh temporary folder with a program folder holding the three templates, a
// data folder for what is generated, and a small ELF file. Tests change these files first, then
// build a writer, call Generate and compare what it left in the data folder.
class T32ScriptWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_root / "program dir";
        // The folder name carries spaces, both kinds of quotes, a semicolon and a command
        // substitution that a shell would run. Each path generated below the data folder therefore
        // has to come through these characters unchanged for the comparisons to pass.
        m_data = m_root / "data $(touch pwned); \"q\" 'x'";
        fs::create_directories(m_program);
        fs::create_directories(m_data);
        for (const char* name : {"hw_dev_tpl.cmm", "RunT32.batm", "RamDump2RamLog.t32"})
            fs::copy_file(kT32Sources + name, m_program + "/" + name);
        m_elf = m_root / "fw.elf";
        // The literal is split after \x7f because a hex escape takes every hex digit that follows,
        // so the E of ELF would become part of the number.
        zirktest::WriteFile(m_elf, "\x7f" "ELF\nplain firmware\n");
    }

    // Each call builds a new writer, so messages and paths from an earlier run cannot leak into
    // the next check.
    CT32ScriptWriter Writer() const { return CT32ScriptWriter({m_program, m_data, {m_data, m_program}}); }

    // Turns a golden file with placeholders into the text expected for this test's random folders.
    // Call it after Generate, because the ELF path is asked from the writer and names the file the
    // script loads, which is not the path given in the request.
    std::string Golden(const std::string& name, const CT32ScriptWriter& writer, const std::string& dump) const
    {
        std::string text = zirktest::ReadFile(kT32Sources + name);
        // The replacements run one after another, so a path put in here is searched again for the
        // later placeholders. None of the test paths may contain one of these markers.
        text = ReplaceAll(text, "@PROGRAM@", m_program);
        text = ReplaceAll(text, "@DATA@", m_data);
        text = ReplaceAll(text, "@DUMP@", dump);
        return ReplaceAll(text, "@ELF@", writer.ElfPath());
    }

    // A complete request that Generate accepts once the dump exists. Family and core keep their
    // defaults, and a test for another chip family sets them on the returned copy.
    CT32ScriptWriter::Request Request(const std::string& dump) const
    {
        CT32ScriptWriter::Request request;
        request.dumpPath = dump;
        request.elfPath = m_elf;
        request.t32Path = "/opt/t32/bin/pc_linux64/t32marm";
        return request;
    }

    void ChipTypes(const std::string& json) const { zirktest::WriteFile(m_data + "/config/chipvartype.json", json); }

    zirktest::TempDir m_root;
    std::string m_program, m_data, m_elf;
};

// Follows one successful run through its outputs: the ELF copy, the script, the TRACE32
// configuration and the batch file. The dump is 64 equal bytes without any container structure, so
// it is loaded as one plain file.
TEST_F(T32ScriptWriterTest, Cat1PlainDumpWithATypeAddress)
{
    const std::string dump = m_root / "RamDumpData.bin";
    zirktest::WriteFile(dump, std::string(64, '\x11'));
    // Both chip names occur in the ELF, and the chip file lists them in the opposite order. MV220
    // comes first in the ELF, so its entry is taken. That name is listed twice, and the first
    // entry, 0x20030000, wins over the later 0x99.
    zirktest::WriteFile(m_elf, "\x7f" "ELF\nbuild MV220_CAT1_FIRMWARE v1\nMV210_NB_FIRMWARE\n");
    // Split over lines, as the file may be: its lines are joined before parsing.
    ChipTypes("{\"chip\": [\n{\"name\": \"MV210_NB_FIRMWARE\", \"typeaddr\": \"0x0803F000\"},\n"
              "{\"name\": \"MV220_CAT1_FIRMWARE\", \"typeaddr\": \"0x20030000\"},\n"
              "{\"name\": \"MV220_CAT1_FIRMWARE\", \"typeaddr\": \"0x99\"}]}\n");
    CT32ScriptWriter writer = Writer();
    ASSERT_TRUE(writer.Generate(Request(dump))) << ::testing::PrintToString(writer.Messages());
    // The first line naming a chip decides, whatever the names' order.
    EXPECT_EQ(writer.TypeAddress(), "0x20030000");
    EXPECT_EQ(writer.ElfPath(), m_data + "/RamDump/fw.elf"); // the copy is loaded
    EXPECT_EQ(zirktest::ReadFile(writer.ElfPath()), zirktest::ReadFile(m_elf));
    EXPECT_EQ(zirktest::ReadFile(writer.ScriptPath()), Golden("cat1-plain.cmm", writer, dump));
    EXPECT_EQ(writer.ScriptPath(), m_data + "/hw_dev.cmm");

    const std::string config = m_data + "/NewRamDump2RamLog.t32";
    // @T32DIR@ stands for the program path up to its bin folder, so
    // /opt/t32/bin/pc_linux64/t32marm must give /opt/t32 here.
    EXPECT_EQ(zirktest::ReadFile(config),
              ReplaceAll(ReplaceAll(zirktest::ReadFile(kT32Sources + "config-with-bin.t32"), "@DATA@", m_data),
                         "@T32DIR@", "/opt/t32"));
    EXPECT_EQ(zirktest::ReadFile(writer.BatchPath()),
              "@echo off\n\"/opt/t32/bin/pc_linux64/t32marm\" -c " + config + " -s " + writer.ScriptPath() + "\n");
}

// Here the dump is a container of two cells, and no chip type file is written at all. Generate
// must still succeed, so a missing chipvartype.json is not an error, unlike one that cannot be
// parsed.
TEST_F(T32ScriptWriterTest, Cat1LiteOsImageOnAContainerWithoutChipTypes)
{
    const std::string dump = m_root / "container.bin", split = m_root / "python-split";
    fs::create_directories(split);
    // Each fill entry repeats a cell's start and length and adds a byte value, so the two cells
    // differ in content as well as in size. A mix-up of cells or a wrong length then shows in the
    // comparison.
    dumptest::MakeHeapDump(dump, R"({"form": "container", "trailer": false, "split": ")" + split + R"(",
        "cells": [{"start": 4096, "length": 300}, {"start": 536870912, "length": 17}],
        "fill": [[4096, 300, 165], [536870912, 17, 90]]})");
    // The s suffix builds the string from the literal's full length. Without it the text would end
    // at the first \0 and the task names would never reach the file.
    zirktest::WriteFile(m_elf, "\x7f" "ELF\0PhyHighTask\0Swt_Task\0"s);
    CT32ScriptWriter writer = Writer();
    ASSERT_TRUE(writer.Generate(Request(dump))) << ::testing::PrintToString(writer.Messages());
    EXPECT_EQ(zirktest::ReadFile(writer.ScriptPath()), Golden("cat1-liteos.cmm", writer, dump));
    for (const char* cell : {"cell_0.bin", "cell_1.bin"})
        dumptest::Output({"cmp", split + "/" + cell, m_data + "/temp/rambin/" + cell});
}

// Cells of format 2 carry a region number and a load address besides their start. The third cell,
// for example, starts at 131072 but loads at 786432, so a script built from the start addresses
// would not match the golden file.
TEST_F(T32ScriptWriterTest, Mv400CoreBpLoadsItsRegionTheSharedOnesAndTheLastCellTwiceMore)
{
    const std::string dump = m_root / "cores.bin", split = m_root / "python-split";
    fs::create_directories(split);
    dumptest::MakeHeapDump(dump, R"({"form": "container", "format": 2, "trailer": false, "split": ")" + split + R"(",
        "cells": [{"start": 0, "length": 64, "region": 1, "load": 262144},
                  {"start": 65536, "length": 96, "region": 2, "load": 524288},
                  {"start": 131072, "length": 32, "region": 3, "load": 786432},
                  {"start": 196608, "length": 48, "region": 34, "load": 1610612736},
                  {"start": 262144, "length": 80, "region": 17, "load": 805306368}],
        "fill": [[0, 64, 1], [65536, 96, 2], [131072, 32, 3], [196608, 48, 4], [262144, 80, 5]]})");
    CT32ScriptWriter::Request request = Request(dump);
    request.family = CT32ScriptWriter::Family::mv400;
    request.core = 1;
    CT32ScriptWriter writer = Writer();
    ASSERT_TRUE(writer.Generate(request)) << ::testing::PrintToString(writer.Messages());
    EXPECT_EQ(zirktest::ReadFile(writer.ScriptPath()), Golden("mv400-bp.cmm", writer, dump));
    // All five cells are compared, not just those the script for core 1 loads, because splitting
    // the container does not depend on the selected core.
    for (int i = 0; i < 5; ++i) {
        const std::string cell = "cell_" + std::to_string(i) + ".bin";
        dumptest::Output({"cmp", split + "/" + cell, m_data + "/temp/rambin/" + cell});
    }
}

// Calls GetDataLoadString directly, without Generate, to tell its two failures apart: a file that
// cannot be opened gives loadFileError, a container with an unusable cell gives loadCellError.
TEST_F(T32ScriptWriterTest, ABadCellMagicKeepsTheTemplatesLoadLine)
{
    // A cell longer than the file is refused the same way, before anything is read.
    const std::string dump = m_root / "bad.bin", cut = m_root / "cut.bin";
    // In the first dump the cell with the bad magic follows a good one, so one good cell is not
    // enough for success. The second dump declares 4000000000 bytes where 16 exist, a length that
    // fits into 32 unsigned bits but not into 32 signed ones.
    dumptest::MakeHeapDumps({{dump, R"({"form": "container", "trailer": false,
        "cells": [{"start": 0, "length": 16}, {"start": 64, "length": 16, "magic": 1}]})"},
                             {cut, R"({"form": "container", "trailer": false,
        "cells": [{"start": 0, "length": 16, "declared": 4000000000}]})"}});
    CT32ScriptWriter writer = Writer();
    std::string line = "data.load.binary RamDump.bin 0x0";
    EXPECT_EQ(writer.GetDataLoadString(dump, 0, line), CT32ScriptWriter::loadCellError);
    EXPECT_EQ(writer.GetDataLoadString(cut, 0, line), CT32ScriptWriter::loadCellError);
    EXPECT_EQ(writer.GetDataLoadString(m_root / "none.bin", 0, line), CT32ScriptWriter::loadFileError);
    // The line is passed in and changed in place on success. After three failures it still holds
    // the original text, so a caller can go on with the template's own load line.
    EXPECT_EQ(line, "data.load.binary RamDump.bin 0x0");
}

// Separates two kinds of trouble in the chip file. Text that is not valid JSON stops the
// generation with a message, while an unusable or missing address lets it go on with 0x0 in the
// script.
TEST_F(T32ScriptWriterTest, ChipTypeFileProblems)
{
    const std::string dump = m_root / "plain.bin";
    zirktest::WriteFile(dump, std::string(8, '\0'));
    zirktest::WriteFile(m_elf, "\x7f" "ELF\nMV220_CAT1_FIRMWARE\n");
    // The first entry lacks a comma, and the message quotes the text from where parsing stopped.
    // The address cases mark the limits: 16 hex digits are accepted unchanged, 17 become 0x0, and
    // an address followed by ";quit" is dropped whole instead of being cut to 0x1234.
    const struct {
        std::string json;
        bool generated;
        std::string message;  // the box, or the first line of the script's value
        std::string excepLine;
    } cases[] = {
        {"{\"chip\": [{\"name\": \"X\" \"typeaddr\": \"0x1\"}]}", false,
         "Error parser json before: \"typeaddr\": \"0x1\"}]}", ""},
        {"{\"chip\": [{\"name\": \"MV220_CAT1_FIRMWARE\", \"typeaddr\": \"0x1234;quit\"}]}", true, "",
         "&VAL_EXCEP_INFO=0x0"},
        {"{\"chip\": [{\"name\": \"MV220_CAT1_FIRMWARE\", \"typeaddr\": \"0x12345678123456789\"}]}", true, "",
         "&VAL_EXCEP_INFO=0x0"},
        {"{\"chip\": [{\"name\": \"MV220_CAT1_FIRMWARE\", \"typeaddr\": \"0xABCDEF0123456789\"}]}", true, "",
         "&VAL_EXCEP_INFO=0xABCDEF0123456789"},
        {"{\"chip\": []}", true, "", "&VAL_EXCEP_INFO=0x0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ChipTypes(c.json);
        CT32ScriptWriter writer = Writer();
        EXPECT_EQ(writer.Generate(Request(dump)), c.generated);
        if (!c.generated) {
            ASSERT_EQ(writer.Messages().size(), 1u);
            EXPECT_TRUE(writer.Messages()[0].starts_with(c.message + "\n(" + m_data + "/config/chipvartype.json"))
                << writer.Messages()[0];
            continue;
        }
        const std::string script = zirktest::ReadFile(writer.ScriptPath());
        // The line breaks on both sides force a match of the whole line. Otherwise 0x0 would also
        // be found at the start of a longer value.
        EXPECT_NE(script.find("\n" + c.excepLine + "\n"), std::string::npos) << script;
        EXPECT_EQ(script.find("quit"), std::string::npos);
    }
}

// Covers the requests that are refused before anything is generated, then a template missing from
// the program folder.
TEST_F(T32ScriptWriterTest, MissingInputsTemplatesAndControlCharacters)
{
    // This dump does not exist yet. The cases with an empty ELF or TRACE32 path still report just
    // their own field, so the fields are checked before the dump is opened.
    CT32ScriptWriter::Request request = Request(m_root / "d.bin");
    const struct {
        // A pointer to member lets each row name the one field it breaks. The loop sets it on a
        // copy, so the other fields stay valid and exactly one message is expected.
        std::string CT32ScriptWriter::Request::*field;
        std::string value;
        std::string message;
    } cases[] = {
        {&CT32ScriptWriter::Request::dumpPath, "", "Please select Ram Dump file!"},
        {&CT32ScriptWriter::Request::elfPath, "", "Please select Axf/elf file!"},
        {&CT32ScriptWriter::Request::t32Path, "", "Please select TRACE32 program file!"},
        {&CT32ScriptWriter::Request::dumpPath, "/tmp/a\nTASK.Kill\n.bin", "The RAM dump path holds a control character (0x0a)"},
        {&CT32ScriptWriter::Request::elfPath, "/tmp/fw\r.elf", "The ELF path holds a control character (0x0d)"},
    };
    for (const auto& c : cases) {
        CT32ScriptWriter::Request broken = request;
        broken.*c.field = c.value;
        CT32ScriptWriter writer = Writer();
        EXPECT_FALSE(writer.Generate(broken));
        ASSERT_EQ(writer.Messages().size(), 1u);
        EXPECT_TRUE(writer.Messages()[0].starts_with(c.message)) << writer.Messages()[0];
    }
    // None of the refused requests may have left a script behind.
    EXPECT_FALSE(fs::exists(m_data + "/hw_dev.cmm"));

    // From here the dump exists and the request is valid, so the removed configuration template is
    // the sole reason for failure. It gives two messages, the cause first and then the step that
    // failed.
    zirktest::WriteFile(m_root / "d.bin", "x");
    fs::remove(m_program + "/RamDump2RamLog.t32");
    CT32ScriptWriter writer = Writer();
    EXPECT_FALSE(writer.Generate(request));
    EXPECT_EQ(writer.Messages(), (std::vector<std::string>{"File " + m_program + "/RamDump2RamLog.t32 is not exist!",
                                                            "Generate Bat file failed"}));
}

// The component must be exactly "bin" and have something before it: "binary" does not count, and
// neither does a path starting with bin. Both kinds of slashes separate components, and with two
// bin folders the first one decides. No match gives an empty string.
TEST(T32Folder, IsThePathUpToItsFirstComponentNamedBin)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/opt/t32/bin/pc_linux64/t32marm", "/opt/t32"},
        {"C:\\T32\\bin\\windows64\\t32marm.exe", "C:\\T32"},
        {"/opt/t32/bin/x/bin/t32marm", "/opt/t32"},
        {"/opt/t32/binary/t32marm", ""},
        {"/usr/local/t32marm", ""},
        {"bin/t32marm", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CT32ScriptWriter::T32Folder(c.path), c.folder) << c.path;
}

// GenT32File still succeeds when the program path has no bin folder. The system folder is then
// empty, which leaves SYS= without a value and HELP=/pdf, while TMP still points into the data
// folder.
TEST_F(T32ScriptWriterTest, WithoutBinTheConfigurationHasAnEmptySystemFolder)
{
    CT32ScriptWriter writer = Writer();
    std::string config;
    ASSERT_TRUE(writer.GenT32File("/usr/local/t32marm", config));
    EXPECT_EQ(zirktest::ReadFile(config), "OS=\nTMP=" + m_data + "/temp\nSYS=\nHELP=/pdf\nPBI=SIM\n");
}

} // namespace
