#include "CallflowTestSupport.h"
#include "FakeLogLoaderImc.h"
#include "GeneratedLogSupport.h"
#include "LogTestSupport.h"
#include "TraceLogCapture.h"
#include "core/CCallflowDeskController.h"
#include "core/CRecordWalk.h"
#include "core/CallflowDeskMessages.h"
#include "core/IMessageProc.h"
#include "database/CASN1DataBank.h"
#include "database/CDatabaseTables.h"
#include "storage/CPayloadRecall.h"
#include "trace/filter/CAllFilterEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <condition_variable>
#include <thread>

using namespace cftest;

namespace {

const std::vector<std::string> kEnd{"********"};

std::string Records(const std::vector<std::shared_ptr<CZIRKMessage>>& messages)
{
    return tracetest::Store(messages);
}

// A raw record of protocol 1 with a length field of its own and the data given.
std::string RawRecord(uint64_t number, uint32_t length, size_t dataBytes)
{
    tracetest::RecordFields f;
    f.number = number;
    f.length = length;
    f.data.assign(dataBytes, '\x5A');
    f.word = CZIRKMessage::PROTOCOL_OMNITRACE;
    return tracetest::Record(f);
}

std::vector<std::string> Plus(std::vector<std::string> rows, const std::vector<std::string>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

} // namespace

class SavedLogTest : public ::testing::Test {
protected:
    SavedLogTest()
    {
        m_worker.SetOffline(true);
        m_worker.SetCurrentDevice(0);
    }

    // A finished log of the records, its header at the end.
    std::string Log(const std::string& name, const std::string& records)
    {
        const std::string path = m_dir / name;
        zirktest::WriteFile(path, logtest::LogBytes(records, logtest::Header({})));
        return path;
    }
    std::vector<std::string> Read(const std::string& path)
    {
        m_worker.SetLogFileName(path);
        m_worker.LoadDataFileProc();
        return Indexes(m_cache);
    }

    zirktest::TempDir m_dir;
    SelectionDb m_db;
    Services m_services;
    CCallflowCache m_cache;
    CCallflowDeskWorker m_worker{m_services.Get(), m_cache};
};

TEST_F(SavedLogTest, ReadsEveryRecordAndEndsWithTheEndRow)
{
    const std::string three = Records({Live(kSig, 10), Live(kInfo, 11), Live(kWarning, 12)});
    const struct {
        const char* name;
        std::string records;
        std::vector<std::string> rows;
    } cases[] = {
        {"no records", "", kEnd},
        {"three records", three, Plus({"10", "12"}, kEnd)},
        {"a record of length 0 is skipped", Records({Live(kSig, 10)}) + RawRecord(11, 0, 0) + Records({Live(kSig, 12)}),
         Plus({"10", "12"}, kEnd)},
        {"a protocol-1 record of 3,000 bytes is skipped",
         Records({Live(kSig, 10)}) + RawRecord(11, 3000, 3000) + Records({Live(kSig, 12)}), Plus({"10", "12"}, kEnd)},
        {"a length beyond any record is stepped over as a record without data",
         Records({Live(kSig, 10)}) + RawRecord(11, 70000, 0) + Records({Live(kSig, 12)}), Plus({"10", "12"}, kEnd)},
    };
    for (const auto& c : cases) {
        m_cache.Clear();
        EXPECT_EQ(Read(Log("log.otr", c.records)), c.rows) << c.name;
    }
    const auto end = m_cache.Row(m_cache.Size() - 1);
    EXPECT_EQ(end->UeTime(), "********");
    EXPECT_EQ(end->Message(), "END!");
    EXPECT_EQ(end->Color(), 0x00C8C800u);
    EXPECT_EQ(end->MsgId(), -1);
}

namespace {

// A worker set to read the saved log at path on helpers row helpers taking batch records each.
void ReadOffline(CCallflowDeskWorker& reader, const std::string& path, size_t helpers, size_t batch)
{
    reader.SetOffline(true);
    reader.SetCurrentDevice(0);
    reader.SetRenderThreads(helpers, batch);
    reader.SetLogFileName(path);
}

// Every cell of the rows, in order, as one text per row.
std::vector<std::string> RowTexts(const CCallflowCache& cache)
{
    std::vector<std::string> rows;
    for (size_t i = 0, n = cache.Size(); i < n; ++i) {
        const auto row = cache.Row(i);
        rows.push_back(std::string(row->Index()) + "|" + std::string(row->UeTime()) + "|" + std::string(row->Type()) +
                       "|" + std::string(row->Message()) + "|" + std::string(row->PcTime()) + "|" +
                       std::to_string(row->Color()) + "|" + std::to_string(row->MsgId()));
    }
    return rows;
}

} // namespace

namespace {

// The NAS/AS dialog's rows, every third one failing, so the reading makes failure rows too.
class EveryThirdFails : public INasAsRowSink, public RowLines {
public:
    void AddRow(const std::string& index, const std::string&, const std::string& message, const std::string&,
                uint32_t color) override
    {
        if (++m_calls % 3 == 0)
            throw std::runtime_error("dialog gone");
        Add(index + " " + message + " " + std::to_string(color));
    }
    void ClearRows() override { Clear(); }

private:
    int m_calls = 0;
};

// The reading's own lines of a log text, in order, from their message text on; a failure's
// system error code is left out (it is whatever the thread's last call left).
std::vector<std::string> ReadingLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* text : {"Read log data error", "bad trace record", "Exception, Index", "ArchiveException"})
            if (const size_t at = line.find(text); at != std::string::npos)
                lines.push_back(line.substr(at, line.find(", error code") - at));
    return lines;
}

