#include "LogTestSupport.h"

#include "core/CNotifierHost.h"
#include "platform/CFileException.h"
#include "storage/CDiskManager.h"
#include "storage/COpenFileRegistry.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace logtest;

namespace {

constexpr uint32_t kSmall = 49 + 10; // a record of Fields(n) with 10 data bytes

std::string DataOf(const CZIRKMessage& m)
{
    return m.GetRawData() ? std::string(reinterpret_cast<const char*>(m.GetRawData()), m.GetDataLength()) : "";
}

class NotifierCapture : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon icon) override
    {
        texts.push_back(text);
        icons.push_back(icon);
    }
    std::vector<std::string> texts;
    std::vector<Icon> icons;
};

} // namespace

TEST(COmnitraceFileTest, EmptyLogIsItsOffsetAndTheDefaultHeader)
{
    zirktest::TempDir dir;
    const std::string path = dir / "empty.otr";
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
        log.GetLogFileHeader()->SetCreateTime(kCreated);
        log.Close();
    }
    EXPECT_EQ(zirktest::ReadFile(path), LogBytes("", Header({})));

    // A log of no records opens all the same, with the default device entry.
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    EXPECT_EQ(log.GetHeaderPosition(), 4u);
    CDeviceInfo info;
    ASSERT_EQ(log.GetLogFileHeader()->GetDeviceInfo(0, info), 1);
    EXPECT_EQ(info, CDeviceInfo(0, 1, "0x00000000"));
    EXPECT_EQ(log.GetLogFileHeader()->GetDeviceInfo(1, info), 0);
    EXPECT_EQ(log.GetNextMessage(std::make_shared<CZIRKMessage>()), 0);
}

TEST(COmnitraceFileTest, SmallLogBytesWrittenByRecordOrThroughAnArchive)
{
    zirktest::TempDir dir;
    const std::map<int, CDeviceInfo> devices{{2, {2, 7, "second device"}}, {0, {0, 1, "0x1234"}}};
    const std::string expected = LogBytes(Records(100, 3), Header(devices));

    WriteLog(dir / "records.otr", 100, 3, 10, devices);
    EXPECT_EQ(zirktest::ReadFile(dir / "records.otr"), expected);

    // A writer that stores messages itself, through an archive over the log.
    COmnitraceFile log;
    ASSERT_EQ(log.Open(dir / "archive.otr", 1, 1, 0), 1);
    log.GetLogFileHeader()->SetCreateTime(kCreated);
    for (const auto& [number, info] : devices)
        log.GetLogFileHeader()->SetDeviceInfo(info);
    {
        CArchive ar(&log, CArchive::store);
        for (uint64_t n = 100; n < 103; ++n)
            ASSERT_TRUE(MessageOf(n)->Serialize(ar));
        ar.Close();
    }
    log.Close();
    EXPECT_EQ(zirktest::ReadFile(dir / "archive.otr"), expected);

    ASSERT_EQ(log.Open(dir / "records.otr", 0, 0, 1), 1);
    EXPECT_EQ(ReadAll(log), Split(100, 3));
    CDeviceInfo info;
    ASSERT_EQ(log.GetLogFileHeader()->GetDeviceInfo(2, info), 1);
    EXPECT_EQ(info, devices.at(2));
    EXPECT_EQ(log.GetLogFileHeader()->GetCreateTime(), CSystemTime(kCreated));

    // Every field of a record comes back.
    log.SeekToBegin();
    log.Seek(int64_t{4}, CFile::begin);
    auto m = std::make_shared<CZIRKMessage>();
    ASSERT_EQ(log.GetNextMessage(m), 1);
    EXPECT_EQ(m->GetMessageNumber(), 100u);
    EXPECT_EQ(m->GetProtocol(), 7);
    EXPECT_EQ(m->GetFlag(), 5);
    EXPECT_EQ(m->GetStoredDevice(), 1);
    EXPECT_EQ(m->GetTargetTs(), 100000u);
    EXPECT_EQ(m->GetStoredLogSrc(), 100);
    EXPECT_EQ(m->GetPCTime(), CSystemTime(Fields(100).time));
    EXPECT_EQ(DataOf(*m), Fields(100).data);
}

