// The NVM payload store and the polling segment store.
#include "DbTestSupport.h"

#include "database/CNVMDataBank.h"
#include "database/IPayloadSource.h"
#include "database/CPollingData.h"
#include "database/CPollingDataManager.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <thread>

namespace {

std::vector<uint8_t> Bytes(int length, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(length, 0)));
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(CNVMDataBankTest, KeepsTheFirstPayloadOfOneTo65547Bytes)
{
    CNVMDataBank& bank = CNVMDataBank::Instance();
    bank.Clear();
    TraceLogCapture log;
    const auto bytes = Bytes(70000);
    const struct {
        int length;
        bool stored;
    } cases[] = {{1, true}, {65547, true}, {65548, false}, {0, false}, {-1, false}};
    uint64_t msgNo = 10;
    for (const auto& c : cases) {
        bank.SetData(msgNo, "PhyCfgParam_t", bytes.data(), c.length);
        const auto pkg = bank.GetData(msgNo);
        ASSERT_EQ(pkg != nullptr, c.stored) << c.length;
        if (pkg) {
            EXPECT_EQ(pkg->name, "PhyCfgParam_t");
            EXPECT_EQ(pkg->length, c.length);
            EXPECT_TRUE(std::equal(pkg->data.get(), pkg->data.get() + c.length, bytes.begin()));
        }
        ++msgNo;
    }
    // A second payload for a stored number leaves the first.
    const auto other = Bytes(5, 100);
    bank.SetData(10, "Other_t", other.data(), 5);
    EXPECT_EQ(bank.GetData(10)->name, "PhyCfgParam_t");
    EXPECT_EQ(bank.GetData(10)->length, 1);

    // No bytes: refused with the one warning of this store.
    bank.SetData(99, "PhyCfgParam_t", nullptr, 4);
    EXPECT_EQ(bank.GetData(99), nullptr);

    // A payload handed out stays whole after Clear.
    const auto kept = bank.GetData(11);
    bank.Clear();
    EXPECT_EQ(bank.GetData(11), nullptr);
    EXPECT_EQ(kept->data[65546], static_cast<uint8_t>(65546 & 0xFF));
    EXPECT_NE(log.Text().find("WARNING: CNVMDataBank::SetData"), std::string::npos);
}

// Stores what it is asked for again, as rendering the message from the log does.
class StoringSource : public IPayloadSource {
public:
    void RenderAgain(uint64_t msgNo) override
    {
        asked.insert(msgNo);
        if (msgNo % 2 == 0) // odd numbers: messages without a payload
            CNVMDataBank::Instance().SetData(msgNo, "Again_t", Bytes(1000).data(), 1000);
    }
    std::set<uint64_t> asked;
};

TEST(CNVMDataBankTest, ABoundLetsTheOldestGoAndAsksTheSourceForThem)
{
    CNVMDataBank& bank = CNVMDataBank::Instance();
    bank.Clear();
    const auto bytes = Bytes(1000);
    for (uint64_t msgNo = 0; msgNo < 20; msgNo += 2)
        bank.SetData(msgNo, "First_t", bytes.data(), 1000);
    const size_t perPayload = bank.Bytes() / 10;
    ASSERT_GT(perPayload, 1000u);

    // A smaller bound lets the oldest go at once; storing on keeps the newest within it.
    bank.SetMaxBytes(3 * perPayload);
    EXPECT_EQ(bank.Count(), 3u);
    bank.SetData(20, "First_t", bytes.data(), 1000);
    EXPECT_EQ(bank.Count(), 3u);
    EXPECT_LE(bank.Bytes(), 3 * perPayload);
    EXPECT_EQ(bank.GetData(2), nullptr) << "no source: gone";

    auto source = std::make_shared<StoringSource>();
    bank.SetSource(source);
    const struct {
        uint64_t msgNo;
        bool asked;
        const char* name; // null: none
    } cases[] = {
        {20, false, "First_t"},  // held
        {4, true, "Again_t"},    // let go: rendered again
        {5, true, nullptr},      // at or below the highest let go, no payload in the log
        {21, false, nullptr},    // above every number let go: never stored
        {4, false, "Again_t"},   // held again
    };
    for (const auto& c : cases) {
        source->asked.clear();
        const auto pkg = bank.GetData(c.msgNo);
        EXPECT_EQ(source->asked.count(c.msgNo) == 1, c.asked) << c.msgNo;
        ASSERT_EQ(pkg != nullptr, c.name != nullptr) << c.msgNo;
        if (pkg) {
            EXPECT_EQ(pkg->name, c.name) << c.msgNo;
        }
    }
    // One payload larger than the bound still stays: the newest is never let go.
    bank.SetMaxBytes(10);
    EXPECT_EQ(bank.Count(), 1u);
    EXPECT_NE(bank.GetData(4), nullptr);

    // A clear forgets what was let go: the next log's numbers start anew.
    bank.Clear();
    source->asked.clear();
    EXPECT_EQ(bank.GetData(6), nullptr);
    EXPECT_TRUE(source->asked.empty());
    EXPECT_EQ(bank.Bytes(), 0u);
    bank.SetSource(nullptr);
    bank.SetMaxBytes(CNVMDataBank::kDefaultMaxBytes);
}