struct Outcome {
    std::vector<std::string> rows, nasAs, lines;
};

} // namespace

namespace {

// Hides every third message the database defines while it lives; the set as it was after.
class EveryThirdHidden {
public:
    EveryThirdHidden() : m_hadSet(CFilterMgr::Instance().GetAllFilter(0) != nullptr)
    {
        CFilterMgr& filters = CFilterMgr::Instance();
        filters.AddNewDefaultFilter(0);
        filters.OpenEntireFilter();
        const auto records = CBankWrapper::Instance(0)->Snapshot()->Records();
        for (size_t i = 0; i < records.size(); i += 3)
            filters.SetFilterPass(0, CAllFilterEx::kOmnitraceFilter, records[i]->MsgId, 0);
    }
    ~EveryThirdHidden()
    {
        CFilterMgr::Instance().OpenEntireFilter();
        if (!m_hadSet)
            CFilterMgr::Instance().DeleteOldFilter(0);
    }
    EveryThirdHidden(const EveryThirdHidden&) = delete;
    EveryThirdHidden& operator=(const EveryThirdHidden&) = delete;

private:
    bool m_hadSet;
};

} // namespace

// The reading refuses most records by their bytes before it builds a message, asks the filter
// from a record's head where that tells and makes the rows on helper threads; the rows, the
// dialog's rows and the log lines must be those of every record handed to the selection one by
// one, however the work is split. The rows reach the text-log cache as they reach the list.
TEST(SavedLogRowsTest, AMixedLogGivesTheRowsOfTheSelectionOfEveryRecord)
{
    const struct {
        const char* name;
        size_t helpers;
        size_t batch;
    } crews[] = {
        {"the frame thread alone, one record a batch", 0, 1},
        {"three helpers, seven records a batch", 3, 7},
        {"seven helpers sharing the chunks of each batch", 7, 1000},
        {"as on this machine", CCallflowDeskWorker::kDefaultHelpers, CCallflowDeskWorker::kDefaultBatch},
    };
    for (int chip : {CHIP_MV220, CHIP_MV210}) {
        SCOPED_TRACE(chip);
        ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(genlog::Database(chip)), 1);
        const EveryThirdHidden hidden;
        zirktest::TempDir dir;
        CLogGenerator::Options options = genlog::Count(6000);
        options.protocols = {0, 1, 1, 1, 2};
        options.devices = {0, 1, 2, 3, -1};
        options.sources = {1, 1, 3, 0, 1, 1, 1};
        options.badRecords = {5, 700, 4000};
        const std::string path = dir / "mixed.otr";
        genlog::WriteLog(path, options, chip);
        Services services;

        Outcome expected;
        {
            TraceLogCapture log;
            CCallflowCache each;
            EveryThirdFails nasAs;
            CCallflowDeskWorker selector(services.Get(), each);
            selector.SetOffline(true);
            selector.SetCurrentDevice(0);
            selector.SetNasAsSink(&nasAs);
            COmnitraceFile file;
            ASSERT_EQ(selector.OpenFile(file, path), 1);
            const std::atomic<bool> stop{false};
            CRecordWalk::ForEach(file, stop, [&](const std::shared_ptr<CZIRKMessage>& message) {
                selector.HandleMessage(message);
                return true;
            });
            expected = {RowTexts(each), nasAs.Rows(), ReadingLines(log.Text())};
        }
        ASSERT_GT(expected.rows.size(), 100u) << "the log makes rows";
        ASSERT_LT(expected.rows.size(), 6000u) << "and refuses records";
        ASSERT_FALSE(expected.nasAs.empty()) << "the dialog is fed";
        ASSERT_EQ(std::count_if(expected.rows.begin(), expected.rows.end(),
                                [](const std::string& row) { return row.find("Failed to handle") != std::string::npos; }),
                  static_cast<long>(std::count_if(expected.lines.begin(), expected.lines.end(), [](const std::string& line) {
                      return line.rfind("Exception", 0) == 0;
                  })))
            << "every failure row has its line";

        for (const auto& crew : crews) {
            SCOPED_TRACE(crew.name);
            TraceLogCapture log;
            CCallflowCache read;
            read.SetTextLogCaching(true);
            EveryThirdFails nasAs;
            CCallflowDeskWorker reader(services.Get(), read);
            reader.SetNasAsSink(&nasAs);
            ReadOffline(reader, path, crew.helpers, crew.batch);
            reader.LoadDataFileProc();
            Outcome got{RowTexts(read), nasAs.Rows(), ReadingLines(log.Text())};

            ASSERT_FALSE(got.rows.empty());
            EXPECT_EQ(got.rows.back(), "********|********||END!||13158400|-1");
            got.rows.pop_back();
            EXPECT_EQ(got.rows.size(), expected.rows.size());
            const auto differ = std::mismatch(got.rows.begin(), got.rows.end(), expected.rows.begin(), expected.rows.end());
            if (differ.first != got.rows.end() || differ.second != expected.rows.end())
                ADD_FAILURE() << "first different row " << (differ.first - got.rows.begin()) << ":\n  read: "
                              << (differ.first != got.rows.end() ? *differ.first : "none")
                              << "\n  each: " << (differ.second != expected.rows.end() ? *differ.second : "none");
            EXPECT_EQ(got.nasAs, expected.nasAs);
            EXPECT_EQ(got.lines, expected.lines);
            CCallflowCache textLog;
            textLog.AddRows(read.TakeTextLog(), false);
            EXPECT_EQ(RowTexts(textLog), RowTexts(read)) << "the text-log cache";
        }
    }
}

