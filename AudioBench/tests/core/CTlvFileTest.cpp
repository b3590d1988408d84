// The image file format byte by byte, its writers, and loads that are refused whole.
#include "TlvTestSupport.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace tlvtest;

namespace {

// The parts of a written image that the writer works out itself: the two computed header fields
// and the cells behind the headers.
struct Written {
    uint32_t totallen;
    uint16_t chkSum;
    Bytes body;
};

// Picks the fields out by their byte offsets. The first header takes 40 bytes with ChkSum at 34,
// the second takes 16 with totallen at 48, so the cells begin at 56. The image must have at least
// 56 bytes, or the body's start would lie behind its end.
Written WrittenOf(const Bytes& image)
{
    return {Get32(image, 48), Get16(image, 34), Bytes(image.begin() + 56, image.end())};
}

// Gives each test an empty folder, a collector for message boxes and a file object that reports to
// it. Tests reach the format through images built by the helpers and compare what the object
// writes back byte by byte.
class TlvFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir / name; }
    std::string WriteImage(const std::string& name, const Bytes& image) const
    {
        zirktest::WriteFile(Path(name), AsText(image));
        return Path(name);
    }
    Bytes FileBytes(const std::string& path) const
    {
        // The bytes pass through a string; converting char to uint8_t works modulo 256, so values
        // above 0x7F come back unchanged even where char is signed.
        const std::string text = zirktest::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }

    // m_file is built last because it takes m_boxes, and it is destroyed first, so a file it still
    // holds open is let go before the folder is removed.
    zirktest::TempDir m_dir;
    KeptBoxes m_boxes;
    tlv::CTlvFile m_file{m_boxes};
};

TEST_F(TlvFileTest, WritingSetsTotallenAndTheChecksumOverHeaderAndBody)
{
    struct Case {
        const char* name;
        Bytes body;
        uint32_t totallen;
        uint16_t chkSum;
    };
    // totallen counts the 16-byte second header and the body: 16 + 6 = 22. Read as little-endian
    // 16-bit words the body adds up to 0x0102 + 0x0200 + 0xBBAA = 0xBEAC. The remaining 0x3C is
    // 60, which is the 48 of the empty image plus twice the 6 bytes of the body.
    const Case cases[] = {
        {"no cells", {}, 16, 48},
        {"one cell 0x000102 holding AA BB", Body({{0x000102, {0xAA, 0xBB}}}), 22, 0xBEE8},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(m_file, PlainImage(c.body))) << c.name;
        const Written written = WrittenOf(m_file.SerializeToBuffer());
        EXPECT_EQ(written.totallen, c.totallen) << c.name;
        EXPECT_EQ(written.chkSum, c.chkSum) << c.name;
        EXPECT_EQ(written.body, c.body) << c.name;
        // Serializing also stores the new checksum in the header in memory, so the object and its
        // written image agree afterwards.
        EXPECT_EQ(m_file.GetNvmHeader().ChkSum, c.chkSum) << c.name;
    }
    // Pins the cell layout itself, since the rows above compare against the same Body helper:
    // three type bytes with the lowest first, one length byte, then the value.
    EXPECT_EQ(Body({{0x000102, {0xAA, 0xBB}}}), (Bytes{0x02, 0x01, 0x00, 0x02, 0xAA, 0xBB}));
}

TEST_F(TlvFileTest, EveryWriterGivesTheSameBytesAndKeepsTheHeaderFieldsItDoesNotCompute)
{
    const Bytes loaded = ImageOf({{0x10, {1, 2, 3}}, {0x20, {}}, {0x30, {9}}}, "kept name");
    const std::string path = WriteImage("a.nvm", loaded);
    ASSERT_TRUE(m_file.OpenFile(path));
    const Bytes buffer = m_file.SerializeToBuffer();
    ASSERT_TRUE(m_file.SaveAs(Path("b.nvm")));
    ASSERT_TRUE(m_file.Save());

    EXPECT_EQ(FileBytes(Path("b.nvm")), buffer);
    // The loaded file had a ChkSum of 0, so this match shows that Save after SaveAs went to a.nvm.
    // SaveAs does not move Save's target.
    EXPECT_EQ(FileBytes(path), buffer);
    // Only ChkSum differs from what was loaded (it was 0 there).
    Bytes expected = loaded;
    expected[34] = buffer[34];
    expected[35] = buffer[35];
    EXPECT_EQ(buffer, expected);
    uint32_t written = 0;
    // The caller's buffer has to hold SerializedSize() bytes; the call reports through its second
    // argument how many it wrote.
    std::vector<uint8_t> out(m_file.SerializedSize());
    ASSERT_TRUE(m_file.SerializeToBuffer(out.data(), &written));
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(out, buffer);
}

