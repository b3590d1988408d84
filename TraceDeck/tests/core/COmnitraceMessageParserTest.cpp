/*
 * Tests how a message turns into a row of named cells, first through a parser called directly,
 * then through a job that queues dispatched messages and renders them on a thread of its own. The
 * queue tests dispatch messages, poll the queued and dropped counts until their sum accounts for
 * what was sent, and hold the rendering thread inside a listener callback so that the backlog is
 * an exact number. The last test reads a written log back and compares the cells with the listing
 * of the same log.
 */
#include "TraceDeckTestSupport.h"
#include "core/COmnitraceMessageParser.h"
#include "core/COmnitraceMessageParserJob.h"
#include "core/IOmnitraceMessageObject.h"
#include "platform/CProcessRunner.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

namespace {

// Keeps the rows the job hands on.
class Rows : public IOmnitraceMessageObject {
public:
    // Runs on the job's thread while the test polls All() from its own, so both sides take the
    // mutex.
    void OnParsedMessage(uint64_t number, const Row& row) override
    {
        std::lock_guard lock(m_mutex);
        m_rows.emplace_back(number, row);
    }
    // Hands out a copy made under the lock, so a caller can walk it while more rows arrive.
    std::vector<std::pair<uint64_t, Row>> All() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<uint64_t, Row>> m_rows;
};

// Gives the keys in the row's own order. The comparison with sorted lists below relies on that
// order being by name.
std::vector<std::string> Names(const Row& row)
{
    std::vector<std::string> names;
    for (const auto& [name, text] : row)
        names.push_back(name);
    return names;
}

// Messages as the generator makes them, one protocol and device each.
std::shared_ptr<CZIRKMessage> Generated(int protocol, int device, uint64_t number = 7)
{
    // The lists with a single protocol and a single device leave the generator no choice. The
    // default number 7 is the "7" that the first test expects under "Index".
    CLogGenerator::Options o = genlog::Count(1, number);
    o.protocols = {protocol};
    o.devices = {device};
    return CLogGenerator(genlog::Catalog(), o).Next();
}

} // namespace

// Compares the complete set of keys, so a cell too many fails as well as a missing one.
TEST(COmnitraceMessageParserTest, RowsHoldTheSetsColumnsAndWhatTheProtocolAdds)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    COmnitraceMessageParser parser(services.Get());
    std::vector<std::string> shown;
    // Read from the services instead of spelled out, so the expected keys follow whatever column
    // set is current.
    for (const CColItem& c : *services.Columns().CurrentColumns())
        shown.push_back(c.Name);
    // The set may already show one of the extra names, and a row holds a name once. Without the
    // sort and unique, such a name would be expected twice.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> names = shown;
        names.insert(names.end(), extra.begin(), extra.end());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    };
    const struct {
        const char* name;
        int protocol;
        int device;
        std::vector<std::string> names;
    } cases[] = {
        {"omnitrace", 1, 0, with({"Color", "Index", "MessageId"})},
        {"omnitrace of device 5, taken as device 0", 1, 5, with({"Color", "Index", "MessageId"})},
        {"text", 0, 1, with({"Color", "Index"})},
        {"RAM-dump data", 2, 2, with({"Color", "Index"})},
        {"another protocol", 4, 0, {"Color"}},
    };
    for (const auto& c : cases) {
        // The row starts with a cell that no case expects, so Process must empty the row before
        // filling it.
        Row row{{"left over", "x"}};
        parser.Process(Generated(c.protocol, c.device), row);
        EXPECT_EQ(Names(row), c.names) << c.name;
        // The last case has no "Index" cell. Looking it up with [] would add an empty one, hence
        // the count first.
        if (row.count("Index")) {
            EXPECT_EQ(row["Index"], "7") << c.name;
        }
    }
}

TEST(COmnitraceMessageParserTest, AColumnNamedIndexKeepsTheRenderersText)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    COmnitraceMessageParser parser(services.Get());
    // If the message's number were written over the column's own text, the cell would read 123456
    // and not the data length.
    auto message = Generated(1, 0, 123456);
    // A set whose "Index" column shows the data length.
    const std::vector<CColItem> set = {{"Index", 0, 50, 4}, {"Message", 1, 300, 5}};
    Row row;
    // This overload takes the column set from the caller instead of using the current one.
    parser.Process(message, set, row);
    EXPECT_EQ(row["Index"], std::to_string(message->GetDataLength()));
    // The set has no "MessageId" column; the cell is there because the protocol adds it.
    EXPECT_EQ(row["MessageId"], std::to_string(message->GetMsgId()));
    EXPECT_FALSE(row["Message"].empty());
}