TEST(COmnitraceFileTest, HeadersAsOlderAndOtherWritersLeftThem)
{
    zirktest::TempDir dir;
    const std::string records = Records(1, 2);
    // Fields 1 to 8 only.
    const std::string path = dir / "old.otr";
    zirktest::WriteFile(path, LogBytes(records, Header({}, false, "0xABCD")));
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, 0), 1);
        CDeviceInfo info;
        ASSERT_EQ(log.GetLogFileHeader()->GetDeviceInfo(0, info), 1);
        EXPECT_EQ(info, CDeviceInfo(0, 1, "0xABCD")) << "the default entry carries the hex text";
        EXPECT_EQ(ReadAll(log), Split(1, 2));
        log.Close();
    }
    EXPECT_EQ(zirktest::ReadFile(path), LogBytes(records, Header({{0, {0, 1, "0xABCD"}}}, true, "0xABCD")))
        << "closing from reading with write access gives the header its extension";

    // The same device number twice: the first entry read wins.
    Bytes twice;
    twice.Raw(Header({}, false)).Raw(ArchiveString("headerexversion0.7")).U32(2);
    twice.U32(1).U32(5).Raw(ArchiveString("first")).U32(1).U32(6).Raw(ArchiveString("second")).U32(0);
    zirktest::WriteFile(path, LogBytes(records, twice.Str()));
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    CDeviceInfo info;
    ASSERT_EQ(log.GetLogFileHeader()->GetDeviceInfo(1, info), 1);
    EXPECT_EQ(info, CDeviceInfo(1, 5, "first"));
    EXPECT_EQ(log.GetLogFileHeader()->GetDevices().size(), 1u);
    EXPECT_EQ(log.GetLogFileHeader()->GetExVersion(), "HeaderExVersion0.7");

    // A device count the file cannot hold is not trusted.
    Bytes liar;
    liar.Raw(Header({}, false)).Raw(ArchiveString("HeaderExVersion0.7")).U32(0x7FFFFFFF).U32(0);
    zirktest::WriteFile(path, LogBytes(records, liar.Str()));
    COmnitraceFile other;
    ASSERT_EQ(other.Open(path, 0, 0, 1), 1) << "read as a damaged log";
    EXPECT_TRUE(other.IsRecoveredInMemory());
    EXPECT_EQ(ReadAll(other), Split(1, 2));
}

// A header that reads is taken wherever it ends: what follows it is no damage, and every path
// that writes the header again (appending, turning a reader into a writer) keeps it and drops
// only the bytes after it. A header cut short is damage: the records stay, the header goes.
TEST(COmnitraceFileTest, HeaderFollowedByOtherBytesIsKept)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        zirktest::WriteFile(path, c.bytes);
        {
            COmnitraceFile log;
            ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
            EXPECT_EQ(log.IsRecoveredInMemory(), !c.reads);
            EXPECT_EQ(log.GetHeaderPosition(), 4u + 3 * kSmall);
            EXPECT_EQ(ReadAll(log), Split(1, 3));
            const COmnitraceFileHeaderEx& header = *log.GetLogFileHeader();
            EXPECT_EQ(header.GetDevices(), c.devices);
            EXPECT_EQ(header.GetCreateTime() == CSystemTime(kCreated), c.reads);
            EXPECT_EQ(header.GetHexText(), c.hex);
        }
        EXPECT_EQ(zirktest::ReadFile(path), c.bytes) << "a read-only reader changes nothing";

        // The same appended to, once by an appending open and once by a reader turned writer.
        const std::string appended = LogBytes(Records(1, 4), Header(c.devices, true, c.hex));
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(turned ? "ToWriting" : "appending open");
            zirktest::WriteFile(path, c.bytes);
            {
                COmnitraceFile log;
                const bool opened = turned ? log.Open(path, 0, 0, 0) == 1 && log.ToWriting() == 1
                                           : log.Open(path, 1, 0, 0) == 1;
                ASSERT_TRUE(opened);
                EXPECT_EQ(log.WasRepaired(), !c.reads);
                ASSERT_EQ(log.WriteMessage(*MessageOf(4)), 1);
                log.Close();
            }
            const std::string written = zirktest::ReadFile(path);
            if (c.reads) {
                EXPECT_EQ(written, appended);
            }
            EXPECT_EQ(RecordsOf(written), Records(1, 4));
        }
    }
}

