// A log, its index and a throughput file, as their writers leave them, cut at every byte of
// their last three records: each reader gives every complete record and nothing else.
#include "IndexTestSupport.h"

#include "core/FileUtils.h"
#include "platform/CArchiveException.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace logtest;

namespace {

// Must stay at 4 or more, because CutsOfLastThree reads the fourth-last record end.
constexpr int kRecords = 6;
constexpr uint64_t kFirst = 40;

// Every byte from the start of the third-last record to the end of the file.
std::vector<size_t> CutsOfLastThree(const std::vector<size_t>& recordEnds, size_t fileSize)
{
    std::vector<size_t> cuts;
    // With six records the loop starts at recordEnds[2], the end of the third record, where
    // exactly three are complete. The full size is left out, so each case has lost at least one
    // byte.
    for (size_t at = recordEnds[recordEnds.size() - 4]; at < fileSize; ++at)
        cuts.push_back(at);
    return cuts;
}

// Records that end at or before the cut.
size_t Complete(const std::vector<size_t>& recordEnds, size_t cut)
{
    size_t n = 0;
    // A cut exactly on a record's end counts that record: with ends 10, 20 and 30, a cut at 20 or
    // at 29 gives 2.
    while (n < recordEnds.size() && recordEnds[n] <= cut)
        ++n;
    return n;
}

struct Written {
    std::string bytes;
    std::vector<size_t> recordEnds; // file offset after each record
};

Written WrittenLog(const zirktest::TempDir& dir)
{
    const std::string path = dir / "full.otr";
    WriteLog(path, kFirst, kRecords, 12);
    Written w{zirktest::ReadFile(path), {}};
    // The ends are summed from the sizes of the records Split returns, starting at the first
    // record's offset, so they do not depend on what the reader under test finds.
    size_t at = COmnitraceFile::kFirstRecord;
    for (const std::string& record : Split(kFirst, kRecords, 12))
        w.recordEnds.push_back(at += record.size());
    return w;
}

std::vector<std::string> FirstRecords(size_t n)
{
    std::vector<std::string> records = Split(kFirst, kRecords, 12);
    records.resize(n);
    return records;
}

// Read-only, then repaired by a writable open: both give the complete records.
void CheckLog(const std::string& path, size_t complete)
{
    {
        // The read-only check has to come first, while the file is still cut, because the writable
        // open below repairs it on disk.
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, 1), 1) << log.GetLastErrorText();
        EXPECT_EQ(ReadAll(log), FirstRecords(complete)) << "read-only";
    }
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, 0), 1) << log.GetLastErrorText();
        EXPECT_EQ(ReadAll(log), FirstRecords(complete)) << "repaired";
    }
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    EXPECT_FALSE(log.IsRecoveredInMemory()) << "the repair left a sound log";
    EXPECT_EQ(ReadAll(log), FirstRecords(complete)) << "after the repair";
}

Written WrittenIndex(const zirktest::TempDir& dir, const Written& log)
{
    const std::string logPath = dir / "indexed.otr";
    zirktest::WriteFile(logPath, log.bytes);
    CLogExtFile index("test");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns one.
    EXPECT_EQ(index.CreateFromLog(logPath), 1) << index.GetError();
    Written w{zirktest::ReadFile(dir / "indexed.lif"), {}};
    for (int i = 1; i <= kRecords; ++i)
        w.recordEnds.push_back(CLogExtFile::kHeaderSize + i * CLogExtFile::kElementSize);
    return w;
}

