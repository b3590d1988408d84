/*
 * Checks RAM dump layout arithmetic against hand-worked sizes and header bytes, then a saver that
 * streams blocks to a file. The layout checks are pure calls on region lists. The saver checks
 * follow one order: New creates the file, Set hands over blocks, Finish says no more will come,
 * and WaitWritten gives the verdict. RemoveFile is the other way to end a run, and a child process
 * covers failing writes.
 */
#include "storage/CFileSaver.h"
#include "storage/CRamDumpLayout.h"

#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string SavedBytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Reads four bytes at the offset as a little-endian number: 01 00 02 00 gives 0x00020001. The
// caller must make sure four bytes are there, since the index is not checked.
uint32_t SavedU32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    // The cast to uint8_t stops sign extension; with a signed char, a byte such as 0x80 would
    // otherwise set the higher bits as well.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

TEST(RamDumpLayout, SmallLayoutSizesCountTheGapsBetweenRegions)
{
    struct Case {
        const char* name;
        std::vector<DumpRegion> regions;
        uint64_t size;
    };
    // In the third case the first region ends at 0x1100 and the next starts at 0x1200, so 0x100
    // filler bytes count and the total is 0x230.
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one region", {{0x1000, 0x8000}}, 0x8000},
        {"gap of 0x100 then adjacent", {{0x1000, 0x100}, {0x1200, 0x10}, {0x1210, 0x20}}, 0x100 + 0x100 + 0x10 + 0x20},
        {"overlap inserts nothing", {{0x1000, 0x100}, {0x1080, 0x10}}, 0x110},
        {"descending inserts nothing", {{0x2000, 0x10}, {0x1000, 0x10}}, 0x20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRamDumpLayout::FileSize(c.regions), c.size) << c.name;
}

TEST(RamDumpLayout, LargeLayoutHeaders)
{
    // Four regions switch to the layout with headers: 32 + 160 + 16 = 208 bytes, and the gaps of 4
    // no longer count.
    const std::vector<DumpRegion> four = {{0, 4}, {8, 4}, {16, 4}, {24, 4}};
    EXPECT_EQ(CRamDumpLayout::FileSize(four), 32u + 4 * 40 + 16);

    const std::string file = SavedBytes(CRamDumpLayout::FileHeader(4, false));
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(file.substr(0, 4), "PMUD");
    EXPECT_EQ(SavedU32(file, 4), 0x00010001u);
    EXPECT_EQ(SavedU32(file, 8), 4u);
    EXPECT_EQ(file.substr(10), std::string(22, '\0'));
    EXPECT_EQ(SavedU32(SavedBytes(CRamDumpLayout::FileHeader(4, true)), 4), 0x00020001u);

    const DumpRegion region{0x80001000, 0x200, 0x33, 0x44, 0x55};
    const std::string plain = SavedBytes(CRamDumpLayout::RegionHeader(region, false));
    const std::string chip200 = SavedBytes(CRamDumpLayout::RegionHeader(region, true));
    ASSERT_EQ(plain.size(), 40u);
    EXPECT_EQ(plain.substr(0, 4), "LLEC");
    EXPECT_EQ(SavedU32(plain, 4), 0x80001000u);
    EXPECT_EQ(SavedU32(plain, 8), 0x200u);
    EXPECT_EQ(plain.substr(12), std::string(28, '\0'));
    EXPECT_EQ(SavedU32(chip200, 24), 0x44u);
    EXPECT_EQ(SavedU32(chip200, 28), 0x33u);
    EXPECT_EQ(chip200.substr(32), std::string(8, '\0'));
}

TEST(RamDumpLayout, BoundsRefuseTooManyRegionsAndHugeGaps)
{
    EXPECT_TRUE(CRamDumpLayout::WithinBounds({{0, 0x1000}, {0x2000, 0x1000}}));
    EXPECT_FALSE(CRamDumpLayout::WithinBounds(std::vector<DumpRegion>(CRamDumpLayout::kMaxRegions + 1, {0, 1})));
    // Two small regions far apart would need gigabytes of zeros in the small layout.
    EXPECT_FALSE(CRamDumpLayout::WithinBounds({{0, 0x10}, {0xFFFFFF00, 0x10}}));
    EXPECT_FALSE(CRamDumpLayout::WithinBounds(std::vector<DumpRegion>(4, {0, 0xFFFFFFFF}) /* 16 GiB */));
}

