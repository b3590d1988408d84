// Lookups on kept snapshots while loads publish new ones (run under TSan too).
#include "DbTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ConcurrentLoadTest, LookupsOnSnapshotsDuringLoads)
{
    // Each text carries its version twice, in DbVersion and as the first field of each record. A
    // snapshot that mixed two loads would therefore show a ReportNo that differs from Version().
    dbtest::Loader loader;
    std::vector<std::string> paths;
    for (int v = 1; v <= 2; ++v) {
        std::string text = dbtest::Section("DbVersion", {std::to_string(v) + ",0"}) + "EnumVals\n";
        for (int i = 0; i < 200; ++i)
            text += dbtest::Enc(std::to_string(v) + "," + std::to_string(i) + ",1,1,M,N" + std::to_string(i) +
                                ",P_INFO,x") + "\n";
        paths.push_back(loader.Write(text + "<end>\n", "v" + std::to_string(v) + ".txt"));
    }
    CDataReader& reader = loader.Reader();
    // Loaded before the threads start, so that even their first snapshot has records to find.
    ASSERT_TRUE(reader.LoadDataBase(paths[0]));

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                // The shared pointer keeps these tables alive for the whole pass, even if a load
                // publishes others meanwhile. Steps of 7 check 29 ids, 0 to 196.
                const auto tables = reader.Snapshot();
                // Every record of one snapshot comes from the same file version.
                for (uint32_t id = 0; id < 200; id += 7) {
                    int report = 0;
                    uint32_t found = 0;
                    const auto record = tables->GetRecord(id);
                    // Record 7 is named N7, so looking up the name must lead back to id 7.
                    if (!record || record->ReportNo != static_cast<int>(tables->Version()) ||
                        !tables->OmnitraceNameToID("", "M", "N" + std::to_string(id), report, found) ||
                        found != id || tables->GetMsgIndexFromTree(id) == CDatabaseTables::kNoIndex)
                        ++mismatches;
                }
                (void)reader.GetVersion();
                (void)reader.CheckDataFormat();
            }
        });
    // Even rounds load version 1 and odd rounds version 2, so after the first round each load
    // changes the version under the readers.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(reader.LoadDataBase(paths[i % 2]));
    // Must come before the joins, because the readers loop until they see it.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
