// Images checked by a reader and writer of their own in Python, written from the format table
// alone: what we write parses and re-checksums there, and what it writes we load and write
// back byte for byte.
#include "TlvTestSupport.h"

#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace tlvtest;

namespace {

// Checks the image format in both directions between tlv::CTlvFile and the Python script, with
// RunScript starting the interpreter for each. In the first test WriteRandomImage saves images and
// returns their cell counts, and the script's printed output must equal the text built from those
// counts. In the second the script writes an image and a text listing of its cells for each
// number, and the class must load, list and save that image unchanged. The C++ generator has a
// fixed seed, so a failing image comes up again when the same build is run again.
constexpr int kImages = 30;

ProcessResult RunScript(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, TLV_IMAGE_SCRIPT};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.timeout = std::chrono::minutes(2); // an interpreter start on a busy machine
    return CProcessRunner::Run(request);
}

// A random image through the class: random header fields, random cells (some repeated).
size_t WriteRandomImage(std::mt19937& random, const std::string& path)
{
    KeptBoxes boxes;
    tlv::CTlvFile file(boxes);
    Bytes header(56);
    for (uint8_t& b : header)
        b = static_cast<uint8_t>(random());
    // These random bytes are overwritten before the load, so the field at offset 48 is the same in
    // each image while the rest of the header varies.
    Put32(header, 48, 16);
    EXPECT_TRUE(Load(file, header));
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
        // One draw in three gives an empty value; the others are 0 to 255 bytes long.
        Bytes value(random() % 3 == 0 ? 0 : random() % 256);
        for (uint8_t& b : value)
            b = static_cast<uint8_t>(random());
        // The type is 0 to 63, raised by 0xFFFF00 about half the time: 5 becomes 0xFFFF05, which
        // still fits six hex digits.
        EXPECT_TRUE(file.GetCells().AddCell(random() % 64 + (random() % 2) * 0xFFFF00, static_cast<uint32_t>(value.size()),
                                            value.data()));
    }
    EXPECT_TRUE(file.SaveAs(path));
    // Counted in the file and not taken from count, because a repeated type need not add a cell.
    return file.GetCells().Cells().size();
}

TEST(TlvPython, ImagesWeWriteParseAndChecksumThere)
{
    zirktest::TempDir dir;
    std::mt19937 random(86);
    std::vector<std::string> args = {"check", ZIRK_PROGRAM_DIR "/config/AudioDefault.nvm"};
    // The shipped image holds one cell a "type" of its source.
    const std::string source = zirktest::ReadFile(ZIRK_SOURCE_DIR "/samples/audio/AudioDefault.json");
    size_t cells = 0;
    for (size_t at = source.find("\"type\""); at != std::string::npos; at = source.find("\"type\"", at + 1))
        ++cells;
    // The output is compared as a whole, so the lines must follow the order of the arguments, the
    // shipped image first.
    std::string expected = args[1] + ": " + std::to_string(cells) + " cells\n";
    for (int i = 0; i < kImages; ++i) {
        const std::string path = dir / ("cpp-" + std::to_string(i) + ".nvm");
        expected += path + ": " + std::to_string(WriteRandomImage(random, path)) + " cells\n";
        args.push_back(path);
    }
    const ProcessResult result = RunScript(args);
    EXPECT_TRUE(result.Succeeded()) << result.error << result.err << result.out;
    EXPECT_EQ(result.out, expected);
}

TEST(TlvPython, ImagesWrittenThereLoadAndWriteBackByteForByte)
{
    zirktest::TempDir dir;
    const ProcessResult result = RunScript({"write", "86", std::to_string(kImages), dir.Path()});
    ASSERT_TRUE(result.Succeeded()) << result.error << result.err;
    for (int i = 0; i < kImages; ++i) {
        const std::string base = dir / ("py-" + std::to_string(i));
        KeptBoxes boxes;
        tlv::CTlvFile file(boxes);
        ASSERT_TRUE(file.OpenFile(base + ".nvm")) << base;
        std::ostringstream cells;
        for (const auto& cell : file.GetCells().Cells()) {
            char word[32];
            // A cell of type 0x12 with the bytes 01 AB gives the line "000012 2 01AB"; an empty
            // value leaves the blank after the length at the line's end.
            std::snprintf(word, sizeof word, "%06X %u ", cell->type, cell->length);
            cells << word;
            for (uint8_t b : cell->value) {
                std::snprintf(word, sizeof word, "%02X", b);
                cells << word;
            }
            cells << "\n";
        }
        EXPECT_EQ(cells.str(), zirktest::ReadFile(base + ".txt")) << base;
        // Read before Save writes to the same path; read later, the last check would compare the
        // file with itself.
        const std::string original = zirktest::ReadFile(base + ".nvm");
        EXPECT_EQ(AsText(file.SerializeToBuffer()), original) << base;
        ASSERT_TRUE(file.Save());
        EXPECT_EQ(zirktest::ReadFile(base + ".nvm"), original) << base;
    }
}

} // namespace