// Lengths that break a bound are skipped the same way by every reader: the record holds no
// data bytes, and the next record is read from the right place.
TEST(COmnitraceFileTest, RecordsWithBadLengthsAreSkippedInStep)
{
    zirktest::TempDir dir;
    RecordFields empty = Fields(2, 0);
    RecordFields huge = Fields(3, 0);
    huge.length = 70000; // longer than a record may carry: no data follows
    RecordFields longOmnitrace = Fields(4, 3000);
    longOmnitrace.word = 1;
    const std::string records = Record(Fields(1)) + Record(empty) + Record(huge) + Record(longOmnitrace) + Record(Fields(5));
    const std::string path = dir / "odd.otr";
    zirktest::WriteFile(path, LogBytes(records, Header({})));

    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    struct Expect {
        uint64_t number;
        size_t data;
        uint32_t size;
    } expected[] = {{1, 10, kSmall}, {2, 0, 49}, {3, 0, 49}, {4, 3000, 3049}, {5, 10, kSmall}};
    for (const auto& e : expected) {
        auto m = std::make_shared<CZIRKMessage>();
        ASSERT_EQ(log.GetNextMessage(m), 1) << e.number;
        EXPECT_EQ(m->GetMessageNumber(), e.number);
        EXPECT_EQ(m->GetDataLength(), e.data);
    }
    EXPECT_EQ(log.GetNextMessage(std::make_shared<CZIRKMessage>()), 0);
    EXPECT_EQ(log.GetPosition(), log.GetHeaderPosition());

    // New messages from the log skip them in the same step.
    log.Seek(int64_t{4}, CFile::begin);
    for (const auto& e : expected) {
        const auto m = log.GetNextMessage();
        ASSERT_TRUE(m) << e.number;
        EXPECT_EQ(m->GetMessageNumber(), e.number);
        EXPECT_EQ(m->GetDataLength(), e.data);
    }
    EXPECT_FALSE(log.GetNextMessage());

    log.Seek(int64_t{4}, CFile::begin);
    uint64_t offset = 4;
    for (const auto& e : expected) {
        COmnitraceFile::RecordInfo info;
        ASSERT_EQ(log.GetNextRecordInfo(info), 1) << e.number;
        EXPECT_EQ(info.number, e.number);
        EXPECT_EQ(info.offset, offset);
        EXPECT_EQ(info.size, e.size);
        EXPECT_EQ(info.constant, 1u);
        offset += e.size;
    }
    COmnitraceFile::RecordInfo info;
    EXPECT_EQ(log.GetNextRecordInfo(info), 0);

    // A message longer than a record may carry is written in the same form.
    COmnitraceFile writer;
    ASSERT_EQ(writer.Open(dir / "written.otr", 1, 1, 0), 1);
    const std::string big(70000, 'b');
    CZIRKMessage bigMessage(0, 1, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(big.data())), 70000, 0, 1, 0);
    ASSERT_EQ(writer.WriteMessage(bigMessage), 1);
    ASSERT_EQ(writer.WriteMessage(*MessageOf(9)), 1);
    writer.Close();
    const std::string written = RecordsOf(zirktest::ReadFile(dir / "written.otr"));
    ASSERT_EQ(written.size(), 49u + kSmall);
    EXPECT_EQ(written.substr(24, 4), U32(70000));
    EXPECT_EQ(written.substr(49), Record(Fields(9)));
}

