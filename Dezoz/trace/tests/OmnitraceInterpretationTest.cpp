#include "TraceTestSupport.h"

#include "trace/message/COmnitraceHeader.h"
#include "trace/message/IOmnitraceMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using tracetest::Bytes;
using tracetest::ChipDatabase;
using tracetest::Message;

namespace {

struct Expected {
    uint16_t headerLen;
    uint32_t msgId;
    uint32_t moduleId;
    uint16_t argLen;
    uint16_t debugLevel;
    uint16_t dataLen;
};

void ExpectFields(const CZIRKMessage& m, const Expected& e)
{
    EXPECT_EQ(m.GetHeaderLen(), e.headerLen);
    EXPECT_EQ(m.GetMsgId(), e.msgId);
    EXPECT_EQ(m.GetModuleID(), e.moduleId);
    EXPECT_EQ(m.GetArgLen(), e.argLen);
    EXPECT_EQ(m.GetDebugLevel(), e.debugLevel);
    EXPECT_EQ(m.GetDataLen(), e.dataLen);
    EXPECT_EQ(m.GetOmnitraceMessageType(), 0);
    const uint8_t* payload = m.GetData(0);
    if (e.dataLen == 0) {
        EXPECT_EQ(payload, nullptr);
    } else {
        EXPECT_EQ(payload, m.GetRawData() + e.headerLen);
        EXPECT_EQ(m.GetData(e.dataLen - 1u), m.GetRawData() + m.GetDataLength() - 1);
        EXPECT_EQ(m.GetData(e.dataLen), nullptr);
    }
}

std::string Zeros(size_t n)
{
    return std::string(n, '\0');
}

// First words of the fixtures, with the fields they were put together from:
// (3 << 22) | (0x1AB << 11) | 5: module 3 under MV240, 6 under MV220/MV400, argument length 5.
const std::string kWord20 = Bytes().U32(0x00CD5805).Str();
// (0x55 << 21) | (7 << 11) | 2023: module 0x55 under MV220/MV400, 0x2A under MV240.
const std::string kWord200 = Bytes().U32(0x0AA03FE7).Str();
// 2024 in the low 11 bits: above the argument-length bound.
const std::string kWord2024 = Bytes().U32(0x0AA03FE8).Str();

} // namespace

// Hand-computed fields of one message per header layout and chip type.
TEST(OmnitraceInterpretationTest, HeaderLayoutsByChipType)
{
    // MV210, 8-byte header: id word 0x12345678; second word 0x00350CAB: argument length 0xCAB,
    // debug level 0x0035 & 0xF at byte 6; four payload bytes.
    const std::string mv210 = Bytes().U32(0x12345678).U32(0x00350CAB).Raw("pqrs").Str();
    // One-word layouts; bytes 6 and 7 (payload here) hold 0x012C: debug level 0xC.
    const std::string narrow20 = kWord20 + std::string("\x10\x11\x2C\x01\x14\x15", 6);
    const std::string narrow200 = kWord200 + Zeros(100);
    struct Case {
        int chip;
        std::string data;
        Expected e;
    } cases[] = {
        {0, mv210, {8, 0x12345678, 0x246, 0xCAB, 5, 4}},
        {0, Zeros(3), {3, 0, 0, 0, 0xFFFF, 0}},
        {0, Bytes().U32(0x12345678).Raw("ab").Str(), {6, 0x12345678, 0x246, 0, 0xFFFF, 0}},
        {20, narrow20, {4, 0x19AB, 3, 5, 0xC, 6}},
        {20, kWord20 + "abc", {4, 0x19AB, 3, 3, 0xFFFF, 3}},  // argument length capped by the payload
        {20, kWord20, {4, 0x19AB, 3, 0, 0xFFFF, 0}},          // no payload byte: no argument length
        {20, Zeros(3), {3, 0, 0, 0, 0xFFFF, 0}},
        {20, narrow200, {4, 0x15407, 0x2A, 100, 0, 100}},
        {100, narrow20, {4, 0x19AB, 6, 5, 0xC, 6}},
        {100, narrow200, {4, 0x15407, 0x55, 100, 0, 100}},
        {100, kWord2024 + Zeros(100), {4, 0x15407, 0x55, 0, 0, 100}},
        {200, narrow200, {4, 0x15407, 0x55, 100, 0, 100}},
        {200, kWord200 + Zeros(2), {4, 0x15407, 0x55, 2, 0xFFFF, 2}},
        {200, mv210, {4, 0x12345678 >> 11, 0x11, 8, 5, 8}},  // low 11 bits 0x678 = 1656, capped by the payload of 8
        // A chip type the system does not know: one-word id, no module, no argument length.
        {5, narrow20, {4, 0x19AB, 0xFFFFFFFF, 0xFFFF, 0xC, 6}},
        {5, Zeros(2), {2, 0, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0}},
    };
    ChipDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << ", " << c.data.size() << " bytes");
        db.Load(c.chip);
        auto m = Message(1, c.data);
        EXPECT_EQ(m->CheckFormat(), static_cast<EChipType>(c.chip));
        ExpectFields(*m, c.e);
        // Read from the bytes without the interpretation: the same fields.
        COmnitraceHeader::Fields fields;
        ASSERT_TRUE(COmnitraceHeader::Read(*m, static_cast<EChipType>(c.chip), fields));
        EXPECT_EQ(fields.msgId, c.e.msgId);
        EXPECT_EQ(fields.moduleId, c.e.moduleId);
        EXPECT_EQ(fields.debugLevel, c.e.debugLevel);
        EXPECT_EQ(m->GetDataBuffer(), m->GetRawData());
        EXPECT_EQ(m->GetDataBufferLen(), c.data.size());
    }
}