TEST_F(TlvFileTest, ImageOfHeadersAloneLoadsWithNoCells)
{
    // The first load puts a cell in, so that the empty list after the second shows that a load
    // replaces the cells and does not add to them. The two headers alone, 56 bytes, are the
    // smallest image that loads.
    ASSERT_TRUE(Load(m_file, ImageOf({{1, {1}}})));
    ASSERT_TRUE(Load(m_file, Image(Bytes{})));
    EXPECT_TRUE(m_file.GetCells().Cells().empty());
    EXPECT_EQ(m_file.GetHeader().totallen, 16u);
}

TEST_F(TlvFileTest, RepeatedTypeKeepsTheFirstPositionWithTheSecondValue)
{
    // The image's body is 5 + 5 + 6 = 16 bytes, but 6 + 5 = 11 are written back. An image with
    // repeated types therefore changes its length when it is saved.
    ASSERT_TRUE(Load(m_file, ImageOf({{0xA, {1}}, {0xB, {2}}, {0xA, {3, 3}}})));
    const auto& cells = m_file.GetCells().Cells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->type, 0xAu);
    EXPECT_EQ(cells[0]->value, (Bytes{3, 3}));
    EXPECT_EQ(cells[1]->type, 0xBu);
    EXPECT_EQ(WrittenOf(m_file.SerializeToBuffer()).body, Body({{0xA, {3, 3}}, {0xB, {2}}}));
}

TEST_F(TlvFileTest, CellOfLengthZeroIsItsWordAloneAndReadsBackWithoutValue)
{
    // A null pointer is accepted together with length 0. The object has loaded nothing before, and
    // what it serializes is still an image that loads again.
    ASSERT_TRUE(m_file.GetCells().AddCell(0x123456, 0, nullptr));
    const Bytes body = WrittenOf(m_file.SerializeToBuffer()).body;
    EXPECT_EQ(body, (Bytes{0x56, 0x34, 0x12, 0x00}));

    tlv::CTlvFile again(m_boxes);
    ASSERT_TRUE(Load(again, m_file.SerializeToBuffer()));
    ASSERT_EQ(again.GetCells().Cells().size(), 1u);
    EXPECT_EQ(again.GetCells().Cells()[0]->length, 0u);
    // An empty cell has no data pointer, so code that reads Data() has to look at the length
    // first.
    EXPECT_EQ(again.GetCells().Cells()[0]->Data(), nullptr);
}

TEST_F(TlvFileTest, SaveLeavesTheFileExactlyItsImageLongAndHoldsTheNewFileOpen)
{
    // This image is 56 + 204 + 104 = 364 bytes long, and the one saved over it is 56 + 5 = 61. Old
    // bytes left behind the new end would break the rule that the file length equals 40 +
    // totallen, and the file could not be opened again.
    const std::string path = WriteImage("a.nvm", ImageOf({{1, Bytes(200, 1)}, {2, Bytes(100, 2)}}));
    ASSERT_TRUE(m_file.OpenFile(path));
    ASSERT_TRUE(Load(m_file, ImageOf({{3, {3}}}))); // shorter; the open file stays Save's target
    ASSERT_TRUE(m_file.Save());
    EXPECT_EQ(std::filesystem::file_size(path), 40u + m_file.GetHeader().totallen);
    EXPECT_EQ(m_file.GetHeader().totallen, 16u + 5u);
    EXPECT_EQ(FileBytes(path), m_file.SerializeToBuffer());

    EXPECT_TRUE(m_file.IsOpen());
    EXPECT_EQ(m_file.GetFilePath(), path);
    EXPECT_EQ(m_file.GetLength(), 40u + m_file.GetHeader().totallen) << "the handle is the new file's";
    EXPECT_TRUE(m_boxes.Take().empty());
}