// A reader that passes one message again and again gets each record as a fresh message would
// Reads the log at `path` to its end and expects exactly these records, in order: into one
// message again and again; as a new message per record, which holds the same record; and
// into a message that began as a new one, its data inline.
static void ExpectReadsBack(const std::string& path, const std::vector<RecordFields>& fields)
{
    COmnitraceFile log, fresh, loaded;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    ASSERT_EQ(fresh.Open(path, 0, 0, 1), 1);
    ASSERT_EQ(loaded.Open(path, 0, 0, 1), 1);
    auto message = std::make_shared<CZIRKMessage>();
    std::shared_ptr<CZIRKMessage> startedNew;
    for (const RecordFields& f : fields) {
        ASSERT_EQ(log.GetNextMessage(message), 1) << f.number;
        EXPECT_EQ(message->GetMessageNumber(), f.number);
        EXPECT_EQ(DataOf(*message), f.data) << f.number;
        EXPECT_EQ(message->GetDataLength(), f.data.size());

        const auto made = fresh.GetNextMessage();
        ASSERT_TRUE(made) << f.number;
        EXPECT_EQ(tracetest::Store({made}), tracetest::Store({message})) << f.number;
        EXPECT_EQ(DataOf(*made), f.data) << f.number;

        if (!startedNew)
            startedNew = loaded.GetNextMessage();
        else
            ASSERT_EQ(loaded.GetNextMessage(startedNew), 1) << f.number;
        ASSERT_TRUE(startedNew);
        EXPECT_EQ(tracetest::Store({startedNew}), tracetest::Store({message})) << f.number;
    }
    EXPECT_EQ(log.GetNextMessage(message), 0);
    EXPECT_FALSE(fresh.GetNextMessage());
}

// hold it, longer and shorter ones in turn.
TEST(COmnitraceFileTest, OneMessageReadAgainHoldsEachRecord)
{
    zirktest::TempDir dir;
    std::vector<RecordFields> fields;
    for (size_t n : {size_t{10}, size_t{2000}, size_t{0}, size_t{3}, size_t{70000}, size_t{2000}, size_t{1}}) {
        RecordFields f = Fields(fields.size() + 1, n > 65536 ? 0 : n);
        f.length = static_cast<uint32_t>(n);
        fields.push_back(f);
    }
    std::string records;
    for (const RecordFields& f : fields)
        records += Record(f);
    const std::string path = dir / "mixed.otr";
    zirktest::WriteFile(path, LogBytes(records, Header({})));

    ExpectReadsBack(path, fields);
}

// The reader keeps 256 KiB of the file at a time: records of the largest size and odd sizes
// end at every place of it, and many of them lie across two fills.
TEST(COmnitraceFileTest, RecordsAcrossTheReadBufferReadWhole)
{
    zirktest::TempDir dir;
    std::vector<RecordFields> fields;
    std::string records;
    for (uint64_t number = 1; number <= 40; ++number) {
        const size_t n = number % 3 == 0 ? 65536 : (number * 7919) % 65536 + 1;
        fields.push_back(Fields(number, n));
        records += Record(fields.back());
    }
    const std::string path = dir / "large.otr";
    zirktest::WriteFile(path, LogBytes(records, Header({})));

    ExpectReadsBack(path, fields);

    COmnitraceFile walked;
    ASSERT_EQ(walked.Open(path, 0, 0, 1), 1);
    COmnitraceFile::RecordInfo info;
    uint64_t offset = 4;
    for (const RecordFields& f : fields) {
        ASSERT_EQ(walked.GetNextRecordInfo(info), 1) << f.number;
        EXPECT_EQ(info.number, f.number);
        EXPECT_EQ(info.offset, offset);
        EXPECT_EQ(info.size, 49 + f.data.size());
        offset += info.size;
    }
    EXPECT_EQ(walked.GetNextRecordInfo(info), 0);
}

// From its second buffer on, a writer hands the full buffers to the file on a thread of its own:
// the log holds the same bytes however long it is, and what was handed over (WriteHeld) is in
// the file for any other reader at once.
TEST(COmnitraceFileTest, LogsOfAnyLengthAreTheirRecordsAndHeader)
{
    constexpr size_t kData = 1000;
    constexpr uint64_t kBytes = 49 + kData;
    for (const int count : {1, 250, 600, 3000}) { // one buffer, two, a run of 1 MiB pieces
        SCOPED_TRACE(count);
        zirktest::TempDir dir;
        const std::string path = dir / "log.otr";
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
        log.GetLogFileHeader()->SetCreateTime(kCreated);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(log.WriteMessage(*MessageOf(static_cast<uint64_t>(i) + 1, kData)), 1);
            if (i + 1 == count / 2) {
                log.WriteHeld();
                EXPECT_EQ(zirktest::ReadFile(path).size(), 4 + kBytes * static_cast<uint64_t>(i + 1));
                EXPECT_EQ(log.GetPosition(), 4 + kBytes * static_cast<uint64_t>(i + 1));
            }
        }
        log.Close();
        EXPECT_TRUE(zirktest::ReadFile(path) == LogBytes(Records(1, count, kData), Header({})));
    }
}

