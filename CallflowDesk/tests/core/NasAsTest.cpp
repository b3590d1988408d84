/*
 * Feeds NAS/AS rows to the queue, the dialog's list and the saved text file, and checks what each
 * one holds afterwards. Rows enter a CNasAsRows from the worker or straight from the test, Take
 * hands them out with a generation number, and a CNasAsRowList keeps a bounded number of them. A
 * save joins the list's batches, the count of rows the list dropped and the journal of the
 * generation they came from. Payload bytes are not passed with the row: they are looked up in bank
 * 0 under the row's index, so the tests store them there before saving.
 */
#include "CallflowTestSupport.h"
#include "core/CCallflowExporter.h"
#include "core/CNasAsRowList.h"
#include "core/CNasAsRows.h"

#include <gtest/gtest.h>

using namespace cftest;

namespace {

// Derives the texts from the index, so a saved line shows which field went where: index "10" gives
// "ue 10" and "pc 10". The file puts the PC time before the message, unlike the argument order
// here.
NasAsRowPtr Row(const std::string& index, const std::string& message)
{
    return std::make_shared<const NasAsRow>(NasAsRow::kNoMessageId, index, "ue " + index, message, 0, "pc " + index, "");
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
    // The bank outlives the fixture, so payloads left in it would turn up in the rows of later
    // tests.
    ~NasAsTest() override { CBankWrapper::Instance(0)->ClearASN1Data(); }

    // The order of the members matters: the worker is built from the services and the cache, the
    // exporter from the services, the worker and the sink, and they are destroyed in reverse.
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
    // The length is given because a string made from the bare literal would end at its leading
    // zero byte and hold nothing.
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
        // The old content makes the empty case count: the file can be "" afterwards only if the
        // save replaced it.
        zirktest::WriteFile(path, "old");
        // The save runs in the background. The returned number picks out its result once the
        // exporter is idle.
        const uint64_t request = m_exporter.SaveNasAs(path, {Batch(c.rows), 0, nullptr});
        ASSERT_TRUE(m_exporter.WaitIdle(std::chrono::seconds(20)));
        CCallflowExporter::Result result;
        ASSERT_TRUE(m_exporter.TakeResult(request, result));
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.showBox);
        EXPECT_EQ(result.text, "Save data completed!");
        EXPECT_EQ(zirktest::ReadFile(path), c.expected);
    }

    // A folder in the file's place makes opening for writing fail with EISDIR, whatever rights the
    // test runs with.
    std::filesystem::create_directories(m_dir / "folder.txt");
    const uint64_t request = m_exporter.SaveNasAs(m_dir / "folder.txt", {Batch({Row("10", "attach")}), 0, nullptr});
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
    // The info message makes no NAS/AS row, so the batch holds 1 and 3 with no gap entry for 2.
    m_worker.HandleMessage(Live(kInfo, 2));
    m_worker.HandleMessage(Live(kRrc, 3));
    uint64_t generation = 0;
    auto batch = rows.Take(generation);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]->Index(), "1");
    EXPECT_EQ(batch[1]->Index(), "3");
    EXPECT_EQ(batch[0]->Color(), 0x00FFFF66u);

    // Row 4 is still queued when the clear comes, so the empty batch shows that it was dropped.
    // The changed generation is what tells a reader that the rows it took before are out of date.
    m_worker.HandleMessage(Live(kEpsPlain, 4));
    m_worker.ClearMessages();
    uint64_t after = 0;
    EXPECT_TRUE(rows.Take(after).empty());
    EXPECT_NE(after, generation);
    // The queue is local to this test while the worker belongs to the fixture and lives longer, so
    // the worker must let go of it here.
    m_worker.SetNasAsSink(nullptr);
}

// Online the list lets its oldest rows go; the save writes them again from the queue's journal,
// then the rows the list still has. Rows long enough to cross the journal's write and read
// blocks come back whole.
TEST_F(NasAsTest, SaveAllDataWritesTheRowsTheListLetGoOf)
{
    const std::string longText(300 * 1024, 'x');
    // Number 4 gets no payload, so its row must be missing from the file even though it passes
    // through the journal.
    for (uint64_t number : {1, 2, 3, 5})
        Payload(number, std::string(1, static_cast<char>(number)));
    CNasAsRows rows;
    rows.KeepJournal();
    const std::vector<std::string> messages = {"attach", longText, "accept", "no payload", "release"};
    for (size_t i = 0; i < messages.size(); ++i)
        rows.AddRow(std::to_string(i + 1), "ue", messages[i], "pc", 0);
    uint64_t generation = 0;
    std::vector<NasAsRowPtr> taken = rows.Take(generation);
    CNasAsRowList list(1);
    // Each row goes in as a batch of its own. With a bound of 1 the list keeps row 5 and counts
    // the four before it as dropped.
    for (NasAsRowPtr& row : taken)
        list.Append({std::move(row)});
    list.DropOverBound();
    ASSERT_EQ(list.Dropped(), 4u);

    const std::string path = m_dir / "nas.txt";
    int error = 0;
    std::string reason;
    // The journal is asked for by the generation that Take returned with these rows. Rows 1 to 4
    // come from it and row 5 from the list.
    const NasAsSaveRows all{list.Batches(), list.Dropped(), rows.Journal(generation)};
    ASSERT_TRUE(CNasAsRows::Save(path, all, *CBankWrapper::Instance(0), error, reason)) << reason;
    EXPECT_EQ(zirktest::ReadFile(path), "1, ue, pc, attach, 01\r\n2, ue, pc, " + longText +
                                            ", 02\r\n3, ue, pc, accept, 03\r\n5, ue, pc, release, 05\r\n");

    // A clear since: the journal of the list's rows is gone. The file still gets the rows the
    // list has, and the save says the earlier ones are missing.
    rows.ClearRows();
    const NasAsSaveRows stale{list.Batches(), list.Dropped(), rows.Journal(generation)};
    EXPECT_FALSE(stale.earlier);
    // A false result does not mean an untouched file: the complete text saved above is replaced by
    // row 5 alone.
    EXPECT_FALSE(CNasAsRows::Save(path, stale, *CBankWrapper::Instance(0), error, reason));
    EXPECT_EQ(error, EIO);
    EXPECT_NE(reason.find("nas.txt"), std::string::npos) << reason;
    EXPECT_EQ(zirktest::ReadFile(path), "5, ue, pc, release, 05\r\n");
}