// A bulk reading lets payloads go only where a source can render them again; helpers of a
// reading let go and read at the same time.
TEST(CNVMDataBankTest, LettingGoNeedsASourceAndIsAskedForLikeAPayloadTheBoundLetGo)
{
    CNVMDataBank& bank = CNVMDataBank::Instance();
    bank.Clear();
    bank.SetSource(nullptr);
    EXPECT_FALSE(bank.LetGo(8)) << "no source: the caller stores";
    EXPECT_EQ(bank.GetData(8), nullptr);

    auto source = std::make_shared<StoringSource>();
    bank.SetSource(source);
    std::vector<std::thread> helpers;
    for (uint64_t h = 0; h < 4; ++h)
        helpers.emplace_back([&bank, h] {
            for (uint64_t msgNo = 100 + h; msgNo < 2100; msgNo += 4)
                EXPECT_TRUE(bank.LetGo(msgNo));
        });
    for (auto& helper : helpers)
        helper.join();
    EXPECT_EQ(bank.Count(), 0u);
    EXPECT_EQ(bank.Bytes(), 0u);
    const struct {
        uint64_t msgNo;
        bool asked;
        bool held;
    } cases[] = {{2098, true, true}, {2099, true, false}, {2100, false, false}, {2098, false, true}};
    for (const auto& c : cases) {
        source->asked.clear();
        EXPECT_EQ(bank.GetData(c.msgNo) != nullptr, c.held) << c.msgNo;
        EXPECT_EQ(source->asked.count(c.msgNo) == 1, c.asked) << c.msgNo;
    }
    // A clear forgets them, as it forgets what the bound let go.
    bank.Clear();
    source->asked.clear();
    EXPECT_EQ(bank.GetData(500), nullptr);
    EXPECT_TRUE(source->asked.empty());
    bank.SetSource(nullptr);
}

TEST(CPollingDataTest, KeepsOneTo65534BytesAndCopiesThem)
{
    const auto bytes = Bytes(70000);
    for (int length : {1, 65534, 65535, 0, -1}) {
        const CPollingData segment(3, 1, length, bytes.data());
        const bool kept = length >= 1 && length <= 65534;
        EXPECT_EQ(segment.GetLength(), kept ? length : 0) << length;
        EXPECT_EQ(segment.GetData() != nullptr, kept) << length;
        EXPECT_EQ(segment.GetSN(), 3);
        EXPECT_EQ(segment.GetEBit(), 1);
    }
    const CPollingData none(0, 0, 4, nullptr);
    EXPECT_TRUE(none.IsEmpty());

    CPollingData original(2, 1, 4, bytes.data());
    CPollingData copy(original);
    CPollingData assigned;
    assigned = original;
    for (const CPollingData* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetSN(), 2);
        EXPECT_EQ(c->GetLength(), 4);
        EXPECT_NE(c->GetData(), original.GetData());
        EXPECT_TRUE(std::equal(c->GetData(), c->GetData() + 4, bytes.begin()));
    }
    assigned = CPollingData();
    EXPECT_TRUE(assigned.IsEmpty());
}