TEST(OmnitraceInterpretationTest, DatabaseChangeAppliesToMessagesHeld)
{
    ChipDatabase db;
    db.Load(0);
    auto m = Message(1, kWord20 + "abcdef");
    EXPECT_EQ(m->GetMsgId(), 0x00CD5805u);
    EXPECT_EQ(m->GetHeaderLen(), 8u);
    db.Load(20);
    EXPECT_EQ(m->GetMsgId(), 0x19ABu);
    EXPECT_EQ(m->GetHeaderLen(), 4u);
    EXPECT_EQ(m->GetModuleID(), 3u);
}

TEST(OmnitraceInterpretationTest, ClassByProtocolAndFlag)
{
    ChipDatabase db;
    db.Load(20);
    const std::string data = kWord20 + "abcdef";
    struct Case {
        int protocol, flag, type;
        uint16_t headerLen;
    } cases[] = {
        {0, 0, 3, 0}, {1, 0, 0, 4}, {2, 0, 4, 0}, {9, 0, 0, 0}, {-1, 0, 0, 0},
        {1, 1, 0, 0}, {0, 0x8000, 0, 0}, {2, 3, 0, 0}, // flagged: raw, whatever the protocol
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " flag " << c.flag);
        auto m = Message(c.protocol, data);
        if (c.flag)
            m->SetFlag(c.flag);
        EXPECT_EQ(m->GetOmnitraceMessageType(), c.type);
        COmnitraceHeader::Fields fields;
        EXPECT_EQ(COmnitraceHeader::Read(*m, static_cast<EChipType>(20), fields), c.protocol == 1 && c.flag == 0);
        EXPECT_EQ(m->GetHeaderLen(), c.headerLen);
        EXPECT_EQ(m->GetDataLen(), data.size() - c.headerLen);
        EXPECT_EQ(m->GetData(0), m->GetRawData() + c.headerLen);
        if (c.headerLen == 0) {
            EXPECT_EQ(m->GetMsgId(), 0u);
            EXPECT_EQ(m->GetModuleID(), 0u);
            EXPECT_EQ(m->GetArgLen(), 0u);
            EXPECT_EQ(m->GetDebugLevel(), 0u);
        }
    }
}

TEST(OmnitraceInterpretationTest, LoadingARecordInterpretsAfresh)
{
    ChipDatabase db;
    db.Load(20);
    const std::string bytes = tracetest::Store({Message(0, "text"), Message(1, kWord20 + "abcdef")});
    tracetest::RecordReader reader(bytes);
    CZIRKMessage m;
    ASSERT_TRUE(m.Serialize(reader.Archive()));
    EXPECT_EQ(m.GetOmnitraceMessageType(), 3);
    EXPECT_EQ(m.GetDataLen(), 4u);
    ASSERT_TRUE(m.Serialize(reader.Archive()));
    EXPECT_EQ(m.GetOmnitraceMessageType(), 0);
    EXPECT_EQ(m.GetMsgId(), 0x19ABu);
    EXPECT_EQ(m.GetDataLen(), 6u);
}

