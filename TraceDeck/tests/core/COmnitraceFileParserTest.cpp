#include "FakeLogLoaderImc.h"
#include "ImcTestSupport.h"
#include "TraceDeckTestSupport.h"
#include "core/COmnitraceFileParser.h"
#include "core/COmnitraceMessageParser.h"
#include "core/GetLogRange.h"
#include "core/IParseLogProcObject.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

// The listener's calls in order, as text: "range FIRST-LAST", "begin N fwd|back",
// "rows COUNT FIRST-LAST", "end N ok|failed", "empty".
class PageRecorder : public IParseLogProcObject {
public:
    void OnParseLogRange(uint64_t first, uint64_t last) override
    {
        m_calls.push_back("range " + std::to_string(first) + "-" + std::to_string(last));
    }
    void OnParsePageBegin(uint64_t number, bool backward) override
    {
        m_calls.push_back("begin " + std::to_string(number) + (backward ? " back" : " fwd"));
    }
    void OnParsePageEnd(uint64_t number, bool ok) override
    {
        m_calls.push_back("end " + std::to_string(number) + (ok ? " ok" : " failed"));
        ++m_ends;
    }
    void OnParsePageEmpty() override { m_calls.push_back("empty"); }
    void OnParsePageRows(ParsedRows& rows) override
    {
        std::ostringstream call;
        call << "rows " << rows.size();
        if (!rows.empty())
            call << ' ' << rows.begin()->first << '-' << rows.rbegin()->first;
        m_calls.push_back(call.str());
        m_rows.merge(rows);
    }

    std::vector<std::string> m_calls;
    ParsedRows m_rows;
    int m_ends = 0;
};

struct PageCase {
    const char* name;
    uint64_t count;
    uint64_t first;
    // What the test does once the log is loaded.
    std::function<void(COmnitraceFileParser&)> start;
    std::vector<std::string> calls;
    bool filtered = false;
};

constexpr uint64_t kHigh = (uint64_t{1} << 32) + 10;

std::string N(uint64_t n)
{
    return std::to_string(n);
}

// A reader of its own loads the log, start starts its read, and the events are delivered
// until the read ended.
void ReadWith(tdtest::Services& services, const std::string& log,
              const std::function<void(COmnitraceFileParser&)>& start, PageRecorder& recorder)
{
    COmnitraceFileParser reader(services.Get());
    reader.AddListener(&recorder);
    ASSERT_TRUE(reader.Load(log));
    start(reader);
    EXPECT_TRUE(services.Sinks().DrainUntil([&] { return recorder.m_ends > 0 && !reader.IsBusy(); }));
}

// Every record of a log through a function, as the log's reader builds its message.
void ForEachRecord(const std::string& log, const std::function<void(const std::shared_ptr<CZIRKMessage>&)>& take)
{
    COmnitraceFile file;
    ASSERT_EQ(file.Open(log, 0, 0, 1), 1) << file.GetLastErrorText();
    while (const auto message = file.GetNextMessage())
        take(message);
}

// The rows of every message of a log as the parser renders them through the filter as it
// stands: with an open filter, the unfiltered listing.
ParsedRows Listing(tdtest::Services& services, const std::string& log)
{
    COmnitraceMessageParser parser(services.Get());
    ParsedRows rows;
    Row row;
    ForEachRecord(log, [&](const std::shared_ptr<CZIRKMessage>& message) {
        row.clear();
        parser.Process(message, row);
        if (!row.empty())
            rows.emplace(message->GetMessageNumber(), ToFields(row));
    });
    return rows;
}

// The listing's rows of the messages the filter as it stands passes (asked message by
// message, the messages built in full).
ParsedRows FilteredAfterwards(const ParsedRows& listing, const std::string& log)
{
    std::set<uint64_t> passing;
    ForEachRecord(log, [&](const std::shared_ptr<CZIRKMessage>& message) {
        const int source = message->GetSource();
        if ((source != CZIRKMessage::SOURCE_DEVICE && source != CZIRKMessage::SOURCE_COMMAND) ||
            CFilterMgr::Instance().IsFilterPass(0, message))
            passing.insert(message->GetMessageNumber());
    });
    ParsedRows rows;
    for (const auto& [number, fields] : listing)
        if (passing.count(number))
            rows.emplace(number, fields);
    return rows;
}

