// The exchange block byte by byte: what the writer puts where, what the reader takes back,
// and that no export ever writes at or beyond the capacity it is given.
#include "PlotFeedTestSupport.h"

#include <cstring>
#include <functional>

using namespace plotfeedtest;

namespace {

constexpr uint8_t kGuard = 0xCC;

uint32_t U32At(const std::vector<uint8_t>& block, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, block.data() + offset, 4);
    return v;
}

// A block pre-filled with guard bytes.
std::vector<uint8_t> Block(size_t size)
{
    return std::vector<uint8_t>(size, kGuard);
}

int* AsInt(std::vector<uint8_t>& block)
{
    return reinterpret_cast<int*>(block.data());
}

TEST(ExchangeBuffer, NamesRecordWithEvenAndOddName)
{
    auto block = Block(64);
    {
        CBufferWriter out(block.data(), 64);
        ASSERT_TRUE(WriteSerieNames(out, {"ab"}));
    }
    EXPECT_EQ(U32At(block, 0), 12u);
    EXPECT_EQ(U32At(block, 4), 1u);
    EXPECT_EQ(U32At(block, 8), 2u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 12, block.begin() + 16), (std::vector<uint8_t>{'a', 0, 'b', 0}));
    EXPECT_EQ(block[16], kGuard);

    block = Block(64);
    {
        CBufferWriter out(block.data(), 64);
        ASSERT_TRUE(WriteSerieNames(out, {"abc"}));
    }
    EXPECT_EQ(U32At(block, 0), 14u);
    EXPECT_EQ(U32At(block, 8), 3u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 12, block.begin() + 20),
              (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    EXPECT_EQ(block[20], kGuard);
}

TEST(ExchangeBuffer, NonAsciiTextTravelsAsUtf16)
{
    auto block = Block(64);
    CBufferWriter out(block.data(), 64);
    out.WriteString("\xC2\xB5s \xF0\x9F\x93\x88"); // "µs " and a character beyond the BMP
    EXPECT_EQ(U32At(block, 4), 5u);                // µ s blank, then a surrogate pair
    EXPECT_EQ(block[8], 0xB5);
    EXPECT_EQ(block[9], 0x00);
    CBufferReader in(block.data(), 64);
    std::string text;
    ASSERT_TRUE(in.ReadString(text));
    EXPECT_EQ(text, "\xC2\xB5s \xF0\x9F\x93\x88");
}

TEST(ExchangeBuffer, DoubleAfterStringIsAlignedToFourNotEight)
{
    auto block = Block(64);
    CBufferWriter out(block.data(), 64);
    out.WriteInt32(7);     // data 0..3
    out.WriteString("a");  // count at 4, the unit at 8, used 10
    EXPECT_EQ(out.Used(), 10u);
    out.WriteDouble(2.5);  // at 12
    ASSERT_TRUE(out.Succeeded());
    EXPECT_EQ(out.Used(), 20u);
    double d = 0;
    std::memcpy(&d, block.data() + 4 + 12, 8);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(block[4 + 10], 0); // the string's padding is zeroed
    EXPECT_EQ(block[4 + 11], 0);
}

TEST(ExchangeBuffer, SerieConfigOfUnknownTypeHasNoStyleBlock)
{
    SerieConfig config;
    config.type = 5;
    config.name = "n";
    config.title = "T";
    config.reference = 99; // not written for this type
    config.throughput = true;
    auto block = Block(512);
    CBufferWriter out(block.data(), 512);
    ASSERT_TRUE(WriteSerieConfig(out, config));
    const size_t end = 4 + out.Used();
    EXPECT_EQ(U32At(block, end - 12), 1u); // the title's count
    EXPECT_EQ(block[end - 8], 'T');
    EXPECT_EQ(U32At(block, end - 4), 1u); // the throughput flag right behind it

    CBufferReader in(block.data(), 512);
    SerieConfig back;
    ASSERT_TRUE(ReadSerieConfig(in, back));
    EXPECT_EQ(back.type, 5);
    EXPECT_EQ(back.reference, 0);
    EXPECT_TRUE(back.throughput);
}

