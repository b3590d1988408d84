/*
 * Checks the index built beside an .otr log, a .lif file holding number, offset and length for
 * each record, and the joining of several such indexes. Builds are read back and compared with the
 * records in the log; merges are compared with an index of the logs merged in the same order.
 * Tests work in temporary folders of their own, so a folder listing also shows whether a cancelled
 * or failed run left files behind.
 */
#include "IndexTestSupport.h"

#include "core/FileUtils.h"
#include "platform/CEvent.h"
#include "storage/CDevPtInfo.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace indextest;
using namespace logtest;

namespace {

using Elements_t = std::vector<CLogExtFile::ExtElement>;

// A finished log of the records, with the default header.
std::string LogOf(const std::string& records)
{
    // The first record starts at offset 4 in these logs, which is where the expected offsets below
    // come from.
    return LogBytes(records, Header({}));
}

// Records numbered from first whose data lengths cycle through a few sizes.
std::string MixedRecords(uint64_t first, int count)
{
    // A record takes 49 bytes plus its data, so these sizes give lengths of 59, 49, 249, 50 and
    // 113; the zero covers a record without data.
    static const size_t sizes[] = {10, 0, 200, 1, 64};
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += tracetest::Record(Fields(first + i, sizes[i % 5]));
    return bytes;
}

Elements_t Build(const std::string& logPath)
{
    CLogExtFile index("test");
    EXPECT_EQ(index.CreateFromLog(logPath), 1) << index.GetError();
    // CreateFromLog puts the index beside the log under the same base name, so the path is worked
    // out the same way here.
    std::string indexPath = logPath;
    FileUtils::ReplaceExtension(indexPath, "lif");
    return ReadElements(indexPath);
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets the listing be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Every element names a record of the log that carries the element's number and length.
void ExpectPointsAtRecords(const std::string& logPath, const Elements_t& elements)
{
    COmnitraceFile log;
    ASSERT_EQ(log.Open(logPath, 0, 0, 1), 1);
    for (const CLogExtFile::ExtElement& e : elements) {
        // Seeks afresh for every element rather than reading on, so a wrong offset cannot be
        // hidden by a correct one before it.
        log.Seek(static_cast<int64_t>(e.offset), CFile::begin);
        COmnitraceFile::RecordInfo record;
        ASSERT_EQ(log.GetNextRecordInfo(record), 1) << "offset " << e.offset;
        ASSERT_EQ(record.number, e.number) << "offset " << e.offset;
        ASSERT_EQ(record.size, e.length) << "offset " << e.offset;
    }
}

} // namespace

TEST(CLogExtBuildTest, IndexNamesEveryRecord)
{
    zirktest::TempDir dir;
    const std::string log = LogOf(MixedRecords(7, 23));
    zirktest::WriteFile(dir / "mixed.otr", log);
    const Elements_t built = Build(dir / "mixed.otr");
    EXPECT_EQ(built, RecordsIn(log));
    ASSERT_EQ(built.size(), 23u);
    EXPECT_EQ(built[2].offset, 4u + 59 + 49) << "records of 10 and of no data bytes come first";
    EXPECT_EQ(built[2].length, 249u);

    // The log is left as it was, and lookups find every record.
    EXPECT_EQ(zirktest::ReadFile(dir / "mixed.otr"), log);
    CLogExtFile index("test");
    ASSERT_EQ(index.Open(dir / "mixed.lif", 0, 0), 1);
    // Looks up numbers 7 to 29, so a number cannot pass for a position in the index.
    for (const auto& e : built)
        EXPECT_EQ(index.GetOffset(e.number), e.offset);
}

TEST(CLogExtBuildTest, RecordWithABadLengthIsSkippedAsTheReaderSkipsIt)
{
    zirktest::TempDir dir;
    tracetest::RecordFields broken = Fields(2, 0);
    broken.length = 70000; // beyond any record: no data follow it
    const std::string log = LogOf(tracetest::Record(Fields(1)) + tracetest::Record(broken) + tracetest::Record(Fields(3)));
    zirktest::WriteFile(dir / "bad.otr", log);
    const Elements_t built = Build(dir / "bad.otr");
    // The false length is not believed: record 2 is indexed with its bare 49 bytes, so record 3 is
    // found at 63 + 49 = 112.
    EXPECT_EQ(built, (Elements_t{{1, 4, 59}, {2, 63, 49}, {3, 112, 59}}));
}

TEST(CLogExtBuildTest, ProgressRisesToAHundred)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "p.otr", LogOf(MixedRecords(0, 500)));
    std::vector<int> seen;
    CLogExtFile index("test");
    ASSERT_EQ(index.CreateFromLog(dir / "p.otr", [&](int percent) { seen.push_back(percent); }), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Together with the sorted check this makes the values strictly rising.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "each percentage once";
    EXPECT_GT(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Five records per percent make nearly every value reachable; up to ten may be missing.
    EXPECT_GE(seen.size(), 90u);
}

TEST(CLogExtBuildTest, CancelledOrFailedBuildLeavesNoIndex)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "c.otr", LogOf(MixedRecords(0, 5000)));

    CEvent cancel;
    cancel.Set();
    CLogExtFile index("test");
    EXPECT_EQ(index.CreateFromLog(dir / "c.otr", {}, &cancel), 0);
    EXPECT_NE(index.GetError().find("cancelled"), std::string::npos) << index.GetError();
    // The list holds the log alone, so neither an index nor a working file may remain.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"c.otr"});

    // Cancelled on the way, with an earlier index beside the log: that index stays.
    const std::string earlier = IndexBytes({{1, 4, 60}});
    zirktest::WriteFile(dir / "c.lif", earlier);
    cancel.Reset();
    // Sets the event from the progress callback, so the build is already half done and has to
    // notice it on the way.
    auto stopHalfway = [&](int percent) {
        if (percent >= 50)
            cancel.Set();
    };
    EXPECT_EQ(index.CreateFromLog(dir / "c.otr", stopHalfway, &cancel), 0);
    EXPECT_EQ(zirktest::ReadFile(dir / "c.lif"), earlier);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"c.lif", "c.otr"}));

    // A log that cannot be read.
    EXPECT_EQ(index.CreateFromLog(dir / "missing.otr"), 0);
    EXPECT_NE(index.GetError().find("missing.otr"), std::string::npos) << index.GetError();
    EXPECT_FALSE(FileUtils::FileExist(dir / "missing.lif"));

    // A log named like its index is not replaced by it.
    zirktest::WriteFile(dir / "odd.lif", LogOf(MixedRecords(0, 3)));
    // Here the index path would equal the log path, and writing the index would destroy the log,
    // so the call is refused.
    EXPECT_EQ(index.CreateFromLog(dir / "odd.lif"), 0);
    EXPECT_EQ(zirktest::ReadFile(dir / "odd.lif"), LogOf(MixedRecords(0, 3)));

    // Built again without a cancel, the index replaces the earlier one.
    EXPECT_EQ(index.CreateFromLog(dir / "c.otr", {}, &cancel), 0) << "the event is still set";
    // An event stays set until Reset, so a reused one must be cleared before the next build.
    cancel.Reset();
    EXPECT_EQ(index.CreateFromLog(dir / "c.otr", {}, &cancel), 1);
    EXPECT_EQ(ReadElements(dir / "c.lif").size(), 5000u);
}

