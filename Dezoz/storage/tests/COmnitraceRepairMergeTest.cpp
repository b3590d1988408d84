#include "LogTestSupport.h"

#include "platform/CProcessRunner.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <random>

using namespace logtest;

namespace {

constexpr uint32_t kSmallRecord = 49 + 10;

std::string WithOffset(const std::string& log, uint32_t offset)
{
    return U32(offset) + log.substr(4);
}

// Opens a damaged log with write access (repaired on disk) and read-only (recovered in
// memory, file untouched); both read the same records.
void OpenDamaged(const std::string& path, const std::vector<std::string>& records)
{
    const std::string damaged = zirktest::ReadFile(path);
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
        EXPECT_TRUE(log.IsRecoveredInMemory());
        EXPECT_TRUE(log.LooksLikeLog());
        EXPECT_EQ(ReadAll(log), records);
    }
    EXPECT_EQ(zirktest::ReadFile(path), damaged);
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 0), 1);
    EXPECT_TRUE(log.WasRepaired());
    EXPECT_EQ(log.GetPosition(), 4u) << "at the first record";
    EXPECT_EQ(ReadAll(log), records);
}

} // namespace

TEST(COmnitraceRepairTest, DamagedLogsGetTheirRecordsAndAHeaderBack)
{
    zirktest::TempDir dir;
    const std::map<int, CDeviceInfo> devices{{1, {1, 9, "from the writer"}}};
    const std::string finished = LogBytes(Records(1, 4), Header(devices));
    // A last record whose data holds the text a header begins with.
    RecordFields tricky = Fields(5, 40);
    tricky.data = "....\x12Header Version 1.0 inside a record";
    tricky.length = static_cast<uint32_t>(tricky.data.size());
    const std::string trickyRecords = Records(1, 4) + Record(tricky);
    RecordFields broken = Fields(2);
    const std::string brokenRecord = Record(broken).substr(0, kSmallRecord - 21) + U32(2) + Record(broken).substr(kSmallRecord - 17);
    const std::string damagedRecords = Record(Fields(1)) + brokenRecord + Records(3, 2);
    // The broken record is read all the same: its lengths are sound.
    const std::vector<std::string> damagedRead = Split(1, 4);
    std::vector<std::string> trickyRead = Split(1, 4);
    trickyRead.push_back(Record(tricky));

    // A writer stopped in its second record, longer than its first; an appending one leaves
    // the offset of its old header, a new one 0.
    const std::string secondCut = Record(Fields(2, 300)).substr(0, 200);
    std::mt19937 random(74);
    std::string randomBytes(3000, '\0');
    for (char& c : randomBytes)
        c = static_cast<char>(random());

    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;               // the whole repaired file; empty: check records only
        std::string records;                // the records it keeps
        std::vector<std::string> read;
        bool log = true;                    // false: refused as no log, and left alone
    };
    std::vector<Case> cases = {
        // The writer stopped after its header but before the offset: the file is whole again.
        {"header without offset", WithOffset(finished, 0), finished, Records(1, 4), Split(1, 4)},
        // The header behind the records is kept wherever it ends; the bytes after it go.
        {"header without offset, bytes after it", WithOffset(finished, 0) + U32(0), finished, Records(1, 4),
         Split(1, 4)},
        {"records only", U32(0) + Records(1, 4), "", Records(1, 4), Split(1, 4)},
        {"the header's text inside record data", U32(0) + trickyRecords, "", trickyRecords, trickyRead},
        // An appending writer died: the offset points at where its old header was.
        {"appended, not finished", U32(4 + 2 * kSmallRecord) + Records(1, 4), "", Records(1, 4), Split(1, 4)},
        {"offset past the end", U32(0x10000) + Records(1, 4), "", Records(1, 4), Split(1, 4)},
        {"half a header", U32(0) + Records(1, 4) + Header(devices).substr(0, 30), "", Records(1, 4), Split(1, 4)},
        // Damage inside the records loses nothing: every byte stays, a whole header is found.
        {"damaged, with header", U32(0) + damagedRecords + Header(devices), LogBytes(damagedRecords, Header(devices)),
         damagedRecords, damagedRead},
        {"damaged, no header", U32(0) + damagedRecords, "", damagedRecords, damagedRead},
        {"second record cut, offset zeroed", U32(0) + Record(Fields(1)) + secondCut, "", Record(Fields(1)), Split(1, 1)},
        {"second record cut, offset kept", U32(4 + kSmallRecord) + Record(Fields(1)) + secondCut, "",
         Record(Fields(1)), Split(1, 1)},
        {"random bytes", randomBytes, "", "", {}, false},
        {"a text file", "Notes of the drive test, 14 May.\nCell 0x1F2 dropped twice near the bridge.\n", "", "", {},
         false},
        {"a short text file", "notes\n", "", "", {}, false},
    };
    // A writer stopped inside its first record: an empty log.
    const std::string first = Record(Fields(1, 30));
    for (size_t cut = 1; cut < first.size(); ++cut)
        cases.push_back({"first record cut after " + std::to_string(cut) + " bytes", U32(0) + first.substr(0, cut), "",
                         "", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "damaged.otr";
        zirktest::WriteFile(path, c.bytes);
        if (!c.log) {
            COmnitraceFile look;
            ASSERT_EQ(look.Open(path, 0, 0, 1), 1);
            EXPECT_FALSE(look.LooksLikeLog());
            look.Close();
            EXPECT_EQ(zirktest::ReadFile(path), c.bytes);
            continue;
        }
        OpenDamaged(path, c.read);
        const std::string repaired = zirktest::ReadFile(path);
        if (!c.expected.empty()) {
            EXPECT_EQ(repaired, c.expected);
        }
        EXPECT_EQ(RecordsOf(repaired), c.records);
        COmnitraceFile again;
        ASSERT_EQ(again.Open(path, 0, 0, 1), 1);
        EXPECT_FALSE(again.IsRecoveredInMemory()) << "sound after the repair";
    }
}