TEST_F(TlvFileTest, SaveAsWithoutPathWritesNothingAndSucceeds)
{
    ASSERT_TRUE(Load(m_file, ImageOf({{1, {1, 2}}})));
    // A true result from SaveAs does not prove that a file exists: without a path it returns true
    // and leaves the folder empty.
    EXPECT_TRUE(m_file.SaveAs(""));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

TEST_F(TlvFileTest, FailedWritesSayWhyAndReturnFalse)
{
    ASSERT_TRUE(Load(m_file, ImageOf({{1, {1}}})));
    EXPECT_FALSE(m_file.Save()) << "no file is open";
    // Take hands over the collected boxes and empties the collector, so the next Take below holds
    // just the box of the second failure.
    EXPECT_EQ(m_boxes.Take(), std::vector<std::string>{"Save tlv file failed: no image file is open"});

    const std::string missing = Path("no/such/folder/x.nvm");
    EXPECT_FALSE(m_file.SaveAs(missing));
    const std::vector<std::string> boxes = m_boxes.Take();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the rest of the text open. Error 2
    // means that the file or folder does not exist; SaveAs does not create the missing folders.
    EXPECT_EQ(boxes[0].rfind("Open file " + missing + " failed, error:2", 0), 0u) << boxes[0];
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(TlvFileTest, StoredChecksumIsNotCheckedOnReading)
{
    // The third argument of Image is the stored ChkSum. The load takes 0x1234 without a word, and
    // the next write computes the field anew.
    EXPECT_TRUE(Load(m_file, Image(Body({{1, {1}}}), "x", 0x1234)));
    EXPECT_TRUE(m_boxes.Take().empty());
}

TEST_F(TlvFileTest, CellsTooLongForTheirWordOrWithoutTheirBytesAreRefused)
{
    tlv::tlv_struct& cells = m_file.GetCells();
    // A cell's length is one byte in its word, so 255 is the most it can state; 256 would wrap to
    // 0 there. A refused AddCell leaves the list as it was, including an older cell of the same
    // type.
    const Bytes big(256, 7);
    EXPECT_TRUE(cells.AddCell(1, 255, big.data()));
    EXPECT_FALSE(cells.AddCell(2, 256, big.data()));
    EXPECT_FALSE(cells.AddCell(1, 256, big.data())) << "nor replaces a cell";
    EXPECT_FALSE(cells.AddCell(3, 4, nullptr));
    ASSERT_EQ(cells.Cells().size(), 1u);
    EXPECT_EQ(cells.Cells()[0]->length, 255u);
}

// Loads that must be refused whole: the image in memory and its file stay as they were.
struct Refusal {
    // Also becomes part of the test's name, so names must still differ after their blanks are
    // turned into underscores.
    const char* name;
    Bytes bytes;
    const char* fileBox;   // the start of the box for the bytes as a file ("{}" is the path)
    const char* bufferBox; // and as a buffer
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the struct's raw bytes. It has to stay in the namespace of Refusal.
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

std::vector<Refusal> Refusals()
{
    // The cells take 7 and 5 bytes, so totallen is 16 + 12 = 28 and the image is 40 + 28 = 68
    // bytes long. That is where the 69 and 67 in the messages come from.
    const Bytes good = ImageOf({{1, {1, 2, 3}}, {2, {4}}});
    Bytes longer = good;
    longer.push_back(0);
    Bytes shorter = good;
    shorter.pop_back();
    Bytes claimsMore = Image(Bytes{});
    // Raises totallen to 20 with no body behind it: the header now asks for 60 bytes and 56 are
    // there.
    Put32(claimsMore, 48, 20);
    Bytes inWord = Image(Bytes{0x01, 0x00, 0x00, 0x00, 0x09, 0x00}); // a cell of 0 bytes, then half a word
    // The cell word promises four bytes and two follow. The lengths in the headers agree here, as
    // they do for inWord, so the walk over the cells has to find the fault.
    Bytes inValue = Image(Bytes{0x01, 0x00, 0x00, 0x04, 0xAA, 0xBB});
    // The total length is reported as 0 while the data ends before that field, as with 0 or 39
    // bytes. With 55 bytes the field at 48 is present and its 28 is shown, although the header is
    // incomplete.
    return {
        {"one byte longer", longer, "Error file format, file: {},  header len: 16, header total len 28, file len:69",
         "Error data format, header len: 16, header total len 28, data len:69"},
        {"one byte shorter", shorter, "Error file format, file: {},  header len: 16, header total len 28, file len:67",
         "Error data format, header len: 16, header total len 28, data len:67"},
        {"0 bytes", {}, "Error file format, file: {},  header len: 16, header total len 0, file len:0",
         "Error data format, header len: 16, header total len 0, data len:0"},
        {"39 bytes", Bytes(good.begin(), good.begin() + 39),
         "Error file format, file: {},  header len: 16, header total len 0, file len:39",
         "Error data format, header len: 16, header total len 0, data len:39"},
        {"55 bytes", Bytes(good.begin(), good.begin() + 55),
         "Error file format, file: {},  header len: 16, header total len 28, file len:55",
         "Error data format, header len: 16, header total len 28, data len:55"},
        {"56 bytes claiming a body", claimsMore,
         "Error file format, file: {},  header len: 16, header total len 20, file len:56",
         "Error data format, header len: 16, header total len 20, data len:56"},
        {"body cut inside a cell word", inWord,
         "Error file format, file: {}, the last cell runs past the end of the data",
         "Error data format, the last cell runs past the end of the data"},
        {"body cut inside a value", inValue, "Error file format, file: {}, the last cell runs past the end of the data",
         "Error data format, the last cell runs past the end of the data"},
    };
}

// Runs each refusal against an object that already holds a good open file and an unsaved edit,
// once from a buffer and once from a file. Both tests end in ExpectUnchanged.
class TlvRefusal : public TlvFileTest, public ::testing::WithParamInterface<Refusal> {
protected:
    void SetUp() override
    {
        m_goodPath = WriteImage("good.nvm", ImageOf({{0x77, {7, 7}}}, "good"));
        ASSERT_TRUE(m_file.OpenFile(m_goodPath));
        ASSERT_TRUE(m_file.GetCells().AddCell(0x78, 1, Bytes{8}.data())); // an edit not saved yet
        // Taken after the edit, so it differs from the file on disk. A refused load that read the
        // good file again would lose cell 0x78 and be noticed.
        m_before = m_file.SerializeToBuffer();
        m_goodFile = FileBytes(m_goodPath);
    }
    // The order counts: the boxes and the image in memory are checked first, because the Save at
    // the end changes the disk. Finding m_before in the good file afterwards shows that Save's
    // target survived the refused load.
    void ExpectUnchanged(const std::string& box)
    {
        const std::vector<std::string> boxes = m_boxes.Take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(box, 0), 0u) << boxes[0];
        EXPECT_EQ(m_file.SerializeToBuffer(), m_before);
        EXPECT_EQ(m_file.GetFilePath(), m_goodPath);
        ASSERT_TRUE(m_file.Save()) << "Save writes into the file it wrote before";
        EXPECT_EQ(FileBytes(m_goodPath), m_before);
    }

    std::string m_goodPath;
    Bytes m_before;
    Bytes m_goodFile;
};

TEST_P(TlvRefusal, BufferIsRefusedWithoutReadingPastItsEnd)
{
    const Refusal& r = GetParam();
    // Exactly as many bytes as given, so that a read past them is seen by AddressSanitizer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(r.bytes.size(), 1)]);
    std::copy(r.bytes.begin(), r.bytes.end(), exact.get());
    // The case without bytes is passed as a null pointer with length 0, so it covers that input
    // too; the one-byte minimum above merely keeps the allocation from being empty.
    EXPECT_FALSE(m_file.LoadFromBuffer(r.bytes.empty() ? nullptr : exact.get(), static_cast<int32_t>(r.bytes.size())));
    ExpectUnchanged(r.bufferBox);
}

TEST_P(TlvRefusal, FileIsRefusedAndTheOpenFileStaysSavesTarget)
{
    const Refusal& r = GetParam();
    const std::string bad = WriteImage("bad.nvm", r.bytes);
    EXPECT_FALSE(m_file.OpenFile(bad));
    std::string box = r.fileBox;
    // Each fileBox must contain "{}": without it find returns npos and replace throws.
    box.replace(box.find("{}"), 2, bad);
    ExpectUnchanged(box);
    EXPECT_EQ(FileBytes(bad), r.bytes) << "a refused file is only read";
}

INSTANTIATE_TEST_SUITE_P(CutAndShort, TlvRefusal, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "0 bytes" becomes "0_bytes". The cast matters because isalnum is
                             // undefined for negative char values.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(TlvFileTest, MissingFileIsToldAndTheImageStaysAsItWas)
{
    const std::string good = WriteImage("good.nvm", ImageOf({{5, {5}}}));
    ASSERT_TRUE(m_file.OpenFile(good));
    const Bytes before = m_file.SerializeToBuffer();
    const std::string missing = Path("missing.nvm");
    EXPECT_FALSE(m_file.OpenFile(missing));
    // Opening for reading says "Open tlv file", while a failed write says "Open file"; the whole
    // text is compared here, not just its start.
    EXPECT_EQ(m_boxes.Take(), std::vector<std::string>{"Open tlv file " + missing + " failed, error:2"});
    EXPECT_EQ(m_file.SerializeToBuffer(), before);
    EXPECT_EQ(m_file.GetFilePath(), good);
}

} // namespace