TEST(CLogExtBuildTest, DeviceValues)
{
    zirktest::TempDir dir;
    auto record = [](uint64_t number, int32_t source, int32_t device, uint32_t word) {
        tracetest::RecordFields f = Fields(number);
        f.source = source;
        f.device = device;
        f.word = word;
        return tracetest::Record(f);
    };
    // Device 0 always reports 1; device 2 its latest word; device 1 sticks at 1 once a record
    // with word 1 was seen. Commands (source 3) and devices beyond 2 do not count.
    const std::string records = record(0, 1, 0, 7) + record(1, 1, 1, 0x00020005) + record(2, 1, 2, 9) +
                                record(3, 1, 1, 1) + record(4, 1, 1, 6) + record(5, 1, 2, 0x00010004) +
                                record(6, 3, 2, 1) + record(7, 1, 5, 1);
    zirktest::WriteFile(dir / "d.otr", LogOf(records));
    CDevPtInfo devices;
    CLogExtFile index("test");
    ASSERT_EQ(index.CreateFromLog(dir / "d.otr", {}, nullptr, &devices), 1);
    // Device 1 reported 0x00020005, then 1, then 6, and stays at 1. Device 2 ends with 0x00010004,
    // since record 6 is a command, and the whole 32-bit word is kept.
    EXPECT_EQ(devices.Items(), (std::vector<CDevPtInfo::Item>{{0, 1}, {1, 1}, {2, 0x00010004}}));

    // Only devices seen are listed.
    zirktest::WriteFile(dir / "e.otr", LogOf(record(0, 1, 2, 3)));
    CDevPtInfo some;
    ASSERT_EQ(index.CreateFromLog(dir / "e.otr", {}, nullptr, &some), 1);
    EXPECT_EQ(some.Items(), (std::vector<CDevPtInfo::Item>{{2, 3}}));
}

