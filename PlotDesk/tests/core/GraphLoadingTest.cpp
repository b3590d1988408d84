// The container offline: the log loader's announcements, the range from the index, the
// progress rule, a close request in the middle of a log, damaged logs and throughput files.
// The records read are checked against an independent reader of the record layout.
#include "GraphContainerFixture.h"

#include "core/CGraphLoader.h"
#include "core/CPlugin.h"
#include "core/ImcMessages.h"
#include "core/SignalAnalizer.h"
#include "platform/CSystemTime.h"
#include "storage/COmnitraceFile.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"
#include "trace/message/CZIRKMessage.h"

#include <FakeLogLoaderImc.h>
#include <GeneratedLogSupport.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace plotdesktest;

namespace {

constexpr uint64_t kAll = CGraphContainer::kNoNumber;
constexpr uint64_t kFirst = 1000;

using Range = std::pair<uint64_t, uint64_t>;

struct Counted {
    std::vector<uint64_t> deviceMessages; // per range
    std::vector<int64_t> offsets;         // per number
};

// The independent reader, once for all ranges and numbers of a log (starting it is slow).
Counted CountRecords(const std::string& log, const std::vector<Range>& ranges, const std::vector<uint64_t>& numbers = {})
{
    std::string command = std::string(ZIRK_PYTHON) + " " + PLOTDESK_RECORD_READER + " '" + log + "'";
    for (const auto& [start, end] : ranges)
        command += " " + std::to_string(start) + ":" + std::to_string(end);
    for (uint64_t n : numbers)
        command += " " + std::to_string(n);
    Counted out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char line[256];
    std::string text;
    while (fgets(line, sizeof line, pipe))
        text += line;
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::istringstream in(text);
    for (size_t i = 0; i < ranges.size(); ++i) {
        uint64_t records = 0, device = 0;
        in >> records >> device;
        out.deviceMessages.push_back(device);
    }
    for (int64_t offset; in >> offset;)
        out.offsets.push_back(offset);
    return out;
}

// The messages of source 1 from devices 0 to 2 in one range.
uint64_t DeviceMessages(const std::string& log, uint64_t start, uint64_t end)
{
    const Counted counted = CountRecords(log, {{start, end}});
    return counted.deviceMessages.empty() ? 0 : counted.deviceMessages[0];
}

double Percent(const std::string& text)
{
    return std::atof(text.c_str() + std::string("Loading: ").size());
}

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string PointLine(uint64_t msgIndex, int device, const std::string& name, int id, double x, double y, int color,
                      int value2, const std::string& tooltip, const std::string& label, const std::string& extra)
{
    return std::to_string(msgIndex) + " d" + std::to_string(device) + " " + name + " #" + std::to_string(id) + " " +
           Number(x) + " " + Number(y) + " c" + std::to_string(color) + " " + std::to_string(value2) + " [" +
           tooltip + "][" + label + "][" + extra + "]";
}

std::string CellLine(uint64_t msgIndex, int device, int id, const std::string& name, double targetTs, double time,
                     const std::vector<uint32_t>& values)
{
    std::string line = std::to_string(msgIndex) + " d" + std::to_string(device) + " " + std::to_string(id) + " " +
                       name + " " + Number(targetTs) + " " + Number(time);
    for (uint32_t v : values)
        line += " " + std::to_string(v);
    return line;
}

// Seconds since 1970 of the fields as they stand, in the way of python's calendar.timegm.
double FieldSeconds(const CSystemTime& t)
{
    std::tm fields = TmFromSystemTime(t);
    return static_cast<double>(timegm(&fields) * 1000 + t.wMilliseconds) / 1000.0;
}

struct Expected {
    std::vector<std::string> points, cells;
};

// The log's points and cells the plain way: each record read on its own, looked up in the host
// table, handed to a fresh instance of the plug-in and its blocks read with the exchange's own
// readers; numbered by `numbers`.
Expected AnalyseOneByOne(const std::string& log, const CPluginManager& numbers)
{
    Expected out;
    CPlugin plugin("libPlotFeed.so");
    EXPECT_TRUE(plugin.Load(ZIRK_PROGRAM_DIR)) << plugin.LastError();
    plotdesk::SignalAnalizer table;
    table.LoadTables(*CBankWrapper::Instance(0));
    COmnitraceFile file;
    EXPECT_TRUE(file.Open(log, 0, 0, 1));
    file.Seek(static_cast<int64_t>(COmnitraceFile::kFirstRecord), CFile::begin);
    std::vector<int> pointBlock(kAnalyzeBlockSize / sizeof(int)), cellBlock(kAnalyzeBlockSize / sizeof(int));
    auto message = std::make_shared<CZIRKMessage>();
    while (file.GetPosition() < file.GetHeaderPosition() && file.GetNextMessage(message)) {
        const CZIRKMessage& m = *message;
        int signal = 0;
        if (m.GetSource() != 1 || m.GetStoredDevice() < 0 || m.GetStoredDevice() > 2 || m.GetProtocol() != 1 ||
            !table.Lookup(m.GetMsgId(), signal))
            continue;
        AnalizeInput input{};
        input.msgIndex = m.GetMessageNumber();
        input.time = FieldSeconds(m.GetPCTimeStamp());
        input.targetTs = m.GetTargetTs();
        input.signalId = static_cast<uint32_t>(signal);
        input.dataLen = m.GetDataLen();
        input.data = m.GetData(0);
        if (plugin.Analize(ANALIZE_TRACE_MESSAGE, input, pointBlock.data(), kAnalyzeBlockSize, cellBlock.data(),
                           kAnalyzeBlockSize) == 0)
            continue;
        CBufferReader pointsIn(pointBlock.data(), kAnalyzeBlockSize), cellsIn(cellBlock.data(), kAnalyzeBlockSize);
        std::vector<GraphPoint_> points;
        std::vector<ListValue> cells;
        EXPECT_TRUE(ReadPoints(pointsIn, points));
        EXPECT_TRUE(ReadCells(cellsIn, cells));
        for (const GraphPoint_& p : points)
            if (plugin.Series().contains(p.series))
                out.points.push_back(PointLine(input.msgIndex, m.GetStoredDevice(), p.series,
                                               numbers.SerieNumber(p.series), p.x, p.y, static_cast<int>(p.color),
                                               static_cast<int>(p.color2), p.tooltip, p.label, p.extra));
        for (const ListValue& c : cells)
            out.cells.push_back(CellLine(input.msgIndex, m.GetStoredDevice(), c.id, c.name, c.targetTs, c.time, c.values));
    }
    return out;
}

class OfflineContainer : public ContainerFixture {
protected:
    void SetUp() override
    {
        m_catalog = genlog::Catalog();
        ASSERT_TRUE(m_catalog);
        LoadDatabase();
    }