TEST(OmnitraceInterpretationTest, DeviceNumbersAndTheirDatabase)
{
    ChipDatabase db;
    db.Load(200);
    const std::string data = kWord200 + "abcdefgh";
    struct Case {
        int device, reads;
        EChipType chip;
    } cases[] = {
        {0, 0, CHIP_MV400}, {2, 2, CHIP_MV400}, {5, 0, CHIP_MV400},
        {-1, -1, CHIP_MV210}, // no device, no database: the layout of a database not yet loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        auto m = Message(1, data, c.device);
        EXPECT_EQ(m->GetDevice(), c.reads);
        EXPECT_EQ(m->GetStoredDevice(), c.device);
        EXPECT_EQ(m->CheckFormat(), c.chip);
        EXPECT_EQ(m->GetHeaderLen(), c.chip == CHIP_MV400 ? 4u : 8u);
    }
}

TEST(OmnitraceInterpretationTest, LogSourceByChipType)
{
    ChipDatabase db;
    struct Case {
        int chip, device;
        uint8_t stored;
        int reads;
    } cases[] = {
        {200, 0, 5, 5}, {200, 0, 0, 0}, {200, 1, 3, 3}, {200, -1, 5, 0}, {200, -1, 0, 3},
        {0, 0, 5, 0},   {0, 0, 0, 3},   {0, 0, 3, 3},   {20, 2, 1, 0},   {100, 0, 3, 3}, {100, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << " device " << c.device << " byte " << int(c.stored));
        db.Load(c.chip);
        EXPECT_EQ(Message(1, "abcd", c.device, c.stored)->GetLogSrc(), c.reads);
    }
}

TEST(OmnitraceInterpretationTest, AMessageOf65536BytesHasNoSixteenBitLength)
{
    ChipDatabase db;
    db.Load(0);
    for (int protocol : {0, 1, 2}) {
        auto m = std::make_shared<CZIRKMessage>(protocol, 1, 0, new unsigned char[65536](), 65536, 0, 0, 0);
        if (protocol == 1) {
            EXPECT_TRUE(m->IsEmpty()) << "above the omnitrace bound";
            continue;
        }
        EXPECT_EQ(m->GetDataLength(), 65536u);
        EXPECT_EQ(m->GetDataBufferLen(), 0u);
        EXPECT_EQ(m->GetDataLen(), 0u);
        EXPECT_EQ(m->GetData(0), nullptr);
        EXPECT_EQ(m->GetMsgSize(true), 49 + 65536);
    }
}

// The interpretation is built once however many threads ask first, and readers never see a
// half-built one (ThreadSanitizer and the leak checker watch this test).
TEST(OmnitraceInterpretationTest, FirstQuestionsFromManyThreads)
{
    ChipDatabase db;
    db.Load(20);
    constexpr int kThreads = 8;
    for (int round = 0; round < 200; ++round) {
        auto m = Message(1, kWord20 + "abcdef");
        std::latch start(kThreads);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                const bool right = (t % 2 ? m->GetMsgId() == 0x19ABu : m->GetDataLen() == 6u) &&
                                   m->GetData(0) == m->GetRawData() + 4 && m->GetOmnitraceMessageType() == 0;
                if (!right)
                    ++wrong;
            });
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
}

// Readers on several threads while the database is reloaded with another chip type: each
// answer is that of one of the two layouts.
TEST(OmnitraceInterpretationTest, ReadersDuringDatabaseReloads)
{
    ChipDatabase db;
    db.Load(0);
    auto m = Message(1, kWord20 + "abcdef");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const uint32_t id = m->GetMsgId();
                if (id != 0x00CD5805u && id != 0x19ABu)
                    ++wrong;
                const uint16_t header = m->GetHeaderLen();
                if (header != 8 && header != 4)
                    ++wrong;
                ++reads;
            }
        });
    for (int i = 0; i < 40; ++i)
        db.Load(i % 2 ? 0 : 20);
    while (reads.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