// A log whose writer was killed has no header: the one rebuilt says what the Logger's would
// have said, from the records (read in memory, and written by the repair alike).
TEST(COmnitraceRepairTest, AHeaderLostWithItsWriterIsRebuiltFromTheRecords)
{
    zirktest::TempDir dir;
    const std::string path = dir / "killed.otr";
    auto recordOf = [](int32_t source, int32_t device, uint32_t word, SYSTEMTIME time) {
        RecordFields f = Fields(1);
        f.source = source;
        f.device = device;
        f.word = word;
        f.time = time;
        return Record(f);
    };
    const SYSTEMTIME t1{2025, 3, 1, 8, 9, 15, 42, 7};
    const SYSTEMTIME noDate{};
    using Devices = std::map<int, CDeviceInfo>;
    struct Case {
        const char* name;
        std::string records;
        SYSTEMTIME created; // year 0: the time of the repair
        Devices devices;
    };
    const Case cases[] = {
        {"three devices, cut in the fifth record", Records(1, 4) + Record(Fields(5, 30)).substr(0, 40), Fields(1).time,
         {{0, {0, 1, "UE0"}}, {1, {1, 1, "UE1"}}, {2, {2, 0x00050007, "UE2"}}}},
        {"device 0 answering AT first", recordOf(1, 0, 0, t1) + recordOf(1, 0, 1, t1), t1, {{0, {0, 1, "UE0"}}}},
        {"device 2 switching protocol", recordOf(1, 2, 0x00030004, t1) + recordOf(1, 2, 0x00050007, t1), t1,
         {{2, {2, 0x00050007, "UE2"}}}},
        // Only command echoes and a slot out of range: no device, the reader's default entry.
        {"no device record", recordOf(3, 0, 1, t1) + recordOf(1, 7, 1, t1), t1, {{0, {0, 1, "0x00000000"}}}},
        {"first record without a date", recordOf(1, 1, 1, noDate) + recordOf(1, 1, 1, t1), noDate,
         {{1, {1, 1, "UE1"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zirktest::WriteFile(path, U32(0) + c.records);
        for (const int readOnly : {1, 0}) {
            SCOPED_TRACE(readOnly ? "in memory" : "repaired");
            COmnitraceFile log;
            ASSERT_EQ(log.Open(path, 0, 0, readOnly), 1);
            const COmnitraceFileHeaderEx& header = *log.GetLogFileHeader();
            EXPECT_EQ(header.GetDevices(), c.devices);
            const CSystemTime& created = header.GetCreateTime();
            if (c.created.wYear != 0)
                EXPECT_EQ(created, CSystemTime(c.created));
            else
                EXPECT_EQ(created.wYear, GetLocalSystemTime().wYear);
        }
        COmnitraceFile again;
        ASSERT_EQ(again.Open(path, 0, 0, 1), 1);
        EXPECT_FALSE(again.IsRecoveredInMemory());
        EXPECT_EQ(again.GetLogFileHeader()->GetDevices(), c.devices) << "the repair wrote it";
    }
}

// A writer may stop anywhere inside its last record: the repair drops the half record and
// leaves no stray byte before the new header.
TEST(COmnitraceRepairTest, LogCutAtEveryByteOfItsLastRecord)
{
    zirktest::TempDir dir;
    const std::string path = dir / "cut.otr";
    const std::string last = Record(Fields(9, 30));
    for (size_t cut = 0; cut < last.size(); ++cut) {
        SCOPED_TRACE(cut);
        zirktest::WriteFile(path, U32(0) + Records(1, 3) + last.substr(0, cut));
        OpenDamaged(path, Split(1, 3));
        const std::string repaired = zirktest::ReadFile(path);
        EXPECT_EQ(RecordsOf(repaired), Records(1, 3));
        EXPECT_EQ(repaired.substr(4 + 3 * kSmallRecord, 19), ArchiveString("Header Version 1.0"));
    }
}

TEST(COmnitraceRepairTest, AppendingRepairsFirst)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    zirktest::WriteFile(path, U32(0) + Records(1, 2) + Record(Fields(3)).substr(0, 7));
    TraceLogCapture trace;
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 0, 0), 1);
    EXPECT_TRUE(log.WasRepaired());
    ASSERT_EQ(log.WriteMessage(*MessageOf(3)), 1);
    log.Close();
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(path)), Records(1, 3));
    const std::string text = trace.Text();
    EXPECT_NE(text.find("COmnitraceFile::Open"), std::string::npos) << text;
    EXPECT_NE(text.find("File might be corrupt! " + path), std::string::npos) << text;
    EXPECT_NE(text.find("Repair file " + path + " done, header offset:122"), std::string::npos) << text;
}