namespace {

// A NAS/AS dialog that takes a batch's rows at once, failing on every third one when asked.
class AtOnceRecorder : public NasAsRecorder {
public:
    explicit AtOnceRecorder(bool failEveryThird) : m_failEveryThird(failEveryThird) {}
    bool TakesRowsAtOnce() const override { return true; }
    void AddRow(const std::string& index, const std::string& ueTime, const std::string& message,
                const std::string& pcTime, uint32_t color) override
    {
        if (m_failEveryThird && ++m_calls % 3 == 0)
            throw std::runtime_error("dialog gone");
        NasAsRecorder::AddRow(index, ueTime, message, pcTime, color);
    }

private:
    bool m_failEveryThird;
    int m_calls = 0;
};

} // namespace

// A dialog that takes rows at once gets a batch's rows after the list has them: the same rows
// in the same order as one fed row by row. A row it fails on gets its log line and failure row
// after its own row, and the other rows still reach it.
TEST(SavedLogRowsTest, ADialogTakingRowsAtOnceGetsThemInOrder)
{
    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(genlog::Database(CHIP_MV220)), 1);
    CFilterMgr::Instance().OpenEntireFilter();
    zirktest::TempDir dir;
    CLogGenerator::Options options = genlog::Count(3000);
    options.protocols = {1, 1, 1, 0};
    const std::string path = dir / "log.otr";
    genlog::WriteLog(path, options, CHIP_MV220);
    Services services;
    const auto read = [&](INasAsRowSink& sink, size_t helpers, size_t batch, std::string* logText) {
        TraceLogCapture log;
        CCallflowCache cache;
        CCallflowDeskWorker reader(services.Get(), cache);
        reader.SetNasAsSink(&sink);
        ReadOffline(reader, path, helpers, batch);
        reader.LoadDataFileProc();
        if (logText)
            *logText = log.Text();
        return RowTexts(cache);
    };
    NasAsRecorder rowByRow;
    const std::vector<std::string> rows = read(rowByRow, 0, 1, nullptr);
    const std::vector<std::string> dialog = rowByRow.Rows();
    ASSERT_GT(dialog.size(), 10u) << "the log has NAS/AS rows";

    const struct {
        const char* name;
        size_t helpers;
        size_t batch;
    } crews[] = {{"the frame thread alone, one record a batch", 0, 1},
                 {"three helpers, seven records a batch", 3, 7},
                 {"as on this machine", CCallflowDeskWorker::kDefaultHelpers, CCallflowDeskWorker::kDefaultBatch}};
    for (const auto& crew : crews) {
        SCOPED_TRACE(crew.name);
        AtOnceRecorder atOnce(false);
        EXPECT_EQ(read(atOnce, crew.helpers, crew.batch, nullptr), rows);
        EXPECT_EQ(atOnce.Rows(), dialog);

        AtOnceRecorder failing(true);
        std::string logText;
        std::vector<std::string> got = read(failing, crew.helpers, crew.batch, &logText);
        std::vector<std::string> kept, failed;
        for (size_t i = 0; i < dialog.size(); ++i)
            (i % 3 != 2 ? kept : failed).push_back(i % 3 != 2 ? dialog[i] : dialog[i].substr(0, dialog[i].find(' ')));
        EXPECT_EQ(failing.Rows(), kept);
        std::vector<std::string> failures;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].find("Failed to handle message. Index:") == std::string::npos)
                continue;
            const std::string index = got[i].substr(0, got[i].find('|'));
            failures.push_back(index);
            const bool after = std::any_of(got.begin(), got.begin() + static_cast<long>(i),
                                           [&](const std::string& row) { return row.rfind(index + "|", 0) == 0; });
            EXPECT_TRUE(after) << got[i] << " comes after its own row";
            EXPECT_NE(logText.find("Exception, Index:" + index + ","), std::string::npos) << index;
            got.erase(got.begin() + static_cast<long>(i--));
        }
        EXPECT_EQ(failures, failed) << "the rows the dialog failed on";
        EXPECT_EQ(got, rows) << "the list's rows besides the failures";
    }
}

