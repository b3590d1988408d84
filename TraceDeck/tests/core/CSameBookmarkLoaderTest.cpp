/*
 * Checks which messages a scan finds for a reference message's id, and in what order it reports to
 * its broker. Prepare writes a generated log and gives the loader its path, range and broker; Scan
 * starts the loader, polls until it stops and returns the recorded calls. Expected numbers come
 * from running the generator again with the same options, so an error in reading the file can't
 * hide in both sides of a comparison. Results arrive from another thread, so the recorder's lists
 * share one mutex.
 */
#include "TraceDeckTestSupport.h"
#include "core/BookmarkBroker.h"
#include "core/CSameBookmarkLoader.h"
#include "core/GetLogRange.h"
#include "storage/CLogExtFile.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

// The broker's calls as lines ("started F L", "progress P", "results N... bookmark|unbookmark",
// "finished P"), called on the scan's thread.
class ScanCalls : public BookmarkBroker {
public:
    // Positions count records from zero and are not message numbers: a log numbered from 10
    // reports 999 after its first thousand records.
    void OnSameBookmarkProgress(uint64_t position) override { Add("progress " + std::to_string(position)); }
    void OnSameBookmarkStarted(uint64_t first, uint64_t last) override
    {
        Add("started " + std::to_string(first) + " " + std::to_string(last));
    }
    void OnSameBookmarkFinished(uint64_t position) override { Add("finished " + std::to_string(position)); }
    void OnSameBookmarkResults(const std::vector<uint64_t>& numbers, bool bookmark) override
    {
        // Locks here instead of calling Add, so that the numbers and their line change together;
        // calling Add with the lock held would lock a non-recursive mutex twice.
        std::lock_guard lock(m_mutex);
        m_found = numbers;
        m_calls.push_back(std::string("results ") + (bookmark ? "bookmark" : "unbookmark"));
    }

    std::vector<std::string> Calls()
    {
        // Hands out a copy made under the lock. Calls pile up over scans, as nothing clears them,
        // so a test that compares the calls of several scans takes a new recorder for each.
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<uint64_t> Found()
    {
        std::lock_guard lock(m_mutex);
        return m_found;
    }

private:
    void Add(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<uint64_t> m_found;
};

namespace {

// The numbers of the generated messages whose id is the one of the message numbered like,
// from the generator itself rather than the file.
std::vector<uint64_t> SameIds(const CLogGenerator::Options& options, uint64_t like, uint64_t upTo = UINT64_MAX)
{
    CLogGenerator generator(genlog::Catalog(), options);
    std::vector<std::shared_ptr<CZIRKMessage>> messages;
    for (uint64_t i = 0; i < options.count; ++i)
        messages.push_back(generator.Next());
    // The messages are all kept first because matches can come before the reference. If none is
    // numbered like, id stays 0 and the second pass looks for that, so pass a number the log
    // holds.
    uint32_t id = 0;
    for (const auto& m : messages)
        if (m->GetMessageNumber() == like)
            id = m->GetMsgId();
    std::vector<uint64_t> same;
    for (const auto& m : messages)
        if (m->GetMsgId() == id && m->GetMessageNumber() <= upTo)
            same.push_back(m->GetMessageNumber());
    return same;
}

// A number whose message id no other message of the log has; UINT64_MAX when there is none.
uint64_t Unique(const CLogGenerator::Options& options)
{
    CLogGenerator generator(genlog::Catalog(), options);
    std::map<uint32_t, std::vector<uint64_t>> byId;
    for (uint64_t i = 0; i < options.count; ++i) {
        auto m = generator.Next();
        // Other protocols are left out because their messages cannot serve as a reference.
        if (m->IsOmnitraceProtocol())
            byId[m->GetMsgId()].push_back(m->GetMessageNumber());
    }
    // The map is ordered by id, so this picks the lowest id that occurs once, not the earliest
    // such message.
    for (const auto& [id, numbers] : byId)
        if (numbers.size() == 1)
            return numbers[0];
    return UINT64_MAX;
}

// Runs one scan to its end; the broker's calls.
std::vector<std::string> Scan(CSameBookmarkLoader& loader, ScanCalls& calls, uint64_t reference, bool bookmark)
{
    // Start returns true even for a reference that leads to no scan; that case shows only as an
    // empty list of calls.
    EXPECT_TRUE(loader.Start(reference, bookmark));
    // The deadline turns a scan that hangs into a failed expectation.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (loader.IsRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(loader.IsRunning());
    EXPECT_FALSE(loader.IsBusy());
    return calls.Calls();
}

} // namespace

class SameBookmarkLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tdtest::LoadSampleDatabase(); }