// A writer killed before its first record leaves the zero offset word alone: a reader that may
// repair finishes it as a log of no records; a writer's own new log is left to the writer.
TEST(COmnitraceRepairTest, FourBytesOfANewLogRepairToAnEmptyLog)
{
    zirktest::TempDir dir;
    const std::string path = dir / "offset-only.otr";
    zirktest::WriteFile(path, U32(0));
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 0), 1) << log.GetLastErrorText();
    EXPECT_TRUE(log.WasRepaired());
    auto message = std::make_shared<CZIRKMessage>();
    EXPECT_FALSE(log.GetNextMessage(message));
    log.Close();
    EXPECT_EQ(zirktest::ReadFile(path).substr(0, 4), U32(4)) << "the header follows the offset word";

    ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
    EXPECT_EQ(log.RepairLogFile(), 0);
    EXPECT_FALSE(log.IsOpen()) << "closed, as the repair found it";
    zirktest::WriteFile(path, "abcd");
    EXPECT_EQ(log.Open(path, 0, 0, 0), 0) << "four other bytes are no log";
}

// ---- merges ----

namespace {

std::string RunProgram(const std::vector<std::string>& argv, int* exitCode = nullptr)
{
    ProcessRequest request;
    request.argv = argv;
    const ProcessResult r = CProcessRunner::Run(request);
    EXPECT_TRUE(r.started) << r.error;
    if (exitCode)
        *exitCode = r.exitCode;
    return r.out;
}

} // namespace

