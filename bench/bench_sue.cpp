// Structure decoding: a 1 MiB and a 4 MiB buffer decoded as an open array of a 40-byte
// structure (the first decode, and the 1 MiB one decoded again), and 4,096 consecutive 40-byte records
// decoded into one built structure (and turned into text). The structure pane's rows: a
// tree of 100,000 rows built from a decoded log, and its display switched to hexadecimal
// and back.
#include "Sue/CNodeStruct.h"
#include "Sue/CSueArray.h"
#include "Sue/CSueDataManager.h"
#include "Sue/CSueStruct.h"
#include "Sue/CSueTreeRows.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CLineCipher.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecordSize = 40;
constexpr int kRecords = 4096;
constexpr int kBufferSize = 1 << 20;

// Record40: 4-byte id, 8-byte time (padded to 8), an enumeration, two bit fields in a
// 2-byte unit, a 2-byte level, four 2-byte values, six bytes of name and a nested cell.
const char* const kStructs[] = {
    R"({"Cell":{"pci":{"d":"UINT16","t":"unsigned short"},"rsrp":{"d":"INT16","t":"short"}}})",
    R"({"Record40":{"id":{"d":"UINT32","t":"unsigned int"},"time":{"d":"UINT64","t":"unsigned long long"},)"
    R"("kind":{"d":"Kind_e","t":"enum"},"lo":{"d":"UINT16","t":"unsigned short","f":4},)"
    R"("hi":{"d":"UINT16","t":"unsigned short","f":12},"level":{"d":"UINT16","t":"unsigned short"},)"
    R"("vals":{"d":"INT16","t":"short","b":4},"name":{"d":"CHAR","t":"char","b":[6]},)"
    R"("cell":{"d":"Cell","t":"struct"}}})",
    R"({"Log":{"records":{"d":"Record40","t":"struct","b":[0]}}})",
};
const char* const kEnum = R"({"Kind_e":{"KIND_A":0,"KIND_B":1,"KIND_C":2,"KIND_D":3}})";

// The definitions as the database of device 0, and the types read and built.
struct Types {
    std::shared_ptr<CSueStruct> record;
    std::shared_ptr<CSueStruct> log;

    Types()
    {
        zirktest::TempDir dir;
        CDatabaseKey key;
        CDatabaseKey::FromHex("2b7e151628aed2a6abf7158809cf4f3c", key);
        CLineCipher cipher(key);
        std::string text = "DbVersion\n1,0\n<end>\nStructs\n";
        for (const char* s : kStructs)
            text += cipher.Encipher(s) + "\n";
        text += std::string("<end>\nEnums\n") + kEnum + "\n<end>\n";
        zirktest::WriteFile(dir / "reports.txt", text);
        CDataReader::Instance(0)->SetKey(key);
        if (!CDataReader::Instance(0)->LoadDataBase(dir / "reports.txt"))
            std::abort();
        CSueDataManager& manager = CSueDataManager::Instance();
        manager.ClearTables();
        std::make_shared<CNodeStruct>()->CacheByName("Log");
        record = manager.FindStructure("Record40", false);
        log = manager.FindStructure("Log", false);
        if (!record || !log || !log->Build(nullptr) || !record->Build(nullptr) || record->m_nSize != kRecordSize)
            std::abort();
    }
};

Types& TheTypes()
{
    static Types types;
    return types;
}

std::vector<uint8_t> Buffer(int size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    return bytes;
}

// A fresh copy of the built log each time, decoded once from a buffer of size bytes: the
// first decode of an open array, as the structure pane does it. ram_per_byte is the heap the
// decode left, per byte decoded.
void DecodeOpenArray(benchmark::State& state, int size)
{
    Types& types = TheTypes();
    const std::vector<uint8_t> bytes = Buffer(size);
    size_t records = 0;
    size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_shared<CSueStruct>(*types.log);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        int remaining = size;
        log->Decode(nullptr, bytes.data() + size, size, remaining);
        benchmark::DoNotOptimize(remaining);
        state.PauseTiming();
        heap = mallinfo2().uordblks - before;
        records = static_cast<const CSueArray&>(*log->m_listMembers.front()).m_vecItems.size();
        log.reset();
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = static_cast<double>(heap) / (1024.0 * 1024.0);
    state.counters["ram_per_byte"] = static_cast<double>(heap) / size;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
    state.counters["records"] = static_cast<double>(records);
}

void BM_DecodeOpenArray1MiB(benchmark::State& state)
{
    DecodeOpenArray(state, kBufferSize);
}
BENCHMARK(BM_DecodeOpenArray1MiB)->Unit(benchmark::kMillisecond);