    // Writes the log and points a loader at its whole range.
    void Prepare(const CLogGenerator::Options& options)
    {
        // Prepare can run twice in one test on the same path, so the log and its lif neighbour
        // from the round before must go. Removing a file that is absent is no error.
        std::filesystem::remove(m_log);
        std::filesystem::remove(std::filesystem::path(m_log).replace_extension("lif"));
        genlog::WriteLog(m_log, options);
        uint64_t first = 0;
        uint64_t last = 0;
        ASSERT_TRUE(GetLogRange(m_log, first, last));
        m_loader.SetLog(m_log, first, last);
        m_loader.SetBroker(&m_calls);
    }

    zirktest::TempDir m_dir;
    std::string m_log = m_dir / "scan.otr";
    // Declared before the loader, so it is destroyed after it and the loader's broker outlives the
    // loader.
    ScanCalls m_calls;
    CSameBookmarkLoader m_loader;
};

TEST_F(SameBookmarkLoaderTest, ScanOf2500MessagesReportsProgressTwiceAndTheMatches)
{
    // Numbers run from 10 to 2509. Progress comes after each full thousand, at positions 999 and
    // 1999; the remaining 500 records bring only the finish, at 2499.
    const auto options = genlog::Count(2500, 10);
    Prepare(options);
    EXPECT_EQ(Scan(m_loader, m_calls, 17, false),
              (std::vector<std::string>{"started 10 2509", "progress 999", "progress 1999", "results unbookmark",
                                        "finished 2499"}));
    const auto expected = SameIds(options, 17);
    // More than one match is needed, or a scan that found just the reference would pass.
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(m_calls.Found(), expected);
}

TEST_F(SameBookmarkLoaderTest, AReferenceThatOccursOnceFindsItself)
{
    struct Case {
        const char* name;
        CLogGenerator::Options options;
    };
    const CLogGenerator::Options mixed = genlog::Count(30, 0);
    const std::vector<Case> cases = {{"in a one-message log", genlog::Count(1, 42)}, {"among others", mixed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanCalls calls;
        Prepare(c.options);
        m_loader.SetBroker(&calls);
        const uint64_t once = Unique(c.options);
        ASSERT_NE(once, UINT64_MAX);
        // Serves twice: the last number is first plus span, and the zero-based finish position is
        // span itself. For the one-message log that gives started 42 42 and finished 0.
        const uint64_t span = c.options.count - 1;
        EXPECT_EQ(Scan(m_loader, calls, once, true),
                  (std::vector<std::string>{"started " + std::to_string(c.options.first) + " " +
                                                std::to_string(c.options.first + span),
                                            "results bookmark", "finished " + std::to_string(span)}));
        EXPECT_EQ(calls.Found(), std::vector<uint64_t>{once});
    }
}

TEST_F(SameBookmarkLoaderTest, NoScanWithoutAnOmnitraceReference)
{
    CLogGenerator::Options options = genlog::Count(50, 0);
    options.protocols = {1, 0};
    Prepare(options);
    // Message 1 is in the log but is not an Omnitrace one; 500, below, lies past the last number,
    // 49.
    EXPECT_EQ(Scan(m_loader, m_calls, 1, true), std::vector<std::string>{});
    EXPECT_EQ(Scan(m_loader, m_calls, 500, true), std::vector<std::string>{});
}

TEST_F(SameBookmarkLoaderTest, AReadErrorEndsTheScanAndKeepsTheMatches)
{
    const auto options = genlog::Count(1500, 0);
    Prepare(options);
    // The last record claims more data than the file holds: reading it fails.
    CLogExtFile index("test");
    ASSERT_TRUE(index.Open(m_log, 0, 0));
    const uint64_t last = index.GetOffset(1499);
    index.Close();
    {
        std::fstream log(m_log, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites four bytes 24 into the record at position 1499. Opening for both reading and
        // writing keeps the rest of the file, and the block's end flushes the change before the
        // scan reads it.
        log.seekp(static_cast<std::streamoff>(last + 24));
        const uint32_t length = 65536;
        log.write(reinterpret_cast<const char*>(&length), sizeof length);
    }
    const auto calls = Scan(m_loader, m_calls, 3, true);
    // The finish names the last position read, 1498, and the matches up to there are still
    // delivered.
    EXPECT_EQ(calls, (std::vector<std::string>{"started 0 1499", "progress 999", "results bookmark", "finished 1498"}));
    EXPECT_EQ(m_calls.Found(), SameIds(options, 3, 1498));
}

TEST_F(SameBookmarkLoaderTest, RecordsWithoutDataAreStillCounted)
{
    CLogGenerator::Options options = genlog::Count(1200, 0);
    // One such record lies before the progress mark and one after it. Were they skipped in the
    // count, the finish would be 1197 instead of 1199.
    options.badRecords = {5, 1100};
    Prepare(options);
    EXPECT_EQ(Scan(m_loader, m_calls, 3, true),
              (std::vector<std::string>{"started 0 1199", "progress 999", "results bookmark", "finished 1199"}));
}