    // A generated log with its index, and a throughput file of samples beside it.
    std::string MakeLog(const std::string& name, uint64_t count, int samples = 0)
    {
        CLogGenerator::Options options;
        options.count = count;
        options.first = kFirst;
        options.sources = {1, 1, 1, 3};
        options.devices = {0, 1, 2, 3};
        CLogGenerator generator(m_catalog, options);
        const std::string path = m_files / (name + ".otr");
        std::string error;
        EXPECT_TRUE(generator.Write(path, error)) << error;
        if (samples > 0) {
            CThroughputFile tdf;
            EXPECT_EQ(tdf.Open(path, CFile::modeCreate | CFile::modeWrite), 1);
            for (int i = 0; i < samples; ++i) {
                RWTSPt sample(CSystemTime(GetLocalSystemTime()), 1000u + static_cast<unsigned>(i), 0);
                tdf.WritePT(sample);
            }
            tdf.Close();
        }
        return path;
    }
    static uint32_t HeaderOffset(const std::string& log)
    {
        const std::string bytes = zirktest::ReadFile(log);
        uint32_t offset = 0;
        std::memcpy(&offset, bytes.data(), 4);
        return offset;
    }
    // 6025, then 6026 with the log and its range, as the main program announces a log.
    static void Announce(const std::string& path, uint64_t first = kAll, uint64_t last = kAll)
    {
        SendNew<CMsgLoadingNewLog>();
        SendNew<CMsgNewLogLoaded>([&](CMsgNewLogLoaded& m) {
            m.m_logFile = path;
            m.m_devices = {0};
            m.m_protocols = {1};
            m.m_range[0] = static_cast<int>(static_cast<uint32_t>(first));
            m.m_range[1] = static_cast<int>(static_cast<uint32_t>(first >> 32));
            m.m_range[2] = static_cast<int>(static_cast<uint32_t>(last));
            m.m_range[3] = static_cast<int>(static_cast<uint32_t>(last >> 32));
        });
    }
    bool Loaded()
    {
        return zirktest::Eventually([&] { return m_status.Last() == "Loading: 100.0%"; });
    }
    // Every progress text grows, the last is 100.0.
    void ExpectProgressRule()
    {
        const auto texts = m_status.Texts();
        ASSERT_FALSE(texts.empty());
        // The last message shows 100.0 as it is read, and the end of the log shows it again.
        for (size_t i = 1; i + 1 < texts.size(); ++i)
            EXPECT_LT(Percent(texts[i - 1]), Percent(texts[i])) << texts[i - 1] << " then " << texts[i];
        EXPECT_EQ(texts.back(), "Loading: 100.0%");
        EXPECT_LE(texts.size(), 1001u);
    }