TEST(ExchangeBuffer, ListValueEndsWithCountAndValues)
{
    ListValue cell;
    cell.id = 1060;
    cell.name = "APM";
    cell.values = {7, 8, 9};
    auto block = Block(256);
    CBufferWriter out(block.data(), 256);
    ASSERT_TRUE(WriteCells(out, {cell}));
    const size_t end = 4 + out.Used();
    EXPECT_EQ(U32At(block, end - 16), 3u);
    EXPECT_EQ(U32At(block, end - 12), 7u);
    EXPECT_EQ(U32At(block, end - 8), 8u);
    EXPECT_EQ(U32At(block, end - 4), 9u);
    EXPECT_EQ(U32At(block, 8), 1060u); // the id pair: id, then 16 bits of 0
}

TEST(ExchangeBuffer, EmptyPointRecordNeedsEightBytes)
{
    auto block = Block(8);
    {
        CBufferWriter out(block.data(), 8);
        EXPECT_TRUE(WritePoints(out, {}));
    }
    EXPECT_EQ(U32At(block, 0), 4u);
    EXPECT_EQ(U32At(block, 4), 0u);

    block = Block(8);
    CBufferWriter out(block.data(), 7);
    EXPECT_FALSE(WritePoints(out, {}));
    EXPECT_EQ(U32At(block, 0), 0u); // the header only
    EXPECT_EQ(block[4], kGuard);
}

int AnalizeInto(Instance& plugin, const AnalizeInput& in, std::vector<uint8_t>& points, int pointCapacity,
                std::vector<uint8_t>& cells, int cellCapacity)
{
    return plugin.Lib().analizeMessage(plugin.Handle(), ANALIZE_TRACE_MESSAGE, &in, AsInt(points), pointCapacity,
                                       AsInt(cells), cellCapacity);
}

// Through the library: id 1012 produces nothing, so both records are empty.
TEST(ExchangeBuffer, AnalizeMessageBlockCapacities)
{
    Instance plugin;
    const auto payload = Words({1});
    AnalizeInput in{};
    in.time = T0;
    in.signalId = 1012;
    in.dataLen = 4;
    in.data = payload.data();
    struct Case {
        int pointCapacity;
        int result;
        uint32_t header; // 0xCCCCCCCC: not touched
    };
    const Case cases[] = {{8, 1, 4}, {7, 0, 0}, {4, 0, 0}, {3, 0, 0xCCCCCCCC}, {0, 0, 0xCCCCCCCC}, {-1, 0, 0xCCCCCCCC}};
    for (const Case& c : cases) {
        auto points = Block(16);
        auto cells = Block(16);
        EXPECT_EQ(AnalizeInto(plugin, in, points, c.pointCapacity, cells, 16), c.result) << c.pointCapacity;
        EXPECT_EQ(U32At(points, 0), c.header) << c.pointCapacity;
        EXPECT_EQ(points[4], c.header == 4 ? 0 : kGuard) << c.pointCapacity;
        EXPECT_EQ(U32At(cells, 0), 4u);
        EXPECT_EQ(U32At(cells, 4), 0u);
    }
}

