/*
 * Checks throughput files byte for byte: a 12-byte header followed by samples of 21 bytes.
 * WriteSamples produces files through CThroughputFile, while SamplesFrom builds the same bytes
 * independently, so a change in the written layout shows up as a difference. The merge tests join
 * such files and compare the whole result, including what stays on disk after a refused or failed
 * merge.
 */
#include "TraceTestSupport.h"
#include "core/FileUtils.h"
#include "platform/CArchiveException.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

using tracetest::Bytes;

namespace {

// The length is given because the text contains zero bytes, at which a plain C string would end.
// The version follows at offset 8: 'd' is 100, and the refusal test below puts 99 in the same
// place.
const std::string kHeader("PTS|\0\0\0\0d\0\0\0", 12);

RWTSPt Sample(uint16_t second, uint32_t value, uint8_t kind)
{
    return RWTSPt(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, second, 500}), value, kind);
}

// Eight 16-bit time fields, a 32-bit value and one byte of kind give 16 + 4 + 1 = 21 bytes. The
// field order is that of SYSTEMTIME, with the day of the week (2, Tuesday) between month and day.
std::string SampleBytes(uint16_t second, uint32_t value, uint8_t kind)
{
    return Bytes().U16(2024).U16(5).U16(2).U16(14).U16(10).U16(20).U16(second).U16(500).U32(value).U8(kind).Str();
}

// Value and kind follow from the position, so samples can be told apart: first second 10 and count
// 3 give values 10000, 11000, 12000 and kinds 0, 1, 0. SamplesFrom must use the same formula. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void WriteSamples(const std::string& path, uint16_t firstSecond, int count)
{
    CThroughputFile file;
    ASSERT_EQ(file.Open(path, CFile::modeCreate | CFile::modeWrite), 1);
    for (int i = 0; i < count; ++i) {
        RWTSPt s = Sample(static_cast<uint16_t>(firstSecond + i), 1000u * (firstSecond + i), static_cast<uint8_t>(i % 2));
        file.WritePT(s);
    }
    file.Close();
}

std::string SamplesFrom(uint16_t firstSecond, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += SampleBytes(static_cast<uint16_t>(firstSecond + i), 1000u * (firstSecond + i), static_cast<uint8_t>(i % 2));
    return bytes;
}

} // namespace

TEST(CThroughputFileTest, WritesAndReadsSamples)
{
    zirktest::TempDir dir;
    {
        // Creating a file and closing it without a sample still writes the header, and a second
        // Close changes nothing.
        CThroughputFile file;
        ASSERT_EQ(file.Open(dir / "empty.tdf", CFile::modeCreate | CFile::modeWrite), 1);
        file.Close();
        file.Close();
    }
    EXPECT_EQ(zirktest::ReadFile(dir / "empty.tdf"), kHeader);

    // The name's extension is replaced: asking for x.bin creates x.tdf and leaves no x.bin.
    WriteSamples(dir / "x.bin", 7, 3);
    EXPECT_FALSE(FileUtils::FileExist(dir / "x.bin"));
    EXPECT_EQ(zirktest::ReadFile(dir / "x.tdf"), kHeader + SamplesFrom(7, 3));

    CThroughputFile file;
    ASSERT_EQ(file.Open(dir / "x.tdf", CFile::modeRead), 1);
    EXPECT_EQ(file.GetCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        RWTSPt s;
        file.ReadPT(s);
        EXPECT_EQ(s, Sample(static_cast<uint16_t>(7 + i), 1000u * (7 + i), static_cast<uint8_t>(i % 2)));
    }
    RWTSPt s;
    EXPECT_THROW(file.ReadPT(s), CArchiveException) << "past the last sample";
    EXPECT_THROW(file.WritePT(s), CArchiveException) << "a file open for reading is not written";
    file.Close();

    CThroughputFile fresh;
    ASSERT_EQ(fresh.Open(dir / "empty.tdf", CFile::modeRead), 1);
    // With nothing after the header, the end is reached before any read.
    EXPECT_EQ(fresh.IsEOF(), 1);
}

TEST(CThroughputFileTest, RefusesWhatIsNotAThroughputFile)
{
    zirktest::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    // The first case is intact except for its fourth byte. The last has the right magic but stops
    // after it, so it is reported as a version error and not as an unknown format.
    const Case cases[] = {
        {"wrong magic", "PTS!" + kHeader.substr(4) + SampleBytes(1, 2, 3), "Unknown format"},
        {"version 99", kHeader.substr(0, 8) + Bytes().U16(99).U16(0).Str(), "Error version:"},
        {"shorter than a header", "PTS|", "Error version:"},
    };
    for (const Case& c : cases) {
        zirktest::WriteFile(dir / "bad.tdf", c.bytes);
        // A new capture for each case keeps an earlier case's log text from satisfying the check.
        TraceLogCapture log;
        CThroughputFile file;
        EXPECT_EQ(file.Open(dir / "bad.tdf", CFile::modeRead), 0) << c.what;
        EXPECT_FALSE(file.IsOpen()) << c.what;
        EXPECT_EQ(CThroughputFile::CheckValid(dir / "bad.tdf"), 0) << c.what;
        // Opening it for writing would overwrite it: refused, the bytes stay.
        EXPECT_EQ(file.Open(dir / "bad.tdf", CFile::modeReadWrite), 0) << c.what;
        EXPECT_EQ(zirktest::ReadFile(dir / "bad.tdf"), c.bytes) << c.what;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.what;
    }
    WriteSamples(dir / "good.tdf", 0, 1);
    EXPECT_EQ(CThroughputFile::CheckValid(dir / "good.tdf"), 1);
    CThroughputFile file;
    // A missing file gives 0, as a refused one does, not an exception.
    EXPECT_EQ(file.Open(dir / "none.tdf", CFile::modeRead), 0);
}