// With a payload source, as the program has offline, the reading stores no payloads: each comes
// back rendered from the log when asked for, as a one-by-one reading stored it. The frame
// thread's maker stores live payloads again afterwards.
TEST(SavedLogRowsTest, WithAPayloadSourceTheReadingLeavesPayloadsToBeRenderedAgain)
{
    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(genlog::Database(CHIP_MV220)), 1);
    CFilterMgr::Instance().OpenEntireFilter();
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    genlog::WriteLog(path, genlog::Count(3000), CHIP_MV220);
    Services services;
    const auto payloadText = [](uint64_t number) {
        const auto payload = CBankWrapper::Instance(0)->GetASN1Data(number);
        return payload ? payload->name + ":" + std::string(payload->data.get(), payload->data.get() + payload->length)
                       : std::string("none");
    };

    CBankWrapper::Instance(0)->ClearASN1Data();
    std::map<uint64_t, std::string> expected;
    std::shared_ptr<CZIRKMessage> live;
    {
        CCallflowCache each;
        CCallflowDeskWorker selector(services.Get(), each);
        selector.SetOffline(true);
        selector.SetCurrentDevice(0);
        COmnitraceFile file;
        ASSERT_EQ(selector.OpenFile(file, path), 1);
        const std::atomic<bool> stop{false};
        CRecordWalk::ForEach(file, stop, [&](const std::shared_ptr<CZIRKMessage>& message) {
            selector.HandleMessage(message);
            if (!live && CBankWrapper::Instance(0)->GetASN1Data(message->GetMessageNumber()))
                live = message; // kept: the walk loads the next record into another
            return true;
        });
        for (size_t i = 0; i < each.Size(); ++i) {
            const uint64_t number = std::stoull(std::string(each.Row(i)->Index()));
            if (const std::string text = payloadText(number); text != "none")
                expected[number] = text;
        }
    }
    ASSERT_GT(expected.size(), 10u) << "the log has ASN.1 rows";
    ASSERT_NE(live, nullptr);

    CBankWrapper::Instance(0)->ClearASN1Data();
    CBankWrapper::SetPayloadSource(std::make_shared<CPayloadRecall>([&] { return std::vector<std::string>{path}; }));
    CCallflowCache cache;
    CCallflowDeskWorker reader(services.Get(), cache);
    ReadOffline(reader, path, 3, 100);
    reader.LoadDataFileProc();
    EXPECT_EQ(CASN1DataBank::Instance().Count(), 0u) << "nothing stored while reading";
    for (const auto& [number, text] : expected)
        EXPECT_EQ(payloadText(number), text) << number;

    CBankWrapper::Instance(0)->ClearASN1Data();
    reader.HandleMessage(live);
    EXPECT_EQ(CASN1DataBank::Instance().Count(), 1u) << "a live message's payload is stored";
    CBankWrapper::SetPayloadSource(nullptr);
}