// Past its first buffer a reader takes 1 MiB pieces read ahead, records lying across them. One
// that seeks or closes while a piece is being read ahead: the piece is waited for and dropped,
// the next record is the one at the new place, and the records stay as they were.
TEST(COmnitraceFileTest, SeekOrCloseWhileReadingAhead)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    static constexpr uint64_t kCount = 3000, kData = 1000, kBytes = 49 + kData;
    WriteLog(path, 1, kCount, kData);
    const std::string bytes = zirktest::ReadFile(path);
    auto expectRecord = [](const std::shared_ptr<CZIRKMessage>& m, uint64_t number) {
        ASSERT_TRUE(m) << number;
        ASSERT_EQ(m->GetMessageNumber(), number);
        ASSERT_EQ(m->GetDataLength(), kData);
        const uint8_t* data = m->GetRawData();
        ASSERT_EQ(data[0], static_cast<uint8_t>(number * 31)) << number;
        ASSERT_EQ(data[kData - 1], static_cast<uint8_t>(number * 31 + kData - 1)) << number;
    };
    for (const int readOnly : {1, 0}) {
        SCOPED_TRACE(readOnly);
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, readOnly), 1);
        for (uint64_t number = 1; number <= 1000; ++number)
            expectRecord(log.GetNextMessage(), number);
        log.Seek(static_cast<int64_t>(4 + 9 * kBytes), CFile::begin);
        for (uint64_t number = 10; number <= kCount; ++number)
            expectRecord(log.GetNextMessage(), number);
        EXPECT_FALSE(log.GetNextMessage());
        log.Seek(static_cast<int64_t>(4 + 1500 * kBytes), CFile::begin);
        for (uint64_t number = 1501; number <= 2500; ++number)
            expectRecord(log.GetNextMessage(), number);
        log.Close();
        // A reader with write access writes its header back as it holds it.
        const std::string after = zirktest::ReadFile(path);
        EXPECT_TRUE(readOnly ? after == bytes : RecordsOf(after) == RecordsOf(bytes));
    }
}