TEST(COmnitraceMergeTest, MergedLogHoldsTheRecordsInOrderWithADefaultHeader)
{
    zirktest::TempDir dir;
    const std::string a = dir / "a.otr", b = dir / "b.otr", c = dir / "c.otr", merged = dir / "merged.otr";
    WriteLog(a, 1, 3, 10, {{1, {1, 2, "a"}}});
    WriteLog(b, 10, 2, 500);
    WriteLog(c, 20, 1);
    const std::string aBytes = zirktest::ReadFile(a), bBytes = zirktest::ReadFile(b);
    ASSERT_EQ(COmnitraceFile::MergeOmnitraceFiles(merged, {a, b, c}), 1u);
    const std::string out = zirktest::ReadFile(merged);

    const uint32_t expectedOffset = 4 + 3 * kSmallRecord + 2 * (49 + 500) + kSmallRecord;
    EXPECT_EQ(out.substr(0, 4), U32(expectedOffset));
    EXPECT_EQ(aBytes, zirktest::ReadFile(a)) << "sources are only read";
    EXPECT_EQ(bBytes, zirktest::ReadFile(b));

    // The merged records are the sources' records, byte for byte, in order.
    zirktest::WriteFile(dir / "inputs.rec", RecordsOf(aBytes) + RecordsOf(bBytes) + RecordsOf(zirktest::ReadFile(c)));
    zirktest::WriteFile(dir / "merged.rec", RecordsOf(out));
    int code = -1;
    RunProgram({"cmp", dir / "inputs.rec", dir / "merged.rec"}, &code);
    EXPECT_EQ(code, 0);

    COmnitraceFile log;
    ASSERT_EQ(log.Open(merged, 0, 0, 1), 1);
    CDeviceInfo info;
    EXPECT_EQ(log.GetLogFileHeader()->GetDeviceInfo(1, info), 0) << "the sources' headers are not carried over";
    ASSERT_EQ(log.GetLogFileHeader()->GetDeviceInfo(0, info), 1);
    EXPECT_EQ(info, CDeviceInfo(0, 1, "0x00000000"));
    std::vector<std::string> expected = Split(1, 3);
    for (const auto& r : Split(10, 2, 500))
        expected.push_back(r);
    expected.push_back(Record(Fields(20)));
    EXPECT_EQ(ReadAll(log), expected);
    log.Close();

    // Into one of its own sources.
    ASSERT_EQ(COmnitraceFile::MergeOmnitraceFiles(a, {a, b}), 1u);
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(a)), RecordsOf(aBytes) + RecordsOf(bBytes));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 6) << "no temporary file is left";
}