TEST(COmnitraceMessageParserTest, TheQueueKeepsAtMost1001WaitingAndCountsTheRest)
{
    tdtest::Services services;
    COmnitraceMessageParserJob job(services.Get());
    // The job is not started, so nothing leaves the queue: of 1005 messages 1001 wait and 4 are
    // dropped.
    for (int i = 0; i < 1005; ++i)
        services.Dispatcher().HandleMessage(Generated(1, 0));
    // Waits for the sum, because the queued count can stand at 1001 while later messages are still
    // to be counted as dropped.
    ASSERT_TRUE(zirktest::Eventually([&] { return job.GetQueuedCount() + job.GetDroppedCount() == 1005; }));
    EXPECT_EQ(job.GetQueuedCount(), 1001u);
    EXPECT_EQ(job.GetDroppedCount(), 4u);
    job.Stop();
    EXPECT_EQ(job.GetQueuedCount(), 0u) << "stopping throws away what waits";
}

// The thread takes what waits at once; while it renders, what it took and has not reached yet
// still counts against the bound.
TEST(COmnitraceMessageParserTest, MessagesTakenButNotReachedStillCountAsWaiting)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    // Holds the thread in the first row until released.
    struct Gate : Rows {
        std::promise<void> entered, release;
        // Members are initialized in the order of declaration, so the promise has to stand above
        // this line. Its future can be fetched only once, here.
        std::shared_future<void> released = release.get_future().share();
        bool first = true;
        void OnParsedMessage(uint64_t number, const Row& row) override
        {
            // Only the first row stops here. A second set_value on the same promise would throw.
            if (std::exchange(first, false)) {
                entered.set_value();
                released.wait();
            }
            Rows::OnParsedMessage(number, row);
        }
    } gate;
    COmnitraceMessageParserJob job(services.Get());
    job.AddListener(&gate);
    for (int i = 0; i < 10; ++i)
        services.Dispatcher().HandleMessage(Generated(1, 0));
    ASSERT_TRUE(zirktest::Eventually([&] { return job.GetQueuedCount() == 10; }));
    job.Start();
    // From here on the thread is inside the first row, so the counts below no longer depend on
    // timing.
    gate.entered.get_future().wait();
    // One in hand, nine taken and waiting: 992 more fit, 8 are dropped.
    for (int i = 0; i < 1000; ++i)
        services.Dispatcher().HandleMessage(Generated(1, 0));
    // The nine still waiting and the 1000 new ones make 1009; the one in hand counts as neither
    // queued nor dropped.
    ASSERT_TRUE(zirktest::Eventually([&] { return job.GetQueuedCount() + job.GetDroppedCount() == 1009; }));
    EXPECT_EQ(job.GetQueuedCount(), 1001u);
    EXPECT_EQ(job.GetDroppedCount(), 8u);
    gate.release.set_value();
    // 1010 were sent and 8 dropped, which leaves the row in hand and the 1001 that waited.
    EXPECT_TRUE(zirktest::Eventually([&] { return gate.All().size() == 1002; }));
    EXPECT_EQ(job.GetQueuedCount(), 0u);
}

