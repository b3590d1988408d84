// The text dump: one text in memory, written by SaveAsText and printed by zirk-tool.
#include "TlvTestSupport.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "platform/CProcessRunner.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace tlvtest;

namespace {

const std::string kProgramDir = ZIRK_PROGRAM_DIR;
// Built from kProgramDir, which has to stay above it: globals of one source file are initialised
// in their order of definition.
const std::string kDefaultImage = kProgramDir + "/config/AudioDefault.nvm";

// Expects text with bare line feeds. A line that already ends in CR LF would get a second carriage
// return.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Reads the audio enumeration as the program would: key first, then the database, then the
// enumeration by name. GoogleTest's ASSERT macros need a function returning void, so EXPECT is
// used; after a failure the function goes on and returns whatever members it has.
std::map<std::string, uint32_t> SampleMembers()
{
    CDatabaseKey key;
    std::string error;
    EXPECT_TRUE(CDatabaseKey::LoadFile(kProgramDir + "/config/dbkey", key, error)) << error;
    CDataReader reader;
    reader.SetKey(key);
    EXPECT_TRUE(reader.LoadDataBase(kProgramDir + "/DB/reports.txt"));
    CDatabaseTables::EnumMembers members;
    EXPECT_TRUE(reader.GetEnumByName("AtcAudioTypeMap_e", members));
    return members;
}

// Starts the built tool as a process of its own, with the given arguments after the fixed
// "audio-nvm". Callers get its exit code and both output streams.
ProcessResult RunTool(std::vector<std::string> args)
{
    ProcessRequest request;
    request.argv = {kProgramDir + "/zirk-tool", "audio-nvm"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return CProcessRunner::Run(request);
}

TEST(TlvTextDump, GoldenTextWithUnknownTypeEmptyCellAndFullName)
{
    KeptBoxes boxes;
    tlv::CTlvFile file(boxes);
    file.SetTypeMap({{"AUDIO_CFG_TLV_SPEECH_TX_AEC_main", 0x300},
                     {"AUDIO_CFG_TLV_CODEC_pcm", 0x500},
                     {"AUDIO_CFG_TLV_LOG_CTRL_main", 0x700},
                     {"AUDIO_CFG_TLV_AMR_nb", 0x800}});
    // Each cell covers one way of being printed: 0xABCDEF has no entry in the type map, 0x000800
    // has a name but no bytes, and the first two carry a mode and device in their top byte. The
    // image name has 32 characters, the full-length case.
    ASSERT_TRUE(Load(file, ImageOf({{0x050300, {0x01, 0x02}},
                                  {0x0B0500, {0x0A}},
                                  {0x000700, {0xFF, 0x00, 0x00, 0x01}},
                                  {0xABCDEF, {0x12}},
                                  {0x000800, {}}},
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")));
    // The golden file is kept with plain line feeds while the dump ends its lines with CR LF,
    // hence the conversion before comparing.
    const std::string golden = WithCrLf(zirktest::ReadFile(ZIRK_SOURCE_DIR "/AudioBench/tests/data/dump_golden.txt"));
    EXPECT_EQ(file.FormatText(), golden);

    zirktest::TempDir dir;
    ASSERT_TRUE(file.SaveAsText(dir / "dump.txt"));
    EXPECT_EQ(zirktest::ReadFile(dir / "dump.txt"), golden);

    // Starts after the successful save, so the text found below can come from the failed one
    // alone.
    TraceLogCapture trace;
    EXPECT_FALSE(file.SaveAsText(dir / "no/folder/dump.txt"));
    EXPECT_NE(trace.Text().find("Open file " + (dir / "no/folder/dump.txt") + " failed, error: 2"), std::string::npos);
    EXPECT_TRUE(boxes.Take().empty()) << "a failed text dump shows no box";
}

TEST(TlvTextDump, ToolPrintsTheLibrarysTextOfTheShippedImage)
{
    KeptBoxes boxes;
    // Two objects read the same image, one without a type map and one with the sample database's
    // names. They give the expected output for the tool without and with --db. Both open
    // read-only, as the image is the shipped one.
    tlv::CTlvFile plain(boxes);
    ASSERT_TRUE(plain.OpenFile(kDefaultImage, tlv::CTlvFile::Access::readOnly));
    tlv::CTlvFile named(boxes);
    named.SetTypeMap(SampleMembers());
    ASSERT_TRUE(named.OpenFile(kDefaultImage, tlv::CTlvFile::Access::readOnly));
    const std::string namedText = named.FormatText();
    // A cell whose type has no description would be printed with empty brackets, so finding none
    // means that each cell got a name.
    EXPECT_EQ(namedText.find("()"), std::string::npos) << "the sample database names every default cell";
    EXPECT_NE(namedText.find("(AEC/bypass/TX/NB/Handset)"), std::string::npos) << namedText;

    const ProcessResult bare = RunTool({"dump", kDefaultImage});
    ASSERT_TRUE(bare.Succeeded()) << bare.error << bare.err;
    EXPECT_EQ(bare.out, plain.FormatText());
    const ProcessResult withDb = RunTool({"dump", "--db", kProgramDir + "/DB/reports.txt", "--key-file",
                                          kProgramDir + "/config/dbkey", kDefaultImage});
    ASSERT_TRUE(withDb.Succeeded()) << withDb.error << withDb.err;
    EXPECT_EQ(withDb.out, namedText);
}

TEST(TlvTextDump, ToolRefusesBadImagesAndSpecsAndWrongUse)
{
    zirktest::TempDir dir;
    // The full image has 56 + 6 = 62 bytes; one is dropped, so the length no longer fits the
    // header.
    Bytes cut = ImageOf({{1, {1, 2}}});
    cut.pop_back();
    zirktest::WriteFile(dir / "cut.nvm", AsText(cut));
    // Two hex digits make one byte, so 512 digits are 256 bytes, one more than a cell can hold.
    zirktest::WriteFile(dir / "long.json", "{\"cells\": [{\"type\": \"0x000300\", \"value\": \"" +
                                               std::string(2 * 256, 'A') + "\"}]}");
    // 0x1000000 is the first number that does not fit the 24 bits of a cell type.
    zirktest::WriteFile(dir / "type.json", "{\"cells\": [{\"type\": \"0x1000000\", \"value\": \"00\"}]}");
    zirktest::WriteFile(dir / "broken.json", "{\"cells\": [");
    zirktest::WriteFile(dir / "good.json", "{\"cells\": []}");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string text; // in standard error
    };
    // Exit code 1 stands for files or contents that cannot be used, 2 for a wrong command line. A
    // database without its key file counts as the latter.
    const Case cases[] = {
        {{"dump", dir / "cut.nvm"}, 1, "Error file format, file: " + (dir / "cut.nvm") + ",  header len: 16"},
        {{"dump", dir / "none.nvm"}, 1, "Open tlv file " + (dir / "none.nvm") + " failed, error:2"},
        {{"dump", "--db", kProgramDir + "/DB/reports.txt", kDefaultImage}, 2, "--key-file <path> is required"},
        {{"dump"}, 2, "usage:"},
        {{"dump", kDefaultImage, kDefaultImage}, 2, "usage:"},
        {{"make", dir / "long.json", dir / "x.nvm"}, 1, "cells[0]: a value holds at most 255 bytes, not 256"},
        {{"make", dir / "type.json", dir / "x.nvm"}, 1, "cells[0]: \"type\" must be a number below 0x1000000"},
        {{"make", dir / "broken.json", dir / "x.nvm"}, 1, (dir / "broken.json") + ": not a JSON object"},
        {{"make", dir / "good.json", dir / "no/folder/x.nvm"}, 1, "Open file " + (dir / "no/folder/x.nvm") + " failed"},
        {{"make", dir / "good.json"}, 2, "usage:"},
        {{"copy"}, 2, "usage:"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunTool(c.args);
        // Without this stop, a tool that could not be started would be reported as a wrong exit
        // code.
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << " " << c.text << "\n" << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
    }
    // Three of the rows name x.nvm as their output, and each fails on its spec, so none may leave
    // a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.nvm"));
}

} // namespace