TEST(FileSaver, WritesBlocksInOrderAndReportsTheCleanEnd)
{
    zirktest::TempDir dir;
    CFileSaver saver;
    ASSERT_TRUE(saver.New(dir.Path()));
    const std::string path = saver.GetPath();
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), dir.Path());
    EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("RamDumpData_"));

    EXPECT_FALSE(saver.Set(reinterpret_cast<const uint8_t*>("x"), 0));
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // Each block has its own length, 1000 to 1299, so a lost or swapped block changes the
        // file. The block dies at the end of the pass, which means the saver may not read the
        // caller's buffer once Set has returned.
        std::string block(1000 + i, static_cast<char>(i));
        expected += block;
        ASSERT_TRUE(saver.Set(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size())));
    }
    saver.Finish();
    EXPECT_TRUE(saver.WaitWritten());
    EXPECT_EQ(zirktest::ReadFile(path), expected);
    EXPECT_FALSE(saver.IsRunning());
}

TEST(FileSaver, AProducerFasterThanTheBoundWaitsInsteadOfGrowingTheQueue)
{
    zirktest::TempDir dir;
    CFileSaver saver;
    ASSERT_TRUE(saver.New(dir.Path()));
    const std::vector<uint8_t> block(1u << 20, 0xA5);
    // Three times what the queue may hold, so Set has to wait for the writer along the way and
    // still lose nothing.
    const int blocks = static_cast<int>(3 * CFileSaver::kQueueBytesBound / block.size());
    for (int i = 0; i < blocks; ++i)
        ASSERT_TRUE(saver.Set(block.data(), static_cast<uint32_t>(block.size())));
    saver.Finish();
    EXPECT_TRUE(saver.WaitWritten());
    EXPECT_EQ(std::filesystem::file_size(saver.GetPath()), static_cast<uint64_t>(blocks) * block.size());
}

TEST(FileSaver, RemoveFileDeletesAnUnfinishedDump)
{
    zirktest::TempDir dir;
    CFileSaver saver;
    ASSERT_TRUE(saver.New(dir.Path()));
    const uint8_t data[16] = {1, 2, 3};
    ASSERT_TRUE(saver.Set(data, sizeof(data)));
    saver.RemoveFile();
    EXPECT_FALSE(std::filesystem::exists(saver.GetPath()));
    EXPECT_FALSE(saver.Set(data, sizeof(data))) << "no writer takes blocks after the file is gone";
    EXPECT_FALSE(saver.WaitWritten());
}

TEST(FileSaver, CreationFailsInAMissingFolder)
{
    zirktest::TempDir dir;
    CFileSaver saver;
    EXPECT_FALSE(saver.New(dir / "missing"));
    EXPECT_FALSE(saver.IsRunning());
}

TEST(FileSaver, FreeSpaceCheck)
{
    zirktest::TempDir dir;
    CFileSaver saver;
    ASSERT_TRUE(saver.New(dir.Path()));
    EXPECT_TRUE(saver.HasRoomFor(4096));
    EXPECT_FALSE(saver.HasRoomFor(1ull << 62));
    saver.RemoveFile();
}

// Runs in a child: the file size limit makes the writer's writes fail.
[[noreturn]] void WriteOverTheSizeLimit(const std::string& folder)
{
    // The signal's default action would kill the child; when it is ignored, a write past the limit
    // returns an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    CFileSaver saver;
    if (!saver.New(folder))
        std::_Exit(3);
    // Two blocks of 32 KiB fill the 64 KiB limit, so the third cannot be written.
    const std::vector<uint8_t> block(32 * 1024, 1);
    for (int i = 0; i < 4; ++i)
        saver.Set(block.data(), static_cast<uint32_t>(block.size()));
    saver.Finish();
    // Exit code 0 means the failure was reported by both calls, 1 that the file was claimed as
    // written, 2 that HasFailed stayed quiet, and 3 above that no file was made. _Exit skips
    // destructors and exit handlers.
    std::_Exit(saver.WaitWritten() ? 1 : (saver.HasFailed() ? 0 : 2));
}

// A write error must leave the run unannounced.
TEST(FileSaverDeathTest, AWriteErrorIsReportedAsAFailedFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zirktest::TempDir dir;
    EXPECT_EXIT(WriteOverTheSizeLimit(dir.Path()), ::testing::ExitedWithCode(0), "");
}

} // namespace