    zirktest::TempDir m_files;
    std::shared_ptr<const CSimCatalog> m_catalog;
};

TEST_F(OfflineContainer, LoadsTheLogTheLoaderAnnouncesAndAnswers)
{
    const std::string first = MakeLog("first", 300, 4);
    const std::string second = MakeLog("second", 200);
    zirktest::FakeLogLoaderImc loader;
    loader.AnnounceLog(first, {0}, {1}, true);
    // Started after the announcement: its own question (6029) is answered. The real
    // analyser plug-in of the program folder.
    CGraphContainer& container = Start(false, {"libPlotFeed.so"}, ZIRK_PROGRAM_DIR);
    ASSERT_TRUE(Loaded());
    const uint32_t header = HeaderOffset(first);
    EXPECT_EQ(container.ReadRange(), std::make_pair(uint64_t{4}, uint64_t{header}));
    EXPECT_EQ(container.TakenCount(), DeviceMessages(first, 4, header));
    EXPECT_GT(container.AnalysedCount(), 0u);
    EXPECT_TRUE(zirktest::Eventually([&] { return container.ThroughputAnalysedCount() == 4; }));
    EXPECT_GT(m_points.Size(), 0u);
    EXPECT_TRUE(container.GetListLayout());
    ASSERT_TRUE(container.Plugins());
    EXPECT_FALSE(container.Plugins()->SerieNames().empty());

    // The next announcement (6025, then 6026) while it waits.
    const uint64_t before = container.TakenCount();
    m_status.Clear();
    loader.AnnounceLog(second, {0}, {1}, true);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(container.TakenCount() - before, DeviceMessages(second, 4, HeaderOffset(second)));
    ExpectProgressRule();
}

TEST_F(OfflineContainer, RangeFromTheIndex)
{
    const std::string log = MakeLog("ranged", 400);
    const std::string unindexed = MakeLog("unindexed", 400);
    std::filesystem::remove(m_files / "unindexed.lif");
    const uint32_t header = HeaderOffset(log);
    const Counted offsets = CountRecords(log, {}, {kFirst + 50, kFirst + 150});
    ASSERT_EQ(offsets.offsets.size(), 2u);
    const auto at = [&](size_t i) { return static_cast<uint64_t>(offsets.offsets[i]); };
    const struct {
        const char* name;
        std::string log;
        uint64_t first, last;
        uint64_t start, end;
    } cases[] = {
        {"no range", log, kAll, kAll, 4, header},
        {"only a first number", log, kFirst + 50, kAll, 4, header},
        {"a known range", log, kFirst + 50, kFirst + 150, at(0), at(1) + 1},
        {"a last number the index does not know", log, kFirst + 50, kFirst + 100000, at(0), header},
        {"a first number below the index", log, 3, kFirst + 150, 4, at(1) + 1},
        {"no index: the whole log", unindexed, kFirst + 50, kFirst + 150, 4, HeaderOffset(unindexed)},
    };
    std::vector<Range> ranges;
    for (const auto& c : cases)
        if (c.log == log)
            ranges.emplace_back(c.start, c.end);
    const Counted counted = CountRecords(log, ranges);
    ASSERT_EQ(counted.deviceMessages.size(), ranges.size());
    const uint64_t unindexedCount = DeviceMessages(unindexed, 4, HeaderOffset(unindexed));
    CGraphContainer& container = Start(false);
    size_t next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_status.Clear();
        const uint64_t before = container.TakenCount();
        Announce(c.log, c.first, c.last);
        ASSERT_TRUE(Loaded());
        EXPECT_EQ(container.ReadRange(), std::make_pair(c.start, c.end));
        const uint64_t expected = c.log == log ? counted.deviceMessages[next++] : unindexedCount;
        EXPECT_EQ(container.TakenCount() - before, expected);
        ExpectProgressRule();
    }
    EXPECT_NE(StopAndReadLog().find("Open lif failed:" + unindexed), std::string::npos);
}