// A log cut short after a reader opened it (its header and records behind the cut gone): the
// pieces asked for ahead end early or hold nothing, and the reader gives each whole record
// before the cut, then none, whichever piece the cut falls in.
TEST(COmnitraceFileTest, ALogCutWhileReadAheadGivesItsWholeRecords)
{
    static constexpr uint64_t kCount = 4000, kData = 1000, kBytes = 49 + kData;
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    WriteLog(path, 1, kCount, kData);
    struct Case {
        const char* where;
        uint64_t cut;
    } cases[] = {
        {"in the first streamed buffer", 1200 * 1024},
        {"in the first piece ahead", 1800 * 1024},
        {"in the second piece ahead", 2600 * 1024},
        {"in the third piece ahead, on the first thread again", 3600 * 1024},
        {"on a record's end", 4 + 1500 * kBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string copy = dir / "cut.otr";
        zirktest::WriteFile(copy, zirktest::ReadFile(path));
        COmnitraceFile log;
        ASSERT_EQ(log.Open(copy, 0, 0, 1), 1);
        ASSERT_EQ(truncate(copy.c_str(), static_cast<off_t>(c.cut)), 0);
        uint64_t number = 0;
        while (const auto m = log.GetNextMessage()) {
            ASSERT_EQ(m->GetMessageNumber(), ++number);
            ASSERT_EQ(m->GetDataLength(), kData);
            ASSERT_EQ(m->GetRawData()[kData - 1], static_cast<uint8_t>(number * 31 + kData - 1)) << number;
        }
        EXPECT_EQ(number, (c.cut - 4) / kBytes);
    }
}

TEST(COmnitraceFileTest, ARecordRunningPastTheHeaderIsNotRead)
{
    zirktest::TempDir dir;
    RecordFields lying = Fields(2, 10);
    lying.length = 100; // claims more data than lies before the header
    const std::string records = Record(Fields(1)) + Record(lying);
    const std::string path = dir / "lying.otr";
    zirktest::WriteFile(path, LogBytes(records, Header({})));
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    auto first = std::make_shared<CZIRKMessage>();
    EXPECT_EQ(log.GetNextMessage(first), 1);
    auto second = tracetest::Message(0, "untouched");
    EXPECT_EQ(log.GetNextMessage(second), 0);
    EXPECT_EQ(DataOf(*second), "untouched");
    EXPECT_FALSE(log.GetNextMessage());
    EXPECT_EQ(log.GetPosition(), 4u + kSmall) << "the position stays at the record";
}

TEST(COmnitraceFileTest, SeekWriteAndOpenEdges)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    WriteLog(path, 1, 3);
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
    ASSERT_EQ(log.GetNextMessage(std::make_shared<CZIRKMessage>()), 1);
    EXPECT_EQ(log.Seek(0L, 0u), 0);
    EXPECT_EQ(log.Seek(0L, 2u), 0);
    EXPECT_EQ(log.GetPosition(), 4u + kSmall) << "a seek by 0 does not move";
    EXPECT_EQ(log.Seek(4L + kSmall, 0u), 4 + static_cast<long>(kSmall));
    auto m = std::make_shared<CZIRKMessage>();
    ASSERT_EQ(log.GetNextMessage(m), 1);
    EXPECT_EQ(m->GetMessageNumber(), 2u);
    EXPECT_EQ(log.Seek(-2147483647L - 1, 0u), static_cast<long>(0x80000000u)) << "a 32-bit offset from 2 GiB up";
    EXPECT_EQ(log.GetPosition(), 0x80000000u);
    log.Close();

    TraceLogCapture trace;
    EXPECT_EQ(log.Open("", 0, 0, 1), 0);
    EXPECT_EQ(log.Open(dir / "missing.otr", 0, 0, 1), 0);
    EXPECT_FALSE(log.GetLastErrorText().empty());
    const std::string text = trace.Text();
    EXPECT_EQ(text.find("Open file  error"), std::string::npos) << "an empty path logs nothing";
    EXPECT_NE(text.find("COmnitraceFile::Open"), std::string::npos);
    EXPECT_NE(text.find("missing.otr error: 2, 2"), std::string::npos) << text;

    // A write of nothing writes nothing.
    ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
    log.Write("x", 0);
    EXPECT_EQ(log.GetLength(), 4u);
}

TEST(COmnitraceFileTest, AppendingCutsTheHeaderAndWritesItAgain)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    const std::map<int, CDeviceInfo> devices{{1, {1, 3, "kept"}}};
    WriteLog(path, 1, 2, 10, devices);
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 0, 0), 1);
        EXPECT_EQ(log.GetLength(), 4u + 2 * kSmall) << "the old header is cut off";
        uint32_t offset = 0;
        zirktest::ReadFile(path).copy(reinterpret_cast<char*>(&offset), 4);
        EXPECT_EQ(offset, 4u + 2 * kSmall) << "the old offset stays until Close";
        ASSERT_EQ(log.WriteMessage(*MessageOf(3)), 1);
        log.Close();
    }
    EXPECT_EQ(zirktest::ReadFile(path), LogBytes(Records(1, 3), Header(devices)));

    // A file too short to hold an offset is begun afresh.
    zirktest::WriteFile(path, "ab");
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 0, 0), 1);
    log.GetLogFileHeader()->SetCreateTime(kCreated);
    log.Close();
    EXPECT_EQ(zirktest::ReadFile(path), LogBytes("", Header({})));
}

