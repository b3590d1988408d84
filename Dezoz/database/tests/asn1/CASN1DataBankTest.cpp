/*
 * Checks a store that keeps payload bytes under message numbers and is shared by the whole
 * process. The tests cover the accepted lengths, the first payload winning over a later one, the
 * stored name depending on the message name, and packages that outlive a clear. The last test
 * stores, reads and clears from several threads at once. Since the tests share one instance, the
 * fixture empties it around each of them.
 */
#include "database/CASN1DataBank.h"

#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class CASN1DataBankTest : public ::testing::Test {
protected:
    void SetUp() override { bank.Clear(); }
    void TearDown() override { bank.Clear(); }

    CASN1DataBank& bank = CASN1DataBank::Instance();
};

TEST_F(CASN1DataBankTest, KeepsOnlyPayloadsOfOneTo65547Bytes)
{
    zirktest::TempDir dir;
    const std::string logPath = dir / "asn1.log";
    // The log has to be open before the first refusal, because the test later counts what was
    // written to it.
    ASSERT_TRUE(CLog::GetInstance().Init(logPath));

    // Longer than the largest length tried, 65548, so no case points past the buffer.
    const std::vector<uint8_t> bytes(70000, 0x5A);
    const struct {
        int length;
        bool stored;
    } cases[] = {{1, true}, {65547, true}, {65548, false}, {0, false}, {-1, false}};
    // Each case gets its own number, 100 to 104; a reused one would return the payload stored
    // before.
    uint64_t msgNo = 100;
    for (const auto& c : cases) {
        bank.SetData(msgNo, "LTE_RRC_UL_CCCH_DUMP", bytes.data(), c.length, "LTE_RRC_UL_CCCH");
        auto pkg = bank.GetData(msgNo);
        ASSERT_EQ(pkg != nullptr, c.stored) << c.length;
        if (pkg) {
            EXPECT_EQ(pkg->length, c.length);
            EXPECT_TRUE(std::equal(pkg->data.get(), pkg->data.get() + c.length, bytes.begin()));
            EXPECT_NE(pkg->data.get(), bytes.data()) << "a copy, not the caller's buffer";
        }
        ++msgNo;
    }
    // A missing buffer is the one refusal that is logged.
    bank.SetData(200, "LTE_RRC_UL_CCCH_DUMP", nullptr, 10, "");
    EXPECT_EQ(bank.GetData(200), nullptr);

    // Closed before the file is read back. The log is UTF-16LE, so it is converted before the
    // search.
    CLog::GetInstance().Close();
    const std::string log = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(logPath));
    EXPECT_NE(log.find("create new failed, maybe memory is not enough!"), std::string::npos) << log;
    size_t lines = 0;
    // Counts the entries by searching on from one character after the last hit. The refused
    // lengths 65548, 0 and -1 must add none, which leaves the one for the null buffer.
    for (size_t at = log.find("CASN1DataBank::SetData"); at != std::string::npos;
         at = log.find("CASN1DataBank::SetData", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << "lengths out of range are refused silently:\n" << log;
}

TEST_F(CASN1DataBankTest, FirstPayloadOfANumberStays)
{
    const uint8_t first[] = {1, 2, 3};
    // Differs from the first in name, length and bytes, so even a partial overwrite would show.
    const uint8_t second[] = {9, 9};
    bank.SetData(7, "NR_PLAIN_DUMP", first, 3, "NR_NAS");
    bank.SetData(7, "IP_PKG_DUMP", second, 2, "IP");
    auto pkg = bank.GetData(7);
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(pkg->name, "NR_PLAIN_DUMP");
    ASSERT_EQ(pkg->length, 3);
    EXPECT_EQ(pkg->data[2], 3);
    EXPECT_EQ(bank.GetData(8), nullptr);
}

TEST_F(CASN1DataBankTest, MessageNameSelectsTheEthernetRows)
{
    // The match needs "_eth_" with both underscores, so "DL_eth" keeps the plain name. The first
    // row contains both marks and shows which one is tested first.
    const struct {
        const char* msgName;
        const char* stored;
    } cases[] = {
        {"UL_rndis_eth_PKT", "TCPIP_PKG_DUMP/rndis"}, // rndis wins over _eth_
        {"DL_eth_PKT", "TCPIP_PKG_DUMP/eth"},
        {"DL_RNDIS_PKT", "TCPIP_PKG_DUMP"}, // case-sensitive
        {"DL_eth", "TCPIP_PKG_DUMP"},
        {"", "TCPIP_PKG_DUMP"},
    };
    const uint8_t byte = 0x45;
    uint64_t msgNo = 1;
    for (const auto& c : cases) {
        bank.SetData(msgNo, "TCPIP_PKG_DUMP", &byte, 1, c.msgName);
        auto pkg = bank.GetData(msgNo++);
        ASSERT_NE(pkg, nullptr);
        EXPECT_EQ(pkg->name, c.stored) << c.msgName;
    }
}

TEST_F(CASN1DataBankTest, ClearEmptiesTheStoreButNotWhatAReaderHolds)
{
    const uint8_t bytes[] = {0xDE, 0xAD};
    bank.SetData(1, "IP_PKG_DUMP", bytes, 2, "");
    bank.SetData(2, "IP_PKG_DUMP", bytes, 2, "");
    // The package is held across the clear, and its bytes must still be readable afterwards.
    auto held = bank.GetData(1);
    bank.Clear();
    EXPECT_EQ(bank.GetData(1), nullptr);
    EXPECT_EQ(bank.GetData(2), nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->data[1], 0xAD);
    // A number can be stored again after a clear.
    bank.SetData(1, "SIP_PLAIN_DUMP", bytes, 1, "");
    EXPECT_EQ(bank.GetData(1)->name, "SIP_PLAIN_DUMP");
}

// Renderers store, viewers read and clear at the same time.
TEST_F(CASN1DataBankTest, StoresReadsAndClearsFromSeveralThreads)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // Thread t stores only numbers that leave remainder t when divided by 3, so no two threads
        // write the same number and the reader can tell the filler: 7 is 2 * 3 + 1, stored by
        // thread 1 with bytes of 1.
        threads.emplace_back([&, t] {
            std::vector<uint8_t> bytes(64, static_cast<uint8_t>(t));
            for (uint64_t i = 0; i < 3000; ++i)
                bank.SetData(i * 3 + static_cast<uint64_t>(t), "IP_PKG_DUMP", bytes.data(), 64, "");
        });
    }
    std::thread reader([&] {
        while (!stop) {
            for (uint64_t i = 0; i < 200; ++i) {
                // Null is a normal answer here: the number is not stored yet or has just been
                // cleared.
                if (auto pkg = bank.GetData(i)) {
                    // A failed ASSERT returns from the lambda only, so it ends this reader while
                    // the other threads go on.
                    ASSERT_EQ(pkg->length, 64);
                    ASSERT_EQ(pkg->data[63], static_cast<uint8_t>(i % 3));
                }
            }
        }
    });
    std::thread clearer([&] {
        for (int i = 0; i < 50; ++i)
            bank.Clear();
    });
    for (auto& t : threads)
        t.join();
    // The reader is stopped last so that it runs beside the stores and clears until they end;
    // joining it before stop is set would wait forever.
    clearer.join();
    stop = true;
    reader.join();
}

} // namespace