TEST_F(OfflineContainer, CloseRequestInTheMiddleOfALog)
{
    const std::string big = MakeLog("big", 20000);
    const std::string small = MakeLog("small", 100);
    CGraphContainer& container = Start(false);
    // The loading thread waits at 10% until the test has asked to close the log.
    std::promise<void> reached, asked;
    std::shared_future<void> askedFuture = asked.get_future().share();
    std::atomic<bool> once{false};
    m_status.SetHook([&](const std::string& text) {
        if (Percent(text) >= 10.0 && !once.exchange(true)) {
            reached.set_value();
            askedFuture.wait();
        }
    });
    std::thread announcer([&] { Announce(big); });
    reached.get_future().wait();
    announcer.join();
    // Let go once the request waits for the log to close: the loading is not left to race it.
    const size_t waits = m_clock.Waits();
    std::thread closer([] { SendNew<CMsgLoadingNewLog>(); });
    EXPECT_TRUE(zirktest::Eventually([&] { return m_clock.Waits() > waits; }));
    asked.set_value();
    closer.join(); // served, not timed out: the manual clock does not move
    const uint64_t taken = container.TakenCount();
    EXPECT_LT(taken, DeviceMessages(big, 4, HeaderOffset(big)) / 2);
    EXPECT_NE(m_status.Last(), "Loading: 100.0%");

    // The next log starts at its own start with the progress at 0.
    m_status.SetHook({});
    m_status.Clear();
    Announce(small);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(container.TakenCount() - taken, DeviceMessages(small, 4, HeaderOffset(small)));
    ExpectProgressRule();
    EXPECT_EQ(StopAndReadLog().find("WaitForLogClosed timeout"), std::string::npos);
}

TEST_F(OfflineContainer, DamagedFilesLoadWhatTheyHold)
{
    const std::string log = MakeLog("cut", 300, 25);
    // The log cut inside its last record (its header gone), the throughput file inside a sample.
    const uint32_t header = HeaderOffset(log);
    std::filesystem::resize_file(log, header - 10);
    std::filesystem::resize_file(m_files / "cut.tdf", CThroughputFile::kHeaderSize + 25 * RWTSPt::kSize - 10);
    const std::string logBytes = zirktest::ReadFile(log);
    const std::string tdfBytes = zirktest::ReadFile(m_files / "cut.tdf");

    CGraphContainer& container = Start(false);
    Announce(log);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(container.TakenCount(), DeviceMessages(log, 4, header));
    EXPECT_TRUE(zirktest::Eventually([&] { return container.ThroughputAnalysedCount() == 24; }));
    ExpectProgressRule();

    // A log that does not exist: nothing is read, and the thread goes on.
    Announce(m_files / "missing.otr");
    const std::string failed = "Open Log File failed: " + m_files / "missing.otr";
    EXPECT_TRUE(zirktest::Eventually([&] { return ReadLog().find(failed) != std::string::npos; }));
    const std::string trace = StopAndReadLog();
    EXPECT_EQ(zirktest::ReadFile(log), logBytes) << "nothing is written to the files";
    EXPECT_EQ(zirktest::ReadFile(m_files / "cut.tdf"), tdfBytes);
    EXPECT_NE(trace.find(log), std::string::npos) << trace;
    EXPECT_NE(trace.find("ends inside a sample"), std::string::npos) << trace;
}

// The trace messages of live devices one handle reads from the first record on, in order,
// until a record cannot be read.
uint64_t LiveMessagesReadInOrder(const std::string& log)
{
    COmnitraceFile file;
    EXPECT_TRUE(file.Open(log, 0, 0, 1));
    file.Seek(static_cast<int64_t>(COmnitraceFile::kFirstRecord), CFile::begin);
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t live = 0;
    while (file.GetPosition() < file.GetHeaderPosition() && file.GetNextMessage(message))
        live += CGraphLoader::IsLiveTrace(*message) ? 1 : 0;
    return live;
}

// Overwrites the data length of the record at index with length.
void DamageLength(const std::string& log, uint64_t index, uint32_t length)
{
    COmnitraceFile file;
    ASSERT_TRUE(file.Open(log, 0, 0, 1));
    file.Seek(static_cast<int64_t>(COmnitraceFile::kFirstRecord), CFile::begin);
    COmnitraceFile::RecordInfo info;
    for (uint64_t i = 0; i <= index; ++i)
        ASSERT_TRUE(file.GetNextRecordInfo(info));
    file.Close();
    std::fstream out(log, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(info.offset + CZIRKMessage::kLengthAt));
    out.write(reinterpret_cast<const char*>(&length), sizeof length);
}