TEST(CPollingDataManagerTest, Reassembly)
{
    // A segment's bytes are its tag repeated length times.
    struct Segment {
        int number;
        int length;
        uint8_t tag;
    };
    const struct Case {
        const char* what;
        std::vector<Segment> inserts;
        std::vector<Segment> record; // the places afterwards (number unused); length 0 is empty
    } cases[] = {
        {"in order", {{0, 3, 'a'}, {1, 4, 'b'}, {2, 5, 'c'}}, {{0, 3, 'a'}, {0, 4, 'b'}, {0, 5, 'c'}}},
        {"segment 0 starts anew", {{0, 3, 'a'}, {1, 4, 'b'}, {2, 5, 'c'}, {0, 6, 'd'}}, {{0, 6, 'd'}}},
        {"a gap starts anew with empty places",
         {{0, 3, 'a'}, {1, 4, 'b'}, {2, 5, 'c'}, {5, 7, 'f'}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 7, 'f'}}},
        {"first segment not 0", {{2, 3, 'c'}, {3, 4, 'd'}}, {{0, 0, 0}, {0, 0, 0}, {0, 3, 'c'}, {0, 4, 'd'}}},
        {"a repeated segment starts anew", {{0, 3, 'a'}, {1, 4, 'b'}, {1, 5, 'B'}}, {{0, 0, 0}, {0, 5, 'B'}}},
        {"an empty segment is a place", {{0, 3, 'a'}, {1, 0, 'b'}, {2, 5, 'c'}}, {{0, 3, 'a'}, {0, 0, 0}, {0, 5, 'c'}}},
        {"a negative number is refused",
         {{0, 3, 'a'}, {1, 4, 'b'}, {-1, 5, 'x'}, {2, 6, 'c'}},
         {{0, 3, 'a'}, {0, 4, 'b'}, {0, 6, 'c'}}},
        {"a number no header carries is refused", {{0, 3, 'a'}, {256, 5, 'x'}}, {{0, 3, 'a'}}},
    };
    constexpr uint32_t kId = 0x4711;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPollingDataManager store;
        for (const Segment& s : c.inserts) {
            const std::vector<uint8_t> bytes(static_cast<size_t>(s.length), s.tag);
            store.InsertData(kId, CPollingData(s.number, 1, s.length, bytes.data()));
        }
        std::vector<uint8_t> expected;
        bool expectedComplete = true;
        for (const Segment& place : c.record) {
            expected.insert(expected.end(), static_cast<size_t>(place.length), place.tag);
            expectedComplete = expectedComplete && place.length != 0;
        }
        EXPECT_EQ(store.GetDataLen(kId), static_cast<int>(expected.size()));
        std::vector<uint8_t> buffer(CPollingDataManager::kWholeBufferSize);
        int total = -1, complete = -1;
        ASSERT_EQ(store.GetWholeData(buffer.data(), kId, total, complete), 1);
        EXPECT_EQ(complete, expectedComplete ? 1 : 0);
        ASSERT_EQ(total, static_cast<int>(expected.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + total), expected);
        // The next segment after the record's places is appended to it.
        const uint8_t z = 'z';
        store.InsertData(kId, CPollingData(static_cast<int>(c.record.size()), 0, 1, &z));
        EXPECT_EQ(store.GetDataLen(kId), static_cast<int>(expected.size()) + 1);
    }
}

TEST(CPollingDataManagerTest, WholeRecordFailures)
{
    TraceLogCapture log;
    CPollingDataManager store;
    const auto big = Bytes(40000);
    store.InsertData(7, CPollingData(0, 1, 40000, big.data()));
    store.InsertData(7, CPollingData(1, 0, 40000, big.data()));
    std::vector<uint8_t> buffer(CPollingDataManager::kWholeBufferSize);
    int total = -1, complete = -1;
    EXPECT_EQ(store.GetWholeData(buffer.data(), 7, total, complete), 0) << "80000 bytes do not fit";
    EXPECT_EQ(total, -1);
    EXPECT_EQ(store.GetDataLen(7), 80000);

    // Unknown id or no buffer: 0, outputs untouched.
    total = complete = -1;
    EXPECT_EQ(store.GetWholeData(buffer.data(), 8, total, complete), 0);
    EXPECT_EQ(store.GetWholeData(nullptr, 7, total, complete), 0);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(complete, -1);
    EXPECT_EQ(store.GetDataLen(8), 0);

    // Exactly the buffer's size fits.
    const auto half = Bytes(32768);
    store.InsertData(9, CPollingData(0, 1, 32768, half.data()));
    store.InsertData(9, CPollingData(1, 0, 32768, half.data()));
    EXPECT_EQ(store.GetWholeData(buffer.data(), 9, total, complete), 1);
    EXPECT_EQ(total, 65536);
    EXPECT_NE(log.Text().find("Error data:msgid:7"), std::string::npos);
}

} // namespace