void BM_DecodeOpenArray4MiB(benchmark::State& state)
{
    DecodeOpenArray(state, 4 * kBufferSize);
}
BENCHMARK(BM_DecodeOpenArray4MiB)->Unit(benchmark::kMillisecond);

// The first decode of 1 MiB and the text of every value in it: what the items cost when all
// of them are asked for.
void BM_DecodeOpenArrayAndText1MiB(benchmark::State& state)
{
    Types& types = TheTypes();
    const std::vector<uint8_t> bytes = Buffer(kBufferSize);
    size_t characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_shared<CSueStruct>(*types.log);
        state.ResumeTiming();
        int remaining = kBufferSize;
        log->Decode(nullptr, bytes.data() + kBufferSize, kBufferSize, remaining);
        std::string text;
        log->FormatText(text);
        characters = text.size();
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.counters["characters"] = static_cast<double>(characters);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_DecodeOpenArrayAndText1MiB)->Unit(benchmark::kMillisecond);

// The same log decoded again (the structure pane after an edit): the items stay.
void BM_RedecodeOpenArray1MiB(benchmark::State& state)
{
    Types& types = TheTypes();
    const std::vector<uint8_t> bytes = Buffer(kBufferSize);
    for (auto _ : state) {
        int remaining = kBufferSize;
        types.log->Decode(nullptr, bytes.data() + kBufferSize, kBufferSize, remaining);
        benchmark::DoNotOptimize(remaining);
    }
    const auto& records = static_cast<const CSueArray&>(*types.log->m_listMembers.front());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.m_vecItems.size()));
}
BENCHMARK(BM_RedecodeOpenArray1MiB)->Unit(benchmark::kMillisecond);

void BM_Decode4096Records(benchmark::State& state)
{
    Types& types = TheTypes();
    const int length = kRecords * kRecordSize;
    const std::vector<uint8_t> bytes = Buffer(length);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            int remaining = length - i * kRecordSize;
            types.record->Decode(nullptr, bytes.data() + length, length, remaining);
            benchmark::DoNotOptimize(remaining);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_Decode4096Records)->Unit(benchmark::kMillisecond);

void BM_Format4096Records(benchmark::State& state)
{
    Types& types = TheTypes();
    const int length = kRecords * kRecordSize;
    const std::vector<uint8_t> bytes = Buffer(length);
    size_t characters = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            int remaining = length - i * kRecordSize;
            types.record->Decode(nullptr, bytes.data() + length, length, remaining);
            std::string text;
            types.record->FormatText(text);
            characters += text.size();
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_Format4096Records)->Unit(benchmark::kMillisecond);

// 4,546 records of 22 rows each, with the log's and the array's rows: 100,014 rows.
constexpr int kTreeRecords = 4546;

// A decoded log of kTreeRecords records, its bytes the data manager's cached buffer.
struct DecodedLog {
    DecodedLog()
    {
        const int length = kTreeRecords * kRecordSize;
        bytes = Buffer(length);
        list.push_back(std::make_shared<CSueStruct>(*TheTypes().log));
        int remaining = length;
        list.front()->Decode(nullptr, bytes.data() + length, length, remaining);
        CSueDataManager::Instance().SetListsAndData(&list, bytes.data(), length);
    }
    ~DecodedLog() { CSueDataManager::Instance().SetListsAndData(nullptr, nullptr, 0); }
    std::vector<uint8_t> bytes;
    SueElementList list;
};

// Building every row and rendering every value; the heap the rows hold once built.
void BM_TreeFill100kRows(benchmark::State& state)
{
    DecodedLog log;
    CSueTreeRows rows(CSueDataManager::Instance());
    size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows.EndEdit();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        rows.FillTree(log.list, "Log", false);
        state.PauseTiming();
        heap = mallinfo2().uordblks - before;
        state.ResumeTiming();
    }
    const int count = rows.Root()->SubtreeSize();
    state.counters["rows"] = count;
    state.counters["rows_MiB"] = static_cast<double>(heap) / (1024.0 * 1024.0);
    state.counters["bytes_per_row"] = static_cast<double>(heap) / count;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_TreeFill100kRows)->Unit(benchmark::kMillisecond);

// The pane's Hexadecimal Display command, and again: every value of the tree rendered twice.
void BM_TreeHexadecimalAndBack100kRows(benchmark::State& state)
{
    DecodedLog log;
    CSueTreeRows rows(CSueDataManager::Instance());
    rows.FillTree(log.list, "Log", false);
    for (auto _ : state) {
        rows.SetHexDisplay(true);
        rows.SetHexDisplay(false);
    }
    state.counters["rows"] = rows.Root()->SubtreeSize();
}
BENCHMARK(BM_TreeHexadecimalAndBack100kRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