TEST_F(OfflineContainer, ReadersTakingTurnsGiveTheLogInOrder)
{
    // The log's end just before, at and after the batches' bounds, and a damaged length that
    // throws every later record's bounds off (both readers must step over them alike).
    const uint64_t batch = CGraphLoader::kRecordsPerBatch;
    const struct {
        const char* name;
        uint64_t records;
        uint32_t damagedLength; // of the record batch + 10; 0: none
    } cases[] = {
        {"one short of a batch", batch - 1, 0},
        {"one batch", batch, 0},
        {"two batches", 2 * batch, 0},
        {"one beyond two batches", 2 * batch + 1, 0},
        {"a length gone wrong in the second batch", 3 * batch, 30001},
        {"a length beyond the log in the second batch", 3 * batch, 65536},
    };
    CGraphContainer& container = Start(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = MakeLog("turns" + std::to_string(&c - cases), c.records);
        if (c.damagedLength != 0)
            DamageLength(log, batch + 10, c.damagedLength);
        const uint64_t expected = LiveMessagesReadInOrder(log);
        m_status.Clear();
        const uint64_t before = container.TakenCount();
        Announce(log);
        ASSERT_TRUE(Loaded());
        EXPECT_EQ(container.TakenCount() - before, expected);
        ExpectProgressRule();
    }
}

TEST_F(OfflineContainer, LoadedPointsAndCellsAreThoseOfEachMessageAnalysedAlone)
{
    const std::string log = MakeLog("series", 3000);
    CGraphContainer& container = Start(false, {"libPlotFeed.so"}, ZIRK_PROGRAM_DIR);
    ASSERT_TRUE(zirktest::Eventually([&] { return container.GetListLayout() != nullptr; }));
    Announce(log);
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(container.Plugins());
    Expected loaded;
    CGraphFIFO::Message point;
    for (uint64_t at = m_points.BaseIndex(); m_points.Get(at, point); ++at)
        loaded.points.push_back(PointLine(point->m_msgIndex, point->m_device, point->m_name, point->m_id, point->m_x,
                                          point->m_y, point->m_color, point->m_value2, point->Tooltip(), point->Label(),
                                          point->Extra()));
    for (uint64_t at = 0; auto cell = m_cells.GetAt(at); ++at)
        loaded.cells.push_back(
            CellLine(cell->m_msgIndex, cell->m_device, cell->m_id, cell->m_name, cell->m_targetTs, cell->m_time, cell->m_values));
    const Expected expected = AnalyseOneByOne(log, *container.Plugins());
    ASSERT_FALSE(expected.points.empty());
    ASSERT_FALSE(expected.cells.empty());
    EXPECT_EQ(loaded.points, expected.points);
    EXPECT_EQ(loaded.cells, expected.cells);
}

// The messages the host table selects among a log's records from record `from` on.
uint64_t SelectedFrom(const std::string& log, uint64_t from)
{
    plotdesk::SignalAnalizer table;
    table.LoadTables(*CBankWrapper::Instance(0));
    COmnitraceFile file;
    EXPECT_TRUE(file.Open(log, 0, 0, 1));
    file.Seek(static_cast<int64_t>(COmnitraceFile::kFirstRecord), CFile::begin);
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t selected = 0;
    for (uint64_t i = 0; file.GetPosition() < file.GetHeaderPosition() && file.GetNextMessage(message); ++i) {
        int signal = 0;
        if (i >= from && CGraphLoader::IsLiveTrace(*message) && message->GetProtocol() == 1 &&
            table.Lookup(message->GetMsgId(), signal))
            ++selected;
    }
    return selected;
}

TEST_F(OfflineContainer, TablesBuiltInTheMiddleOfALogDecideFromTheNextBatchOn)
{
    // The whole log fits in the batches read ahead: looked up in no table while the first batch
    // waits (the pause only gives the readers time to get there).
    const std::string log = MakeLog("late_tables", 20 * CGraphLoader::kRecordsPerBatch);
    m_mainWindow->SetDatabaseVersion(0, 0);
    CGraphContainer& container = Start(false, {"libPlotFeed.so"}, ZIRK_PROGRAM_DIR);
    // Shared with the hook: the loading thread may still show a text after this body returns.
    struct Seen {
        std::atomic<uint64_t> analysedBefore{kAll};
        std::atomic<bool> once{false};
    };
    auto seen = std::make_shared<Seen>();
    // The first progress text follows the first batch.
    m_status.SetHook([seen, &container](const std::string&) {
        if (seen->once.exchange(true))
            return;
        seen->analysedBefore = container.AnalysedCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SendNew<CMsgDatabaseChanged>([](CMsgDatabaseChanged& m) { m.m_versionAfter = 1; });
    });
    Announce(log);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(seen->analysedBefore.load(), 0u);
    const uint64_t expected = SelectedFrom(log, CGraphLoader::kRecordsPerBatch);
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(container.AnalysedCount(), expected);
}

} // namespace