// Helpers look definitions up while another thread loads the same database again and again:
// the rows stay those of a reading without loads (ThreadSanitizer watches the lookups).
TEST(SavedLogRowsTest, RowsMadeWhileTheDatabaseReloadsAreTheSame)
{
    const std::string database = genlog::Database(CHIP_MV220);
    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(database), 1);
    CFilterMgr::Instance().OpenEntireFilter();
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    genlog::WriteLog(path, genlog::Count(20000), CHIP_MV220);
    Services services;
    const auto read = [&](bool reloading) {
        CCallflowCache cache;
        CCallflowDeskWorker reader(services.Get(), cache);
        ReadOffline(reader, path, 3, 300);
        std::atomic<bool> done{false};
        std::atomic<int> failed{0};
        std::thread loader;
        if (reloading)
            loader = std::thread([&] {
                while (!done)
                    if (CBankWrapper::Instance(0)->LoadDataBase(database) != 1)
                        ++failed;
            });
        reader.LoadDataFileProc();
        done = true;
        if (loader.joinable())
            loader.join();
        EXPECT_EQ(failed, 0);
        return RowTexts(cache);
    };
    const std::vector<std::string> quiet = read(false);
    ASSERT_GT(quiet.size(), 100u);
    EXPECT_EQ(read(true), quiet);
}

TEST_F(SavedLogTest, ABadRecordIsLoggedWithTheRunningNumber)
{
    TraceLogCapture log;
    Read(Log("log.otr", Records({Live(kSig, 10)}) + RawRecord(99, 0, 0)));
    EXPECT_NE(log.Text().find("Read log data error 11, skip it!"), std::string::npos);
}