// Every export at every capacity up to what its record needs: the result is 1 exactly when
// the record fits, and no byte at or beyond the capacity changes.
TEST(ExchangeBuffer, NoExportWritesBeyondItsCapacity)
{
    Instance plugin;
    // A message with points and one with a list value, neither in a time group.
    const auto txStatis = Words({1, 2, 3, 4, 5, 6, 7, 0x00030002});
    const auto apm = Words({10, 20, 30});
    using Call = std::function<int(int* block, int capacity)>;
    struct Export {
        const char* name;
        Call call;
    };
    const std::u16string serie = u"CELL_CHANGE";
    const Export exports[] = {
        {"GetAllSerieName", [&](int* b, int c) { return plugin.Lib().getAllSerieName(plugin.Handle(), b, c); }},
        {"GetSerieConfig",
         [&](int* b, int c) { return plugin.Lib().getSerieConfig(plugin.Handle(), serie.c_str(), b, c); }},
        {"AnalizeMessage points",
         [&](int* b, int c) {
             AnalizeInput in{};
             in.time = T0; // statistics without a time group: every call alike
             in.signalId = GS_LTE_TX_STATIS_0;
             in.dataLen = static_cast<int32_t>(txStatis.size());
             in.data = txStatis.data();
             auto cells = Block(kAnalyzeBlockSize);
             return plugin.Lib().analizeMessage(plugin.Handle(), 0, &in, b, c, AsInt(cells), kAnalyzeBlockSize);
         }},
        {"AnalizeMessage cells",
         [&](int* b, int c) {
             AnalizeInput in{};
             in.time = T0; // statistics without a time group: every call alike
             in.signalId = GS_APM_AP_STATIS_2;
             in.dataLen = static_cast<int32_t>(apm.size());
             in.data = apm.data();
             auto points = Block(kAnalyzeBlockSize);
             return plugin.Lib().analizeMessage(plugin.Handle(), 0, &in, AsInt(points), kAnalyzeBlockSize, b, c);
         }},
    };
    for (const Export& e : exports) {
        auto full = Block(kSerieBlockSize);
        ASSERT_EQ(e.call(AsInt(full), kSerieBlockSize), 1) << e.name;
        // The padding of a closing odd string must fit too, though used does not count it.
        const int needed = 4 + ((static_cast<int>(U32At(full, 0)) + 3) & ~3);
        for (int capacity = 0; capacity <= needed + 8; ++capacity) {
            auto block = Block(static_cast<size_t>(needed) + 16);
            const int result = e.call(AsInt(block), capacity);
            EXPECT_EQ(result, capacity >= needed ? 1 : 0) << e.name << " at " << capacity;
            for (size_t i = static_cast<size_t>(capacity); i < block.size(); ++i)
                ASSERT_EQ(block[i], kGuard) << e.name << " at capacity " << capacity << " wrote byte " << i;
            if (result == 1) {
                EXPECT_TRUE(std::equal(block.begin(), block.begin() + needed, full.begin())) << e.name;
            }
        }
    }
}

// The reader takes an item only when it lies inside the used bytes, and stops at the
// first item that does not.
TEST(ExchangeBuffer, ReaderStopsAtTheFirstItemBeyondTheData)
{
    auto block = Block(64);
    {
        CBufferWriter out(block.data(), 64);
        out.WriteInt32(5);
        out.WriteString("xy");
    }
    CBufferReader in(block.data(), 64);
    int32_t a = 0;
    std::string s = "old";
    double d = 1.5;
    EXPECT_TRUE(in.ReadInt32(a));
    EXPECT_TRUE(in.ReadString(s));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(s, "xy");
    EXPECT_FALSE(in.ReadDouble(d));
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(in.Ok());

    struct Case {
        const char* what;
        int32_t count;
        uint32_t used;
        int capacity;
    };
    const Case bad[] = {
        {"negative count", -1, 8, 64},
        {"count above 0x3FFFFFFF", 0x40000000, 8, 64},
        {"units beyond the used bytes", 2, 7, 64},
        {"used beyond the capacity", 2, 8, 11},
    };
    for (const Case& c : bad) {
        auto raw = Block(64);
        std::memcpy(raw.data(), &c.used, 4);
        std::memcpy(raw.data() + 4, &c.count, 4);
        std::memcpy(raw.data() + 8, "a\0b\0", 4);
        CBufferReader r(raw.data(), c.capacity);
        std::string text = "kept";
        EXPECT_FALSE(r.ReadString(text)) << c.what;
        EXPECT_EQ(text, "kept") << c.what;
        int32_t after = 0;
        EXPECT_FALSE(r.ReadInt32(after)) << c.what << ": the record is unreadable from there on";
    }
    // Without room for a header there is nothing to read.
    CBufferReader none(nullptr, 64);
    int32_t v = 0;
    EXPECT_FALSE(none.ReadInt32(v));
}

} // namespace