// A cut index either opens and agrees with its log or fails with a reason; a rebuild from
// the log then gives the whole index again.
void CheckIndex(const std::string& path, const Written& log, size_t complete)
{
    {
        CLogExtFile index("test");
        // The index may give fewer elements than are complete, but not more. Each element must
        // start where the record before it ends in the full log, and its length must reach its own
        // record's end.
        if (index.Open(path, 0, 0) == 1) {
            const auto elements = indextest::ReadElements(index);
            EXPECT_LE(elements.size(), complete);
            for (size_t i = 0; i < elements.size(); ++i) {
                EXPECT_EQ(elements[i].number, kFirst + i);
                EXPECT_EQ(elements[i].offset, i == 0 ? COmnitraceFile::kFirstRecord : log.recordEnds[i - 1]);
                EXPECT_EQ(elements[i].offset + elements[i].length, log.recordEnds[i]);
            }
        } else {
            EXPECT_FALSE(index.GetError().empty()) << "a refused index says why";
        }
    }
    std::string logPath = path;
    FileUtils::ReplaceExtension(logPath, "otr");
    // The full log is put beside the index only now; the first open above found none there.
    zirktest::WriteFile(logPath, log.bytes);
    CLogExtFile rebuilt("test");
    ASSERT_EQ(rebuilt.CreateFromLog(logPath), 1) << rebuilt.GetError();
    CLogExtFile index("test");
    ASSERT_EQ(index.Open(path, 0, 0), 1) << index.GetError();
    EXPECT_EQ(indextest::ReadElements(index).size(), static_cast<size_t>(kRecords)) << "rebuilt";
}

RWTSPt SampleAt(int i)
{
    // SYSTEMTIME has the day of the week as its third field, so i is the seconds and the last 0
    // the milliseconds. Sample 4 has second 4, the value 4007 and a last argument of 1. No two
    // samples are equal, so a skipped or repeated record shows.
    return RWTSPt(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, static_cast<uint16_t>(i), 0}),
                  static_cast<unsigned>(i * 1000 + 7), static_cast<unsigned char>(i % 3));
}

Written WrittenThroughput(const zirktest::TempDir& dir)
{
    const std::string path = dir / "full.tdf";
    {
        CThroughputFile file;
        EXPECT_EQ(file.Open(path, CFile::modeCreate | CFile::modeWrite), 1);
        for (int i = 0; i < kRecords; ++i) {
            RWTSPt sample = SampleAt(i);
            file.WritePT(sample);
        }
        file.Close();
    }
    Written w{zirktest::ReadFile(path), {}};
    // Records take 21 bytes each after the header, so the third ends at kHeaderSize + 63. A change
    // of the record size must be made here too.
    for (int i = 1; i <= kRecords; ++i)
        w.recordEnds.push_back(CThroughputFile::kHeaderSize + i * 21);
    return w;
}

void CheckThroughput(const std::string& path, size_t complete)
{
    CThroughputFile file;
    ASSERT_EQ(file.Open(path, CFile::modeRead), 1);
    EXPECT_EQ(file.GetCount(), complete);
    for (size_t i = 0; i < complete; ++i) {
        RWTSPt sample;
        file.ReadPT(sample);
        EXPECT_EQ(sample, SampleAt(static_cast<int>(i)));
    }
    // One more read must throw even when part of a further record follows in the file.
    RWTSPt past;
    EXPECT_THROW(file.ReadPT(past), CArchiveException) << "nothing that was not written";
}

TEST(Truncation, EveryReaderGivesTheCompleteRecordsOfACutFile)
{
    zirktest::TempDir dir;
    const Written log = WrittenLog(dir);
    struct Kind {
        const char* name;
        Written written;
        std::function<void(const std::string& path, size_t complete)> check;
    };
    const Kind kinds[] = {
        {"cut.otr", log, CheckLog},
        {"cut.lif", WrittenIndex(dir, log), [&](const std::string& p, size_t n) { CheckIndex(p, log, n); }},
        {"cut.tdf", WrittenThroughput(dir), CheckThroughput},
    };
    for (const Kind& kind : kinds) {
        ASSERT_EQ(kind.written.recordEnds.size(), static_cast<size_t>(kRecords)) << kind.name;
        for (size_t cut : CutsOfLastThree(kind.written.recordEnds, kind.written.bytes.size())) {
            SCOPED_TRACE(std::string(kind.name) + " cut at " + std::to_string(cut));
            const std::string path = dir / kind.name;
            // CheckIndex leaves a full cut.otr behind; without this the next cut index would be
            // opened with that log beside it.
            std::filesystem::remove(dir / "cut.otr");
            // Cut from the bytes in memory, so a repair or rebuild in the previous round does not
            // carry over.
            zirktest::WriteFile(path, kind.written.bytes.substr(0, cut));
            kind.check(path, Complete(kind.written.recordEnds, cut));
            // An ASSERT inside a check returns only from that function, so the test has to stop
            // itself here.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