TEST_F(SavedLogTest, ALogCutInsideARecordEnds)
{
    const std::string records = Records({Live(kSig, 10), Live(kSig, 11)});
    const std::string cut = Records({Live(kSig, 12)}).substr(0, 30);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // The header offset points behind the last complete record: the reader stops at the cut.
        {"offset past the cut", logtest::U32(static_cast<uint32_t>(4 + records.size() + 200)) + records + cut},
        {"no offset written yet", logtest::U32(0) + records + cut},
    };
    for (const auto& c : cases) {
        m_cache.Clear();
        const std::string path = m_dir / "cut.otr";
        zirktest::WriteFile(path, c.bytes);
        EXPECT_EQ(Read(path), Plus({"10", "11"}, kEnd)) << c.name;
        EXPECT_EQ(zirktest::ReadFile(path), c.bytes) << c.name << ": the viewer never changes the log";
    }
}

// The viewer's walk reads the log in blocks on another thread and sorts the records there; a
// record across a block's end is put together first. Whatever the block size, the records kept
// and the log lines must be those of the archive's walk, in the same order, up to a cut at the end.
TEST(SavedLogWalkTest, SortingAheadInBlocksGivesTheRecordsOfTheArchiveWalk)
{
    zirktest::TempDir dir;
    CLogGenerator::Options options = genlog::Count(1500);
    options.protocols = {0, 1, 2};
    options.badRecords = {3, 700};
    const std::string generated = dir / "generated.otr";
    genlog::WriteLog(generated, options, CHIP_MV220);
    // Records as large as the format allows, broken ones, a cut at the end; no header offset.
    const std::string records = Records({Live(kSig, 10)}) + RawRecord(11, 65536, 65536) + RawRecord(12, 3000, 3000) +
                                RawRecord(13, 70000, 0) + Records({Live(kSig, 14), Live(kInfo, 15)});
    const std::string cut = dir / "cut.otr";
    zirktest::WriteFile(cut, logtest::U32(0) + records + Records({Live(kSig, 16)}).substr(0, 40));

    // Every record, or those of an even number; blockBytes 0: the archive's walk.
    const auto walk = [](const std::string& path, bool even, size_t blockBytes) {
        TraceLogCapture log;
        COmnitraceFile file;
        EXPECT_EQ(file.Open(path, 0, 0, 1), 1) << path;
        file.Seek(int64_t{COmnitraceFile::kFirstRecord}, CFile::begin);
        const std::atomic<bool> stop{false};
        const auto keep = [even](const CRecordPeek& record) { return !even || record.Number() % 2 == 0; };
        std::vector<std::string> seen;
        const auto onRecord = [&](const CRecordPeek& record) {
            seen.push_back(std::to_string(record.Number()) + " " + std::to_string(record.StoredSize()) + " " +
                           std::to_string(record.FirstWord()));
            return true;
        };
        const auto beforeLog = [&] { seen.push_back("(log line)"); };
        if (blockBytes == 0)
            CRecordWalk::ForEachRecord(
                file, stop, [&](const CRecordPeek& record) { return !keep(record) || onRecord(record); }, beforeLog);
        else
            CRecordWalk::ForEachKeptRecord(file, stop, keep, {}, onRecord, beforeLog, blockBytes);
        return std::make_pair(seen, ReadingLines(log.Text()));
    };
    for (const std::string& path : {generated, cut}) {
        for (const bool even : {false, true}) {
            SCOPED_TRACE(path + (even ? ", even numbers" : ", every record"));
            const auto expected = walk(path, even, 0);
            ASSERT_GE(expected.first.size(), 4u);
            ASSERT_FALSE(expected.second.empty()) << "the log has lines to keep in order";
            for (size_t blockBytes : {size_t{61}, size_t{4093}, CRecordSieve::kDefaultBlockBytes}) {
                const auto got = walk(path, even, blockBytes);
                EXPECT_EQ(got.first, expected.first) << blockBytes << " bytes a block";
                EXPECT_EQ(got.second, expected.second) << blockBytes << " bytes a block";
            }
        }
    }
}