TEST(CThroughputFileTest, MergeAppendsSamples)
{
    zirktest::TempDir dir;
    WriteSamples(dir / "a.tdf", 0, 2);
    WriteSamples(dir / "b.tdf", 10, 3);
    WriteSamples(dir / "c.tdf", 20, 1);
    // The samples of b go behind those of a, and b's own header is dropped. Five samples then make
    // 12 + 5 * 21 = 117 bytes.
    ASSERT_EQ(CThroughputFile::MergeFile(dir / "a.tdf", dir / "b.tdf"), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "a.tdf"), kHeader + SamplesFrom(0, 2) + SamplesFrom(10, 3));
    EXPECT_EQ(zirktest::ReadFile(dir / "a.tdf").size(), 12u + 5 * 21);

    // By now a already contains b's samples, so they appear twice in c. Merging neither removes
    // duplicates nor sorts by time: second 20 stays ahead of second 0.
    ASSERT_EQ(CThroughputFile::MergeFiles(dir / "c.tdf", {dir / "a.tdf", dir / "b.tdf"}), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "c.tdf"),
              kHeader + SamplesFrom(20, 1) + SamplesFrom(0, 2) + SamplesFrom(10, 3) + SamplesFrom(10, 3));
}

TEST(CThroughputFileTest, FailedMergeLeavesTheDestination)
{
    zirktest::TempDir dir;
    WriteSamples(dir / "a.tdf", 0, 2);
    WriteSamples(dir / "b.tdf", 10, 3);
    zirktest::WriteFile(dir / "text.tdf", "not samples");
    const std::string a = zirktest::ReadFile(dir / "a.tdf");
    // The first source is good and the second is missing, so this fails midway. The destination
    // must not keep the samples of the source that had already been accepted.
    EXPECT_EQ(CThroughputFile::MergeFiles(dir / "a.tdf", {dir / "b.tdf", dir / "none.tdf", dir / "b.tdf"}), 0);
    EXPECT_EQ(zirktest::ReadFile(dir / "a.tdf"), a);
    EXPECT_EQ(CThroughputFile::MergeFile(dir / "a.tdf", dir / "none.tdf"), 0);
    // A file is not merged into itself, and one that is no throughput file is refused as a source
    // here and as a destination below.
    EXPECT_EQ(CThroughputFile::MergeFile(dir / "a.tdf", dir / "a.tdf"), 0);
    EXPECT_EQ(CThroughputFile::MergeFile(dir / "a.tdf", dir / "text.tdf"), 0);
    EXPECT_EQ(zirktest::ReadFile(dir / "a.tdf"), a);
    // A missing destination is an error for MergeFile and is not created, unlike with
    // MergeFilesAnew.
    EXPECT_EQ(CThroughputFile::MergeFile(dir / "none.tdf", dir / "a.tdf"), 0);
    EXPECT_FALSE(FileUtils::FileExist(dir / "none.tdf"));
    EXPECT_EQ(CThroughputFile::MergeFile(dir / "text.tdf", dir / "a.tdf"), 0);
    EXPECT_EQ(zirktest::ReadFile(dir / "text.tdf"), "not samples");
}

TEST(CThroughputFileTest, MergeAnewReplacesTheDestinationOnlyWhenEverySourceJoined)
{
    zirktest::TempDir dir;
    WriteSamples(dir / "a.tdf", 0, 2);
    WriteSamples(dir / "b.tdf", 10, 1);
    // The old content is not a throughput file, which would make MergeFile refuse it as a
    // destination. MergeFilesAnew replaces it regardless, but not if a source fails.
    zirktest::WriteFile(dir / "out.tdf", "an older file");
    EXPECT_EQ(CThroughputFile::MergeFilesAnew(dir / "out.tdf", {dir / "a.tdf", dir / "none.tdf"}), 0);
    EXPECT_EQ(zirktest::ReadFile(dir / "out.tdf"), "an older file");
    ASSERT_EQ(CThroughputFile::MergeFilesAnew(dir / "out.tdf", {dir / "a.tdf", dir / "b.tdf"}), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "out.tdf"), kHeader + SamplesFrom(0, 2) + SamplesFrom(10, 1));
    ASSERT_EQ(CThroughputFile::MergeFilesAnew(dir / "new.tdf", {dir / "b.tdf"}), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "new.tdf"), kHeader + SamplesFrom(10, 1));
    // The four entries are a, b, out and new; a leftover from the failed or the successful merges
    // would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4) << "no temporary file is left";
}

TEST(CThroughputFileTest, CutSamplesAreNotCarriedOn)
{
    zirktest::TempDir dir;
    // A writer that stopped inside a sample leaves part of it; appending after those bytes
    // would shift every sample that follows.
    zirktest::WriteFile(dir / "a.tdf", kHeader + SamplesFrom(0, 2) + SampleBytes(9, 9, 9).substr(0, 5));
    zirktest::WriteFile(dir / "b.tdf", kHeader + SamplesFrom(10, 1) + SampleBytes(9, 9, 9).substr(0, 20));
    ASSERT_EQ(CThroughputFile::MergeFile(dir / "a.tdf", dir / "b.tdf"), 1);
    EXPECT_EQ(zirktest::ReadFile(dir / "a.tdf"), kHeader + SamplesFrom(0, 2) + SamplesFrom(10, 1));
}