TEST(COmnitraceFileTest, SwitchingBetweenWritingAndReading)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    COpenFileRegistry& open = *CDiskManager::ProcessOpenFiles();
    COmnitraceFile log;

    // A log of nothing but its offset is deleted.
    ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
    EXPECT_TRUE(open.Contains(path)) << "the disk manager leaves a log being written alone";
    EXPECT_EQ(log.ToReading(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(open.Contains(path));

    ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
    log.GetLogFileHeader()->SetCreateTime(kCreated);
    ASSERT_EQ(log.WriteMessage(*MessageOf(1)), 1);
    ASSERT_EQ(log.WriteMessage(*MessageOf(2)), 1);
    EXPECT_EQ(log.ToWriting(), 0) << "already writing";
    ASSERT_EQ(log.ToReading(), 1);
    EXPECT_FALSE(open.Contains(path));
    EXPECT_EQ(log.GetHeaderPosition(), 4u + 2 * kSmall);
    EXPECT_EQ(log.GetPosition(), log.GetHeaderPosition()) << "at the header, not the first record";
    EXPECT_EQ(zirktest::ReadFile(path), LogBytes(Records(1, 2), Header({})));
    log.Seek(int64_t{4}, CFile::begin);
    EXPECT_EQ(ReadAll(log), Split(1, 2));

    ASSERT_EQ(log.ToWriting(), 1);
    EXPECT_TRUE(open.Contains(path));
    ASSERT_EQ(log.WriteMessage(*MessageOf(3)), 1);
    log.Close();
    EXPECT_FALSE(open.Contains(path));
    EXPECT_EQ(zirktest::ReadFile(path), LogBytes(Records(1, 3), Header({})))
        << "the header stays in memory from writing to reading and back";
}

TEST(COmnitraceFileTest, ToWritingRefusedWhileAnotherWriterHoldsTheLog)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    WriteLog(path, 1, 2);
    auto notifier = std::make_shared<NotifierCapture>();
    CNotifierHost::Instance().Set(notifier);
    TraceLogCapture trace;

    COmnitraceFile reader;
    ASSERT_EQ(reader.Open(path, 0, 0, 1), 1);
    CFile writer;
    ASSERT_TRUE(writer.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite));
    EXPECT_EQ(reader.ToWriting(), 0);
    CNotifierHost::Instance().Set(nullptr);
    ASSERT_EQ(notifier->texts.size(), 1u);
    EXPECT_EQ(notifier->texts[0], "Error re-opening file for writing.");
    EXPECT_EQ(notifier->icons[0], INotifier::Error);
    EXPECT_NE(trace.Text().find("Open file " + path + " error, reason:"), std::string::npos);
}

TEST(COmnitraceFileTest, ReadOnlyOpenAndCloseNeverWriteTheFile)
{
    zirktest::TempDir dir;
    const std::string finished = dir / "finished.otr";
    WriteLog(finished, 1, 3);
    const std::string unfinished = dir / "unfinished.otr";
    zirktest::WriteFile(unfinished, U32(0) + Records(1, 3));

    for (const std::string& path : {finished, unfinished}) {
        SCOPED_TRACE(path);
        const std::string before = zirktest::ReadFile(path);
        AgeFile(path);
        const timespec written = WriteTime(path);
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
        EXPECT_EQ(ReadAll(log), Split(1, 3));
        log.GetLogFileHeader()->SetDeviceInfo(CDeviceInfo(2, 2, "not stored"));
        log.Close();
        EXPECT_EQ(zirktest::ReadFile(path), before);
        EXPECT_TRUE(SameTime(WriteTime(path), written));
    }

    // With write access the header is written back in place, with the default entry that
    // reading added; a second time the same bytes, at a new time.
    const std::string rewritten = LogBytes(Records(1, 3), Header({{0, {0, 1, "0x00000000"}}}));
    for (int round = 0; round < 2; ++round) {
        AgeFile(finished);
        const timespec written = WriteTime(finished);
        COmnitraceFile log;
        ASSERT_EQ(log.Open(finished, 0, 0, 0), 1);
        log.Close();
        EXPECT_EQ(zirktest::ReadFile(finished), rewritten);
        EXPECT_FALSE(SameTime(WriteTime(finished), written));
    }
}

TEST(COmnitraceFileTest, WritersRefuseToPassFourGiB)
{
    zirktest::TempDir dir;
    const std::string path = dir / "full.otr";
    TraceLogCapture trace;
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
        // A sparse file: the records end just short of the limit.
        log.Seek(static_cast<int64_t>(COmnitraceFile::kMaxRecordsEnd - kSmall - 1), CFile::begin);
        ASSERT_EQ(log.WriteMessage(*MessageOf(1)), 1);
        EXPECT_EQ(log.WriteMessage(*MessageOf(2)), 0);
        try {
            log.Write("xx", 2);
            ADD_FAILURE() << "a write past the limit went through";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.Error(), EFBIG);
        }
        log.Close();
    }
    EXPECT_NE(trace.Text().find("a log may not pass 4 GiB"), std::string::npos);
    {
        CFile raw;
        ASSERT_TRUE(raw.Open(path, CFile::modeRead | CFile::shareDenyNone));
        uint32_t offset = 0;
        ASSERT_EQ(raw.Read(&offset, 4), 4u);
        EXPECT_EQ(offset, COmnitraceFile::kMaxRecordsEnd - 1) << "the header still fits";
    }
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 0, 0), 1);
    EXPECT_EQ(log.WriteMessage(*MessageOf(3)), 0) << "appending refuses as well";
    log.Close();

    // A merge that would pass the limit fails before it copies anything.
    WriteLog(dir / "small.otr", 1, 2);
    EXPECT_EQ(COmnitraceFile::MergeOmnitraceFiles(dir / "merged.otr", {dir / "small.otr", path}), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "merged.otr"));
}