TEST_F(SavedLogTest, SaysWhyALogCannotBeOpened)
{
    const std::string tiny = m_dir / "tiny.otr";
    zirktest::WriteFile(tiny, "ab");
    const struct {
        const char* name;
        std::string path;
        std::string error;
    } cases[] = {
        {"no log", "", "Log file name is null or the log file is not loaded!"},
        {"missing file", m_dir / "gone.otr",
         "Open Log File failed: " + (m_dir / "gone.otr") + ", reason:[2]-No such file or directory"},
        {"a file that is no log", tiny, "Open Log File failed: " + tiny + ", reason:" + tiny + " holds no records"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Read(c.path).empty()) << c.name << ": no rows, no end row";
        EXPECT_EQ(m_worker.GetLastErrorText(), c.error) << c.name;
    }
}

TEST(CallflowSystemErrorTest, FormatsACodeInEnglish)
{
    EXPECT_EQ(CCallflowDeskWorker::FormatSystemError(0), "[0]-Unknown Error.");
    EXPECT_EQ(CCallflowDeskWorker::FormatSystemError(2), "[2]-No such file or directory");
    EXPECT_EQ(CCallflowDeskWorker::FormatSystemError(13), "[13]-Permission denied");
    EXPECT_EQ(CCallflowDeskWorker::FormatSystemError(99999).rfind("[99999]-", 0), 0u);
}

namespace {

// Holds the reading at its first NAS/AS row until the test lets it go.
class GateRecorder : public INasAsRowSink {
public:
    void AddRow(const std::string&, const std::string&, const std::string&, const std::string&, uint32_t) override
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_open; });
    }
    void ClearRows() override {}
    void WaitReached()
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return m_reached; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace

TEST_F(SavedLogTest, AStoppedReadingGivesNoEndRow)
{
    const struct {
        const char* name;
        size_t helpers;
        size_t batch;
    } crews[] = {
        {"one batch", CCallflowDeskWorker::kDefaultHelpers, CCallflowDeskWorker::kDefaultBatch},
        {"the rows after the stop made ahead by helpers", 3, 1},
    };
    const std::string path =
        Log("log.otr", Records({Live(kSig, 1), Live(kEpsPlain, 2), Live(kSig, 3), Live(kSig, 4), Live(kSig, 5)}));
    for (const auto& crew : crews) {
        m_cache.Clear();
        GateRecorder gate;
        m_worker.SetNasAsSink(&gate);
        m_worker.SetRenderThreads(crew.helpers, crew.batch);
        m_worker.SetLogFileName(path);
        m_worker.RestartWorker();
        gate.WaitReached();
        m_worker.StopThread(false); // asks the thread to stop while it is inside the reading
        gate.Open();
        m_worker.StopWorker();
        m_worker.SetNasAsSink(nullptr);
        EXPECT_EQ(Indexes(m_cache), (std::vector<std::string>{"1", "2"})) << crew.name;
    }
}

// Helpers make rows ahead of the frame thread; the filter is still asked as each record's turn
// comes, so a change while the reading is held applies from the next record on.
TEST_F(SavedLogTest, AFilterChangedDuringTheReadingHoldsFromTheNextRecordOn)
{
    CFilterMgr& filters = CFilterMgr::Instance();
    const bool hadFilter = filters.GetAllFilter(0) != nullptr;
    filters.AddNewDefaultFilter(0);
    filters.OpenEntireFilter();
    GateRecorder gate;
    m_worker.SetNasAsSink(&gate);
    m_worker.SetRenderThreads(3, 1);
    m_worker.SetLogFileName(Log("log.otr", Records({Live(kSig, 1), Live(kEpsPlain, 2), Live(kSig, 3), Live(kWarning, 4),
                                                    Live(kSig, 5), Live(kEpsPlain, 6)})));
    m_worker.RestartWorker();
    gate.WaitReached();
    filters.SetFilterPass(0, 0, kSig, 0);
    gate.Open();
    const bool ended = zirktest::Eventually([&] {
        const auto last = m_cache.Size() > 0 ? m_cache.Row(m_cache.Size() - 1) : nullptr;
        return last && last->Message() == "END!";
    });
    filters.OpenEntireFilter();
    if (!hadFilter)
        filters.DeleteOldFilter(0);
    m_worker.StopWorker();
    ASSERT_TRUE(ended);
    EXPECT_EQ(Indexes(m_cache), Plus({"1", "2", "4", "6"}, kEnd));
}