// A live run stalls the parser again and again. Each stall must find the whole bound free:
// a count of taken messages left over from one stall would shrink the room of every later one
// and drop messages at a rate the parser keeps up with.
TEST(COmnitraceMessageParserTest, EveryStallFindsTheWholeBoundFree)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    // While closed, holds the thread in the next row until opened.
    struct Gate : Rows {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        bool holding = false;
        void OnParsedMessage(uint64_t number, const Row& row) override
        {
            {
                std::unique_lock lock(mutex);
                // Tells WaitHolding that the thread has arrived. With the gate open, the wait
                // below returns at once and the row passes.
                holding = !open;
                changed.notify_all();
                changed.wait(lock, [this] { return open; });
                holding = false;
            }
            Rows::OnParsedMessage(number, row);
        }
        void Set(bool toOpen)
        {
            std::lock_guard lock(mutex);
            open = toOpen;
            changed.notify_all();
        }
        bool WaitHolding()
        {
            std::unique_lock lock(mutex);
            // The time limit turns a thread that never arrives into a failed check instead of a
            // hang.
            return changed.wait_for(lock, std::chrono::seconds(30), [this] { return holding; });
        }
    } gate;
    COmnitraceMessageParserJob job(services.Get());
    // A failed check must not leave the thread held: the job's stop would wait for ever.
    struct OpenAtEnd {
        Gate& gate;
        // Declared after the job and therefore destroyed before it, so the gate is open by the
        // time the job goes away, even when an ASSERT leaves the test early.
        ~OpenAtEnd() { gate.Set(true); }
    } openAtEnd{gate};
    job.AddListener(&gate);
    job.Start();
    size_t sent = 0;
    for (int stall = 1; stall <= 3; ++stall) {
        SCOPED_TRACE("stall " + std::to_string(stall));
        // The gate has to close before the message goes out, or the thread could pass it and
        // nothing would be held.
        gate.Set(false);
        services.Dispatcher().HandleMessage(Generated(1, 0));
        ++sent;
        ASSERT_TRUE(gate.WaitHolding());
        // One in hand: 1001 more wait, the next is the first dropped.
        for (int i = 0; i < 1002; ++i)
            services.Dispatcher().HandleMessage(Generated(1, 0));
        // Counts only what will come out as rows: with the held one that is 1002 for each stall,
        // the dropped one left out.
        sent += 1001;
        // The dropped count runs on over the stalls, one more each time: 1, 2, 3.
        ASSERT_TRUE(zirktest::Eventually([&] { return job.GetDroppedCount() == static_cast<uint64_t>(stall); }));
        EXPECT_EQ(job.GetQueuedCount(), 1001u);
        gate.Set(true);
        // All rows must be out before the next stall, or leftovers would take up part of its
        // bound.
        ASSERT_TRUE(zirktest::Eventually([&] { return gate.All().size() == sent; }));
        EXPECT_EQ(job.GetQueuedCount(), 0u);
    }
    const auto rows = gate.All();
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

TEST(COmnitraceMessageParserTest, ADatabaseChangeDropsExactlyTheNextRow)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    Rows rows;
    COmnitraceMessageParserJob job(services.Get());
    job.AddListener(&rows);
    // Set by hand before the thread starts, so the first message it takes is the one to go.
    job.m_bDiscardNext = 1;
    for (int i = 0; i < 3; ++i)
        services.Dispatcher().HandleMessage(Generated(1, i % 3));
    job.Start();
    ASSERT_TRUE(zirktest::Eventually([&] { return job.GetQueuedCount() == 0 && rows.All().size() == 2; }));
    // Leaves time for a row that should not come; the size is then checked again on a fresh copy.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto all = rows.All();
    ASSERT_EQ(all.size(), 2u);
    // The dispatcher numbered them 0, 1, 2; the first was thrown away.
    EXPECT_EQ(all[0].first, 1u);
    EXPECT_EQ(all[1].first, 2u);
    EXPECT_EQ(job.m_bDiscardNext.load(), 0);
}

TEST(COmnitraceMessageParserTest, RowsOfAGeneratedLogReadAsTheToolListsIt)
{
    tdtest::LoadSampleDatabase();
    tdtest::Services services;
    zirktest::TempDir dir;
    const std::string log = dir / "listed.otr";
    genlog::WriteLog(log, tdtest::MixedLog(400, 1000));

    const auto listed = tdtest::Listing(log);
    ASSERT_EQ(listed.size(), 400u);
    COmnitraceMessageParser parser(services.Get());
    COmnitraceFile file;
    ASSERT_EQ(file.Open(log, 0, 0, 1), 1);
    size_t i = 0;
    for (;; ++i) {
        auto message = std::make_shared<CZIRKMessage>();
        if (!file.GetNextMessage(message))
            break;
        // Stops before listed[i] could be read past its end if the file yields more messages than
        // the listing.
        ASSERT_LT(i, listed.size());
        Row row;
        parser.Process(message, row);
        // Titles the row does not hold are skipped, so the count of compared cells proves that the
        // comparison was not empty.
        size_t shared = 0;
        for (const auto& [title, text] : listed[i]) {
            auto it = row.find(title);
            if (it == row.end())
                continue;
            ++shared;
            EXPECT_EQ(tdtest::OneCell(it->second), text) << "message " << message->GetMessageNumber() << ", column " << title;
        }
        EXPECT_GE(shared, 8u);
    }
    EXPECT_EQ(i, 400u);

    ProcessRequest info;
    info.argv = {std::string(ZIRK_PROGRAM_DIR) + "/zirk-tool", "index", "info", dir / "listed.lif"};
    const ProcessResult r = CProcessRunner::Run(info);
    ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
    EXPECT_NE(r.out.find("elements: 400\n"), std::string::npos) << r.out;
    // 1000 to 1403 spans 404 numbers for 400 elements, so the log's numbers have gaps.
    EXPECT_NE(r.out.find("numbers: 1000 to 1403\n"), std::string::npos) << r.out;
}