// Every kind of record the filter has to tell apart, mostly omnitrace messages it decides:
// text and dump protocols, sources it ignores, devices outside the slots (a device without
// a database reads ids in the wide layout), records without data, gaps. The lists' lengths
// are coprime, so every combination occurs.
CLogGenerator::Options EveryKind(uint64_t count)
{
    CLogGenerator::Options o = genlog::Count(count, 10);
    o.protocols.assign(29, CZIRKMessage::PROTOCOL_OMNITRACE);
    o.protocols[5] = CZIRKMessage::PROTOCOL_TEXT;
    o.protocols[17] = CZIRKMessage::PROTOCOL_RAMDUMP;
    o.sources.assign(23, CZIRKMessage::SOURCE_DEVICE);
    o.sources[3] = CZIRKMessage::SOURCE_COMMAND;
    o.sources[9] = CZIRKMessage::SOURCE_EMPTY;
    o.sources[14] = 2;
    o.devices = {0, 1, 2, -1, 5};
    o.gapEvery = 97;
    o.badRecords = {3, 700, 1501};
    return o;
}

// The omnitrace ids of a log's messages, rarest first.
std::vector<uint32_t> IdsByRarity(const std::string& log)
{
    std::map<uint32_t, uint64_t> counts;
    ForEachRecord(log, [&](const std::shared_ptr<CZIRKMessage>& message) {
        if (message->GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE && message->GetFlag() == 0)
            ++counts[message->GetMsgId()];
    });
    std::vector<std::pair<uint64_t, uint32_t>> byCount;
    for (const auto& [id, count] : counts)
        byCount.emplace_back(count, id);
    std::sort(byCount.begin(), byCount.end());
    std::vector<uint32_t> ids;
    for (const auto& [count, id] : byCount)
        ids.push_back(id);
    return ids;
}

// Hides everything but the ids on a set built afresh over the database loaded.
void PassOnly(const std::vector<uint32_t>& ids)
{
    CFilterMgr::Instance().RefreshFilterPane(0, 0);
    CFilterMgr::Instance().CloseEntireFilter();
    for (uint32_t id : ids)
        CFilterMgr::Instance().SetFilterPass(0, 0, id, 1);
}

// Scanning ahead with helpers after 100 records, in runs of 64 elements.
COmnitraceFileParser::ScanShape Ahead(size_t keptPerRun = 64)
{
    COmnitraceFileParser::ScanShape shape;
    shape.alone = 100;
    shape.runElements = 64;
    shape.keptPerRun = keptPerRun;
    shape.helpers = 3;
    return shape;
}

COmnitraceFileParser::ScanShape OneThread()
{
    COmnitraceFileParser::ScanShape shape;
    shape.helpers = 0;
    return shape;
}

// Moves the record offset an index element holds by some bytes, into a record.
void ShiftIndexElement(const std::string& log, uint64_t element, int32_t by)
{
    const std::string index = std::filesystem::path(log).replace_extension("lif").string();
    std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << index;
    const std::streamoff at = static_cast<std::streamoff>(CLogExtFile::kHeaderSize + element * CLogExtFile::kElementSize + 8);
    uint32_t offset = 0;
    file.seekg(at);
    file.read(reinterpret_cast<char*>(&offset), sizeof offset);
    offset += static_cast<uint32_t>(by);
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(&offset), sizeof offset);
    ASSERT_TRUE(file.good()) << index;
}

} // namespace