TEST(CLogExtMergeTest, TwoIndexesOfOneAreaEach)
{
    zirktest::TempDir dir;
    // A's log ends at 4 + 3 * 60 = 184; B's records then begin there.
    zirktest::WriteFile(dir / "a.lif", IndexBytes({{1, 4, 60}, {2, 64, 60}, {3, 124, 60}}));
    zirktest::WriteFile(dir / "b.lif", IndexBytes({{4, 4, 70}, {5, 74, 70}}));
    // The first path is the destination and is rewritten; the others are appended in order.
    ASSERT_EQ(CLogExtFile::MergeFiles({dir / "a.lif", dir / "b.lif"}), 1);
    // B's elements keep their own offsets in the file, and the area entry carries the shift. The
    // second area begins at 16 + 3 * 16 = 64, covers 2 * 16 = 32 bytes and has base 184.
    EXPECT_EQ(zirktest::ReadFile(dir / "a.lif"),
              IndexHeader(96) + Elements({{1, 4, 60}, {2, 64, 60}, {3, 124, 60}, {4, 4, 70}, {5, 74, 70}}) +
                  Area(16, 4, 48) + Area(64, 4 + 184 - 4, 32) + Tail(2, 96));
    // Reading adds the area's base and takes off the 4 bytes before the first record: 74 + 184 - 4
    // = 254.
    EXPECT_EQ(ReadElements(dir / "a.lif"),
              (Elements_t{{1, 4, 60}, {2, 64, 60}, {3, 124, 60}, {4, 184, 70}, {5, 254, 70}}));
    EXPECT_EQ(zirktest::ReadFile(dir / "b.lif"), IndexBytes({{4, 4, 70}, {5, 74, 70}})) << "a source is only read";
}

TEST(CLogExtMergeTest, MergedIndexMatchesTheMergedLog)
{
    zirktest::TempDir dir;
    // Three captures, each numbered from 0 as the dispatcher numbers a run, one of them empty.
    const std::vector<std::pair<std::string, int>> logs = {{"l1", 40}, {"l2", 0}, {"l3", 17}, {"l4", 25}};
    std::vector<std::string> logPaths, indexPaths;
    for (const auto& [name, count] : logs) {
        // Every log starts again at 0, so numbers repeat in the merged index and the offsets have
        // to tell such records apart.
        zirktest::WriteFile(dir / (name + ".otr"), LogOf(MixedRecords(0, count)));
        CLogExtFile index("test");
        ASSERT_EQ(index.CreateFromLog(dir / (name + ".otr")), 1) << index.GetError();
        logPaths.push_back(dir / (name + ".otr"));
        indexPaths.push_back(dir / (name + ".lif"));
    }
    ASSERT_EQ(COmnitraceFile::MergeOmnitraceFiles(dir / "merged.otr", logPaths), 1u);
    std::string error;
    ASSERT_EQ(CLogExtFile::MergeFiles(indexPaths, &error), 1) << error;

    const Elements_t merged = ReadElements(dir / "l1.lif");
    EXPECT_EQ(merged.size(), 40u + 17 + 25);
    ExpectPointsAtRecords(dir / "merged.otr", merged);
    EXPECT_EQ(merged, Build(dir / "merged.otr")) << "as if the merged log had been indexed";

    // A merged index merges again: its areas move with its elements.
    zirktest::WriteFile(dir / "m5.otr", LogOf(MixedRecords(100, 9)));
    const Elements_t fifth = Build(dir / "m5.otr");
    // The logs and the indexes must be given in the same order, because each shift depends on the
    // lengths of what comes before.
    ASSERT_EQ(COmnitraceFile::MergeOmnitraceFiles(dir / "all.otr", {dir / "m5.otr", dir / "merged.otr"}), 1u);
    ASSERT_EQ(CLogExtFile::MergeFiles({dir / "m5.lif", dir / "l1.lif"}, &error), 1) << error;
    const Elements_t all = ReadElements(dir / "m5.lif");
    EXPECT_EQ(all.size(), 9u + merged.size());
    ExpectPointsAtRecords(dir / "all.otr", all);
}