namespace {

// What every reader may and may not do while a writer holds the log; the log is unchanged.
void CheckReadersBesideAWriter(const std::string& path, const std::string& written)
{
    COmnitraceFile reader;
    ASSERT_EQ(reader.Open(path, 0, 0, 1), 1) << "a read-only reader reads what was written so far";
    EXPECT_TRUE(reader.IsRecoveredInMemory());
    EXPECT_EQ(reader.GetHeaderPosition(), 4u + 3 * kSmall);
    EXPECT_EQ(ReadAll(reader), Split(1, 3));
    EXPECT_EQ(reader.RepairLogFile(), 0) << "never repaired under its writer";
    reader.Close();

    COmnitraceFile withWriteAccess;
    EXPECT_EQ(withWriteAccess.Open(path, 0, 0, 0), 0);
    COmnitraceFile secondWriter;
    EXPECT_EQ(secondWriter.Open(path, 1, 0, 0), 0);
    EXPECT_EQ(secondWriter.Open(path, 1, 1, 0), 0);
    EXPECT_EQ(zirktest::ReadFile(path), written);
}

} // namespace

TEST(COmnitraceFileTest, ALogHeldByAWriterIsNeverRepairedOrRewritten)
{
    zirktest::TempDir dir;
    const std::string path = dir / "live.otr";
    // Three whole records and half of a fourth, as a writer may leave them at any moment.
    const std::string written = U32(0) + Records(1, 3) + Record(Fields(4)).substr(0, 20);

    // A writer in this process.
    {
        COmnitraceFile writer;
        ASSERT_EQ(writer.Open(path, 1, 1, 0), 1);
        writer.Write(written.data() + 4, static_cast<unsigned>(written.size() - 4));
        CheckReadersBesideAWriter(path, written);
    }

    // A writer in another process.
    std::filesystem::remove(path);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(done[1]);
        COmnitraceFile writer;
        bool ok = writer.Open(path, 1, 1, 0) == 1;
        if (ok)
            writer.Write(written.data() + 4, static_cast<unsigned>(written.size() - 4));
        const char byte = ok ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        char wait = 0;
        (void)!read(done[0], &wait, 1);
        _exit(0); // without Close, like a writer that dies
    }
    close(done[0]);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    CheckReadersBesideAWriter(path, written);
    close(done[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);

    // Once the writer is gone, the next opening repairs the log.
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 0), 1);
    EXPECT_TRUE(log.WasRepaired());
    EXPECT_EQ(ReadAll(log), Split(1, 3));
    log.Close();
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(path)), Records(1, 3));
}

// A writer destroyed without Close leaves every record it was given on disk and no header: a
// new log keeps offset 0, an appended one the offset of its old header. Both are repaired on
// the next opening.
TEST(COmnitraceFileTest, AWriterDestroyedWithoutCloseLeavesItsRecordsUnfinished)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
        ASSERT_EQ(log.WriteMessage(*MessageOf(1)), 1);
        ASSERT_EQ(log.WriteMessage(*MessageOf(2)), 1);
    }
    EXPECT_EQ(zirktest::ReadFile(path), U32(0) + Records(1, 2));

    WriteLog(path, 1, 2);
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 0, 0), 1);
        ASSERT_EQ(log.WriteMessage(*MessageOf(3)), 1);
    }
    EXPECT_EQ(zirktest::ReadFile(path), U32(4 + 2 * kSmall) + Records(1, 3));

    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 0, 0, 0), 1);
    EXPECT_TRUE(log.WasRepaired());
    EXPECT_EQ(ReadAll(log), Split(1, 3));
}