TEST(COmnitraceFileParserTest, PagesReachTheListenerFramedAndInOrder)
{
    tdtest::LoadSampleDatabase();
    const std::vector<PageCase> cases = {
        {"2,500 forward from the first", 2500, 0, [](auto& r) { r.StartForeMessage(0); },
         {"range 0-2499", "begin 0 fwd", "rows 1000 0-999", "end 999 ok"}},
        {"one message numbered 0", 1, 0, [](auto& r) { r.StartForeMessage(0); },
         {"range 0-0", "begin 0 fwd", "rows 1 0-0", "end 0 ok"}},
        {"forward from the last", 2500, 0, [](auto& r) { r.StartForeMessage(2499); },
         {"range 0-2499", "begin 2499 fwd", "rows 1 2499-2499", "end 2499 ok"}},
        {"backward from the last of 300", 300, 0, [](auto& r) { r.StartReverseMessage(299); },
         {"range 0-299", "begin 299 back", "rows 300 0-299", "end 0 ok"}},
        {"everything filtered out", 300, 0, [](auto& r) { r.StartForeMessage(0); },
         {"range 0-299", "begin 0 fwd", "end 299 ok", "empty"}, true},
        {"a start below the index", 50, 100, [](auto& r) { r.StartForeMessage(20); }, {"range 100-149", "end 20 failed"}},
        {"a start while a read runs", 2500, 0,
         [](auto& r) {
             r.StartForeMessage(0);
             r.StartReverseMessage(2499);
         },
         {"range 0-2499", "begin 0 fwd", "rows 1000 0-999", "end 999 ok"}},
        {"numbers above 2^32", 1200, kHigh, [](auto& r) { r.StartForeMessage(kHigh); },
         {"range " + N(kHigh) + "-" + N(kHigh + 1199), "begin " + N(kHigh) + " fwd", "rows 1000 " + N(kHigh) + "-" + N(kHigh + 999), "end " + N(kHigh + 999) + " ok"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::Services services;
        const std::string log = services.Dir() / "page.otr";
        genlog::WriteLog(log, genlog::Count(c.count, c.first));
        if (c.filtered) {
            CFilterMgr::Instance().AddNewDefaultFilter(0);
            CFilterMgr::Instance().CloseEntireFilter();
        }
        PageRecorder recorder;
        ReadWith(services, log, c.start, recorder);
        CFilterMgr::Instance().DeleteOldFilter(0);
        EXPECT_EQ(recorder.m_calls, c.calls);
    }
}

// A thin filter makes a backward page span several blocks of index elements; it holds exactly
// the messages that pass, also across gaps in the numbers.
TEST(COmnitraceFileParserTest, ABackwardPageThroughAThinFilterHoldsEveryMessageThatPasses)
{
    tdtest::LoadSampleDatabase();
    CLogGenerator::Options options = genlog::Count(5000);
    options.gapEvery = 7;
    // The rarest message id of the log, and the numbers of its messages.
    std::map<uint32_t, std::vector<uint64_t>> byId;
    {
        CLogGenerator generator(genlog::Catalog(), options);
        for (uint64_t i = 0; i < options.count; ++i) {
            const auto message = generator.Next();
            byId[message->GetMsgId()].push_back(message->GetMessageNumber());
        }
    }
    const auto rarest = std::min_element(byId.begin(), byId.end(),
                                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    const std::vector<uint64_t>& expected = rarest->second;
    ASSERT_LT(expected.size(), 1000u) << "the page never fills: the read goes through all 5,000 elements";

    tdtest::Services services;
    const std::string log = services.Dir() / "thin.otr";
    genlog::WriteLog(log, options);
    uint64_t first = 0;
    uint64_t last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().CloseEntireFilter();
    CFilterMgr::Instance().SetFilterPass(0, 0, rarest->first, 1);
    PageRecorder recorder;
    ReadWith(services, log, [&](auto& r) { r.StartReverseMessage(last); }, recorder);
    CFilterMgr::Instance().DeleteOldFilter(0);
    std::vector<uint64_t> numbers;
    for (const auto& [number, fields] : recorder.m_rows)
        numbers.push_back(number);
    EXPECT_EQ(numbers, expected);
    ASSERT_FALSE(recorder.m_calls.empty());
    EXPECT_EQ(recorder.m_calls.back(), "end " + N(first) + " ok") << "read down to the first message";
}

TEST(COmnitraceFileParserTest, NothingIsReadWithoutALoadedLog)
{
    tdtest::Services services;
    PageRecorder recorder;
    COmnitraceFileParser reader(services.Get());
    reader.AddListener(&recorder);
    reader.StartForeMessage(0);
    EXPECT_FALSE(reader.Load(""));
    reader.StartForeMessage(0);
    EXPECT_FALSE(reader.Load(services.Dir() / "missing.otr"));
    reader.StartForeMessage(0);
    EXPECT_FALSE(reader.IsBusy());
    services.Sinks().DrainAll();
    EXPECT_TRUE(recorder.m_calls.empty());
}

TEST(COmnitraceFileParserTest, ANewlyLoadedLogShowsItsFirstPageUnasked)
{
    tdtest::LoadSampleDatabase();
    zirktest::FakeLogLoaderImc loader;
    tdtest::Services services;
    services.Imc().Init();
    const std::string log = services.Dir() / "loaded.otr";
    genlog::WriteLog(log, genlog::Count(1500, 40));

    PageRecorder recorder;
    COmnitraceFileParser reader(services.Get());
    reader.AddListener(&recorder);
    loader.AnnounceLog(log, {0}, {1}, true);
    ASSERT_TRUE(services.Sinks().DrainUntil([&] { return recorder.m_ends > 0 && !reader.IsBusy(); }));
    EXPECT_EQ(reader.GetLogFile(), log);
    EXPECT_EQ(recorder.m_calls, (std::vector<std::string>{"range 40-1539", "begin 40 fwd", "rows 1000 40-1039", "end 1039 ok"}));

    // The next announcement closes the log first: nothing is read from the old one after.
    recorder = PageRecorder();
    const std::string missing = services.Dir() / "gone.otr";
    loader.AnnounceLog(missing, {0}, {1}, true);
    services.Sinks().DrainAll();
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_TRUE(recorder.m_calls.empty());
    services.Imc().Clear();
}

TEST(COmnitraceFileParserTest, ALogRangeComesFromItsIndex)
{
    zirktest::TempDir dir;
    const std::string log = dir / "range.otr";
    genlog::WriteLog(log, genlog::Count(30, kHigh));
    uint64_t first = 1;
    uint64_t last = 2;
    ASSERT_TRUE(GetLogRange(log, first, last));
    EXPECT_EQ(first, kHigh);
    EXPECT_EQ(last, kHigh + 29);

    std::string error;
    EXPECT_FALSE(GetLogRange(dir / "none.otr", first, last, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(first, kHigh) << "a failed read leaves the range as it was";
}

TEST(COmnitraceFileParserTest, APageReadsAsTheToolListsItWhileAnotherReaderHoldsTheIndex)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    const std::string log = services.Dir() / "listed.otr";
    genlog::WriteLog(log, tdtest::MixedLog(1300, 500));
    std::map<std::string, std::map<std::string, std::string>> listed;
    for (auto& row : tdtest::Listing(log))
        listed[row["Index"]] = row;
    ASSERT_EQ(listed.size(), 1300u);

    // A whole-log scan's reader keeps the index open meanwhile.
    CLogExtFile scan("scan");
    ASSERT_EQ(scan.Open(log, 0, 0), 1) << scan.GetError();
    PageRecorder recorder;
    COmnitraceFileParser reader(services.Get());
    reader.AddListener(&recorder);
    ASSERT_TRUE(reader.Load(log));
    reader.StartForeMessage(500);
    ASSERT_TRUE(services.Sinks().DrainUntil([&] { return recorder.m_ends > 0 && !reader.IsBusy(); }));
    scan.Close();

    ASSERT_EQ(recorder.m_rows.size(), 1000u);
    for (const auto& [number, fields] : recorder.m_rows) {
        const auto found = listed.find(std::to_string(number));
        ASSERT_NE(found, listed.end()) << number;
        size_t shared = 0;
        for (const auto& [name, text] : fields) {
            const auto cell = found->second.find(name);
            if (cell == found->second.end())
                continue;
            ++shared;
            EXPECT_EQ(tdtest::OneCell(text), cell->second) << "message " << number << ", column " << name;
        }
        EXPECT_GE(shared, 8u) << number;
    }
}

// A sparse filter shows exactly the rows of the unfiltered listing that the filter passes,
// for both header layouts, read forward and backward, by one thread or with helpers ahead.
TEST(COmnitraceFileParserTest, ASparseFilterShowsTheUnfilteredListingsRowsThatPass)
{
    for (const int chip : {100, 0}) {
        SCOPED_TRACE("chip " + std::to_string(chip));
        tdtest::LoadSampleDatabase(chip);
        tdtest::Services services;
        const std::string log = services.Dir() / "sparse.otr";
        genlog::WriteLog(log, EveryKind(3000), chip);
        uint64_t first = 0;
        uint64_t last = 0;
        ASSERT_TRUE(GetLogRange(log, first, last));

        CFilterMgr::Instance().RefreshFilterPane(0, 0);
        CFilterMgr::Instance().OpenEntireFilter();
        const ParsedRows listing = Listing(services, log);
        const std::vector<uint32_t> ids = IdsByRarity(log);
        ASSERT_GE(ids.size(), 3u);
        PassOnly({ids[0], ids[1]});
        const ParsedRows expected = FilteredAfterwards(listing, log);
        ASSERT_LT(expected.size(), 1000u) << "one page holds them all";
        ASSERT_LT(expected.size(), listing.size() / 2) << "the filter is sparse";

        for (const bool ahead : {false, true})
            for (const bool backward : {false, true}) {
                SCOPED_TRACE(std::string(backward ? "backward" : "forward") + (ahead ? ", helpers ahead" : ""));
                PageRecorder recorder;
                ReadWith(services, log,
                         [&](auto& r) {
                             r.SetScanShape(ahead ? Ahead() : OneThread());
                             backward ? r.StartReverseMessage(last) : r.StartForeMessage(first);
                         },
                         recorder);
                EXPECT_EQ(recorder.m_rows, expected);
            }
        CFilterMgr::Instance().DeleteOldFilter(0);
    }
    tdtest::LoadSampleDatabase();
}

// The filter changes on another thread (flags, the whole table, the set replaced or dropped)
// while pages are read, with helpers ahead: every row shown is the listing's row of its message, and once the
// changes stop, a page holds exactly the rows that pass.
TEST(COmnitraceFileParserTest, AFilterChangedWhilePagesAreReadShowsOnlyTrueRows)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    const std::string log = services.Dir() / "changing.otr";
    genlog::WriteLog(log, EveryKind(3000));
    uint64_t first = 0;
    uint64_t last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    CFilterMgr::Instance().RefreshFilterPane(0, 0);
    CFilterMgr::Instance().OpenEntireFilter();
    const ParsedRows listing = Listing(services, log);
    const std::vector<uint32_t> ids = IdsByRarity(log);
    ASSERT_GE(ids.size(), 3u);

    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread changer([&] {
        CFilterMgr& filters = CFilterMgr::Instance();
        for (int i = 0; !done.load(); ++i) {
            switch (i % 6) {
            case 0: filters.CloseEntireFilter(); break;
            case 1: filters.SetFilterPass(0, 0, ids[static_cast<size_t>(i) % ids.size()], 1); break;
            case 2: filters.OpenEntireFilter(); break;
            case 3: filters.RefreshFilterPane(0, 0); break;
            case 4: filters.DeleteOldFilter(0); break;
            default: filters.AddNewDefaultFilter(0); break;
            }
            changes.fetch_add(1);
        }
    });
    COmnitraceFileParser reader(services.Get());
    PageRecorder recorder;
    reader.AddListener(&recorder);
    reader.SetScanShape(Ahead());
    ASSERT_TRUE(reader.Load(log));
    // Reads go on until the filter has changed while some of them ran.
    for (int read = 0; read < 6 || changes.load() < 100; ++read) {
        const int ends = recorder.m_ends;
        read % 2 ? reader.StartReverseMessage(last) : reader.StartForeMessage(first);
        ASSERT_TRUE(services.Sinks().DrainUntil([&] { return recorder.m_ends > ends && !reader.IsBusy(); }));
    }
    done = true;
    changer.join();
    for (const auto& [number, fields] : recorder.m_rows) {
        const auto row = listing.find(number);
        ASSERT_NE(row, listing.end()) << number;
        EXPECT_EQ(fields, row->second) << number;
    }

    PassOnly({ids[0], ids[1]});
    const ParsedRows expected = FilteredAfterwards(listing, log);
    recorder = PageRecorder();
    ReadWith(services, log, [&](auto& r) { r.StartForeMessage(first); }, recorder);
    EXPECT_EQ(recorder.m_rows, expected);
    CFilterMgr::Instance().DeleteOldFilter(0);
}

// Helpers scanning runs ahead show a page exactly as one thread reads it: the same calls
// (range, begin, rows, the end and its number) and rows, whether the page fills inside a run
// or the read goes to the log's end, forward and backward, across gaps in the numbers and
// records without data; also when an index element points inside a record, where a run
// cannot begin, and where runs hold too many messages that may pass to be kept ahead.
TEST(COmnitraceFileParserTest, HelpersScanningAheadShowThePageOneThreadReads)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    const std::string log = services.Dir() / "ahead.otr";
    genlog::WriteLog(log, EveryKind(3000));
    uint64_t first = 0;
    uint64_t last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    const std::vector<uint32_t> ids = IdsByRarity(log);
    ASSERT_GE(ids.size(), 6u);
    // The rarest ids: the read goes to an end. All but the two commonest: a page fills.
    const std::vector<uint32_t> rare(ids.begin(), ids.begin() + 2);
    const std::vector<uint32_t> most(ids.begin(), ids.end() - 2);
    const std::string shifted = services.Dir() / "shifted.otr";
    genlog::WriteLog(shifted, EveryKind(3000));
    ShiftIndexElement(shifted, 100 + 64 * 5, 1);

    struct Case {
        const char* name;
        const std::string& log;
        const std::vector<uint32_t>& ids;
        bool backward;
        uint64_t start;
        bool fills;
        size_t keptPerRun = 64;
    };
    const uint64_t middle = first + (last - first) / 2;
    const Case cases[] = {
        {"to the end, forward", log, rare, false, first, false},
        {"to the start, backward", log, rare, true, last, false},
        {"from the middle forward", log, rare, false, middle, false},
        {"from the middle backward", log, rare, true, middle, false},
        {"filling inside a run, forward", log, most, false, first, true},
        {"filling inside a run, backward", log, most, true, last, true},
        {"an element inside a record", shifted, rare, false, first, false},
        {"runs too dense to scan ahead, forward", log, most, false, first, true, 3},
        {"runs too dense to scan ahead, backward", log, most, true, last, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassOnly(c.ids);
        std::map<bool, PageRecorder> recorders;
        for (const bool ahead : {false, true})
            ReadWith(services, c.log,
                     [&](COmnitraceFileParser& r) {
                         r.SetScanShape(ahead ? Ahead(c.keptPerRun) : OneThread());
                         c.backward ? r.StartReverseMessage(c.start) : r.StartForeMessage(c.start);
                     },
                     recorders[ahead]);
        EXPECT_EQ(recorders[true].m_calls, recorders[false].m_calls);
        EXPECT_EQ(recorders[true].m_rows, recorders[false].m_rows);
        EXPECT_EQ(recorders[false].m_rows.size() == COmnitraceFileParser::kPageRows, c.fills);
        CFilterMgr::Instance().DeleteOldFilter(0);
    }
}

// A read stopped while its helpers scan (a new log announced, the reader destroyed) ends at
// once and leaves nothing running.
TEST(COmnitraceFileParserTest, AReadStoppedWhileHelpersScanEnds)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    const std::string log = services.Dir() / "stopped.otr";
    genlog::WriteLog(log, EveryKind(6000));
    PassOnly({});
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        PageRecorder recorder;
        auto reader = std::make_unique<COmnitraceFileParser>(services.Get());
        reader->AddListener(&recorder);
        COmnitraceFileParser::ScanShape shape = Ahead();
        shape.runElements = 16;
        shape.helpers = 1;
        reader->SetScanShape(shape);
        ASSERT_TRUE(reader->Load(log));
        reader->StartForeMessage(0);
        if (!destroy) {
            reader->OnLogClosing();
            EXPECT_FALSE(reader->IsBusy());
            EXPECT_FALSE(reader->IsLoaded());
        }
        reader.reset();
        services.Sinks().DrainAll();
        EXPECT_EQ(recorder.m_ends, 0);
    }
    CFilterMgr::Instance().DeleteOldFilter(0);
}