TEST(COmnitraceMergeTest, AFailedMergeSaysSoAndLeavesTheDestinationAsItWas)
{
    zirktest::TempDir dir;
    const std::string a = dir / "a.otr", merged = dir / "merged.otr", empty = dir / "empty.otr";
    WriteLog(a, 1, 2);
    zirktest::WriteFile(empty, "");
    zirktest::WriteFile(merged, "an older file");
    TraceLogCapture trace;
    EXPECT_EQ(COmnitraceFile::MergeOmnitraceFiles(merged, {a, dir / "missing.otr"}), 0u);
    EXPECT_EQ(COmnitraceFile::MergeOmnitraceFiles(merged, {a, empty}), 0u);
    EXPECT_EQ(zirktest::ReadFile(merged), "an older file");
    EXPECT_NE(trace.Text().find("Open file " + dir / "missing.otr" + " failed, code:"), std::string::npos);

    // A destination that a writer holds is not replaced under it.
    COmnitraceFile writer;
    ASSERT_EQ(writer.Open(merged, 1, 1, 0), 1);
    EXPECT_EQ(COmnitraceFile::MergeOmnitraceFiles(merged, {a}), 0u);
    EXPECT_EQ(COmnitraceFile::MergeBinLogFiles(merged, std::vector<std::string>{a}), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

// Two logs opened for appending: the source's records land where the destination's header
// was, and the destination's Close writes the header after them.
TEST(COmnitraceMergeTest, PairMergeAppendsAtTheHeaderOffset)
{
    zirktest::TempDir dir;
    const std::string a = dir / "a.otr", b = dir / "b.otr";
    WriteLog(a, 1, 2);
    WriteLog(b, 5, 3);
    COmnitraceFile destination, source;
    ASSERT_EQ(destination.Open(a, 1, 0, 0), 1);
    ASSERT_EQ(source.Open(b, 1, 0, 0), 1);
    COmnitraceFile::LogMergeInfo info{&source, &destination};
    ASSERT_EQ(COmnitraceFile::MergeOmnitraceFiles(&info), 1u);
    source.Close();
    destination.Close();
    const std::string out = zirktest::ReadFile(a);
    EXPECT_EQ(out.substr(0, 4), U32(4 + 5 * kSmallRecord));
    EXPECT_EQ(RecordsOf(out), Records(1, 2) + Records(5, 3));
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(b)), Records(5, 3));

    COmnitraceFile::LogMergeInfo self{&destination, &destination};
    ASSERT_EQ(destination.Open(a, 1, 0, 0), 1);
    EXPECT_EQ(COmnitraceFile::MergeOmnitraceFiles(&self), 0u) << "never into itself";
    COmnitraceFile::LogMergeInfo none{nullptr, &destination};
    EXPECT_EQ(COmnitraceFile::MergeOmnitraceFiles(&none), 0u);
}

TEST(COmnitraceMergeTest, RawMergesConcatenate)
{
    zirktest::TempDir dir;
    const std::string one = dir / "one.bin", two = dir / "two.bin", merged = dir / "merged.bin";
    zirktest::WriteFile(one, std::string("first\0part", 10));
    std::string big(5 * 1024 * 1024 + 7, '\0'); // more than one copy buffer
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 13);
    zirktest::WriteFile(two, big);

    ASSERT_EQ(COmnitraceFile::MergeBinLogFiles(merged, std::vector<std::string>{one, two, one}), 1u);
    int code = -1;
    const std::string cat = RunProgram({"cat", one, two, one}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(zirktest::ReadFile(merged) == cat) << "cat of the inputs equals the merge";

    EXPECT_EQ(COmnitraceFile::MergeBinLogFiles(merged, std::vector<std::string>{one, dir / "missing.bin", two}), 0u);
    EXPECT_TRUE(zirktest::ReadFile(merged) == cat) << "a failed merge leaves the destination as it was";

    // The pair form appends, creating a missing destination, and never copies a file into itself.
    const std::string pair = dir / "pair.bin";
    ASSERT_EQ(COmnitraceFile::MergeBinLogFiles(pair, one), 1u);
    ASSERT_EQ(COmnitraceFile::MergeBinLogFiles(pair, two), 1u);
    EXPECT_TRUE(zirktest::ReadFile(pair) == RunProgram({"cat", one, two}));
    EXPECT_EQ(COmnitraceFile::MergeBinLogFiles(pair, pair), 0u);
    EXPECT_EQ(COmnitraceFile::MergeBinLogFiles(pair, dir / "missing.bin"), 0u);
    EXPECT_EQ(zirktest::ReadFile(pair).size(), 10 + big.size());
}
