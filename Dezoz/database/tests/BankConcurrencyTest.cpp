// Lookups and payload stores in use while another thread reloads the database in a loop
// (run under AddressSanitizer and ThreadSanitizer too).
#include "DbTestSupport.h"

#include "database/CBankWrapper.h"
#include "database/CPollingData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

TEST(BankConcurrencyTest, EightLookupThreadsWhileReloading)
{
    constexpr int kIds = 50;
    zirktest::TempDir dir;
    const std::string keyFile = dbtest::WriteKeyFile(dir);
    chmod(keyFile.c_str(), 0600);
    // Two folders with databases of versions 1 and 2; switching the folder makes every
    // LoadDatabase a reload.
    const std::string folders[2] = {dir / "DB1", dir / "DB2"};
    zirktest::WriteFile(folders[0] + "/reports.txt", dbtest::SmallDb(1, kIds));
    zirktest::WriteFile(folders[1] + "/reports.txt", dbtest::SmallDb(2, kIds));

    CDataReader reader;
    CBankWrapper bank(reader, keyFile);
    CBankWrapper::SetDBPath(folders[0]);
    ASSERT_EQ(bank.LoadDatabase(), 1);

    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            uint64_t msgNo = static_cast<uint64_t>(t) << 32;
            uint8_t whole[65536];
            while (!stop) {
                for (uint32_t id = 0; id < kIds; id += 3) {
                    const auto record = bank.GetReportRecord(id);
                    int report = 0;
                    uint32_t found = 0;
                    std::string core, module, name;
                    if (!record || record->Name != "N" + std::to_string(id) ||
                        (record->ReportNo != 1 && record->ReportNo != 2) ||
                        !bank.OmnitraceNameToID("", "M", record->Name, report, found) || found != id ||
                        !bank.IDToOmnitraceName(id, core, module, name) || module != "M")
                        ++faults;
                    ++lookups;
                }
                const auto structs = bank.GetStructDataStr();
                if (structs->count("S1") + structs->count("S2") != 1)
                    ++faults;
                // The stores are emptied by every reload; what was handed out stays readable.
                bank.SetNVMData(msgNo, "S", bytes, 8);
                bank.SetASN1Data(msgNo, "IP_PKG_DUMP", bytes, 8, "");
                if (auto nvm = bank.GetNVMData(msgNo); nvm && nvm->data[7] != 8)
                    ++faults;
                if (auto asn1 = bank.GetASN1Data(msgNo); asn1 && asn1->data[0] != 1)
                    ++faults;
                ++msgNo;
                bank.InsertPollingData(100 + t, CPollingData(static_cast<int>(msgNo % 4), 1, 8, bytes));
                int total = 0, complete = 0;
                bank.GetWholePollingData(whole, 100 + t, total, complete);
                (void)bank.GetPollingDataLen(100 + t);
                (void)bank.GetVersion();
            }
        });

    // On a busy machine the threads may not have run yet: the reloads start once lookups are
    // under way and go on until some were made among them.
    while (lookups == 0)
        std::this_thread::yield();
    const long before = lookups;
    int reloads = 0;
    for (int i = 1; i <= 30 || lookups == before; ++i) {
        CBankWrapper::SetDBPath(folders[i % 2]);
        if (bank.LoadDatabase() != 1 || bank.GetVersion() != 1 + i % 2)
            ++faults;
        ++reloads;
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    CBankWrapper::SetDBPath({});
    bank.ClearASN1Data();
    bank.ClearNVMData();
    EXPECT_EQ(faults, 0);
    EXPECT_GE(reloads, 30);
}

} // namespace
