#include "CallflowTestSupport.h"
#include "core/CCallflowExporter.h"
#include "core/CNasAsRows.h"

#include <gtest/gtest.h>

using namespace cftest;

namespace {

NasAsRowPtr Row(const std::string& index, const std::string& message)
{
    return std::make_shared<const NasAsRow>(NasAsRow{index, "ue " + index, message, "pc " + index, 0});
}

// The rows as the dialog hands them over: one batch.
std::vector<NasAsBatch> Batch(std::vector<NasAsRowPtr> rows)
{
    return {std::make_shared<const std::vector<NasAsRowPtr>>(std::move(rows))};
}

void Payload(uint64_t number, const std::string& bytes)
{
    CBankWrapper::Instance(0)->SetASN1Data(number, "EPS_PLAIN_DUMP", reinterpret_cast<const uint8_t*>(bytes.data()),
                                          static_cast<int>(bytes.size()), "EPS_PLAIN");
}

} // namespace

class NasAsTest : public ::testing::Test {
protected:
    ~NasAsTest() override { CBankWrapper::Instance(0)->ClearASN1Data(); }

    SelectionDb m_db;
    zirktest::TempDir m_dir;
    Services m_services;
    CCallflowCache m_cache;
    CCallflowDeskWorker m_worker{m_services.Get(), m_cache};
    zirktest::ManualEventSink m_sink{nullptr};
    CCallflowExporter m_exporter{m_services.Get(), m_worker, m_sink};
};

TEST_F(NasAsTest, SaveAllDataWritesTheRowsWithPayloads)
{
    Payload(10, "\x0A\xFF");
    Payload(12, std::string("\x00\x01", 2));
    const struct {
        const char* name;
        std::vector<NasAsRowPtr> rows;
        std::string expected;
    } cases[] = {
        {"rows without a payload are left out",
         {Row("10", "attach"), Row("11", "no payload"), Row("12", "accept"), Row("********", "END!")},
         "10, ue 10, pc 10, attach, 0AFF\r\n12, ue 12, pc 12, accept, 0001\r\n"},
        {"an empty list gives an empty file", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir / "nas.txt";
        zirktest::WriteFile(path, "old");
        const uint64_t request = m_exporter.SaveNasAs(path, Batch(c.rows));
        ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
        CCallflowExporter::Result result;
        ASSERT_TRUE(m_exporter.TakeResult(request, result));
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.showBox);
        EXPECT_EQ(result.text, "Save data completed!");
        EXPECT_EQ(zirktest::ReadFile(path), c.expected);
    }

    std::filesystem::create_directories(m_dir / "folder.txt");
    const uint64_t request = m_exporter.SaveNasAs(m_dir / "folder.txt", Batch({Row("10", "attach")}));
    ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
    CCallflowExporter::Result result;
    ASSERT_TRUE(m_exporter.TakeResult(request, result));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Create text file failed!, error:" + std::to_string(EISDIR));
    EXPECT_EQ(result.caption, "Create Error");
}

// The frame thread queues, the dialog's timer takes a batch; a clear drops the queue and tells
// the dialog to empty its list.
TEST_F(NasAsTest, RowsWaitForTheDialogsTimer)
{
    CNasAsRows rows;
    m_worker.SetOffline(true);
    m_worker.SetCurrentDevice(0);
    m_worker.SetNasAsSink(&rows);
    m_worker.HandleMessage(Live(kEpsPlain, 1));
    m_worker.HandleMessage(Live(kInfo, 2));
    m_worker.HandleMessage(Live(kRrc, 3));
    uint64_t generation = 0;
    auto batch = rows.Take(generation);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]->index, "1");
    EXPECT_EQ(batch[1]->index, "3");
    EXPECT_EQ(batch[0]->color, 0x00FFFF66u);

    m_worker.HandleMessage(Live(kEpsPlain, 4));
    m_worker.ClearMessages();
    uint64_t after = 0;
    EXPECT_TRUE(rows.Take(after).empty());
    EXPECT_NE(after, generation);
    m_worker.SetNasAsSink(nullptr);
}