namespace {

// The frame's side of the events: it restarts the worker when told and counts the rest.
class FrameDouble : public IMessageProc {
public:
    explicit FrameDouble(CCallflowDeskWorker& worker) : m_worker(worker) {}
    LRESULT OnMessage(unsigned message, WPARAM, LPARAM, bool&) override
    {
        if (message == WM_CF_RESTART_WORKER)
            m_worker.RestartWorker();
        if (message == WM_CF_CLEAR_MESSAGES)
            m_worker.ClearMessages();
        m_events.push_back(message);
        return 0;
    }
    std::vector<unsigned> m_events;

private:
    CCallflowDeskWorker& m_worker;
};

} // namespace

TEST_F(SavedLogTest, TheLogComesFromTheLogLoader)
{
    zirktest::FakeLogLoaderImc loader; // before the viewer's endpoint
    const std::string first = Log("first.otr", Records({Live(kSig, 1)}));
    const std::string second = Log("second.otr", Records({Live(kSig, 7), Live(kError, 8)}));
    loader.AnnounceLog(first, {0}, {1}, true);

    FrameDouble frame(m_worker);
    zirktest::ManualEventSinks sinks;
    auto sink = sinks.Factory()(frame);
    CCallflowDeskController controller(m_services.Get(), m_worker, *sink);
    controller.Start();

    // Opened after the log was loaded: the viewer asks which log it is (6029).
    controller.SyncLoadedLog();
    ASSERT_TRUE(sinks.DrainUntil([&] { return Indexes(m_cache) == Plus({"1"}, kEnd); }));
    EXPECT_EQ(frame.m_events, (std::vector<unsigned>{WM_CF_CHANGE_DATABASE, WM_CF_RESTART_WORKER, WM_CF_SET_TITLE}));

    // A new log: the old rows go (6025), the new log is read (6026).
    frame.m_events.clear();
    loader.AnnounceLog(second, {0}, {1}, true);
    ASSERT_TRUE(sinks.DrainUntil([&] { return Indexes(m_cache) == Plus({"7", "8"}, kEnd); }));
    EXPECT_EQ(frame.m_events,
              (std::vector<unsigned>{WM_CF_CLEAR_MESSAGES, WM_CF_CHANGE_DATABASE, WM_CF_RESTART_WORKER,
                                     WM_CF_SET_TITLE}));
    EXPECT_EQ(m_worker.GetLogFileName(), second);
    m_worker.StopWorker();
}

TEST_F(SavedLogTest, ReloadingReadsTheLogAgainIntoAnEmptyList)
{
    NasAsRecorder nasAs;
    m_worker.SetNasAsSink(&nasAs);
    m_worker.SetLogFileName(Log("log.otr", Records({Live(kSig, 1), Live(kIpPkg, 2)})));
    m_worker.RestartWorker();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_cache.Size() == 3; }));
    m_worker.ReloadLogFile();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_cache.Size() == 3; }));
    EXPECT_EQ(Indexes(m_cache), Plus({"1", "2"}, kEnd)) << "the same rows once, not twice";
    EXPECT_EQ(nasAs.Rows().size(), 1u) << "the dialog's rows were cleared too";
    m_worker.StopWorker();
}