TEST(CLogExtMergeTest, FailedMergeLeavesTheDestination)
{
    zirktest::TempDir dir;
    const std::string a = IndexBytes({{1, 4, 60}});
    zirktest::WriteFile(dir / "a.lif", a);
    zirktest::WriteFile(dir / "b.lif", IndexBytes({{2, 4, 60}}));
    zirktest::WriteFile(dir / "bad.lif", "not an index");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        const char* error;
    };
    // "missing source" puts a good index before the missing one, so the destination must stay
    // whole even when part of the merge could have been done. "itself" fails because the
    // destination is already open when it is opened again as a source.
    const Case cases[] = {
        {"one path", {dir / "a.lif"}, "at least one index"},
        {"missing source", {dir / "a.lif", dir / "b.lif", dir / "none.lif"}, "none.lif"},
        {"broken source", {dir / "a.lif", dir / "bad.lif"}, "Invalid Signature"},
        {"itself", {dir / "a.lif", dir / "a.lif"}, "already open"},
        {"missing destination", {dir / "none.lif", dir / "b.lif"}, "errcode:2"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CLogExtFile::MergeFiles(c.paths, &error), 0) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(zirktest::ReadFile(dir / "a.lif"), a) << c.what;
        // A missing destination must not be created either, and no working file may stay.
        EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.lif", "b.lif", "bad.lif"})) << c.what;
    }
}

TEST(CLogExtMergeTest, OpenIndexIntoAnother)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "a.lif", IndexBytes({{1, 4, 60}, {2, 64, 60}}));
    zirktest::WriteFile(dir / "b.lif", IndexBytes({{3, 4, 70}}));
    zirktest::WriteFile(dir / "v1.lif", IndexHeader(32, "1.0") + Elements({{4, 4, 80}}));
    {
        CLogExtFile destination("dst"), source("src"), old("old");
        ASSERT_EQ(destination.Open(dir / "a.lif", 1, 0), 1);
        ASSERT_EQ(source.Open(dir / "b.lif", 0, 0), 1);
        CLogExtFile::LogExtMergeData data{&source, &destination, 0};
        // The element lands where the destination's last record ends, 64 + 60 = 124; the base of 0
        // plays no part for this source.
        EXPECT_EQ(CLogExtFile::MergeFiles(&data), 1u);
        // A version 1.0 source lands where the caller says its log begins.
        ASSERT_EQ(old.Open(dir / "v1.lif", 0, 0), 1);
        // With base 1000 the element at offset 4 lands at 1000, again because records begin at 4.
        data = {&old, &destination, 1000};
        EXPECT_EQ(CLogExtFile::MergeFiles(&data), 1u);
        data = {&destination, &destination, 0};
        EXPECT_EQ(CLogExtFile::MergeFiles(&data), 0u);
        data = {&destination, &source, 0};
        EXPECT_EQ(CLogExtFile::MergeFiles(&data), 0u) << "the destination must be open for writing";
    }
    // Read after the block above has closed the files; the two refused merges must have added
    // nothing.
    EXPECT_EQ(ReadElements(dir / "a.lif"), (Elements_t{{1, 4, 60}, {2, 64, 60}, {3, 124, 70}, {4, 1000, 80}}));
}
