/*
 * Checks bookmarks from both ends: the text format through CBookmarkFile alone, and the store
 * through the calls it makes to its listener and the bytes it leaves on disk. Each fixture test
 * writes a generated log, opens a store over it with a recording listener, makes changes and then
 * compares calls, records and file lines. The store works on a worker thread and reports back
 * through sinks that the test drains itself, so Settle has to run before results are checked.
 * Leaving a drain out on purpose is how the tests place a change between a request and its result.
 * A forked child process stands in for another program that holds the bookmark file.
 */
#include "TraceDeckTestSupport.h"
#include "core/CBookmarkFile.h"
#include "core/CBookmarkStore.h"
#include "storage/CLogExtFile.h"
#include "platform/CFile.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Joins the numbers with single blanks, as in "200 2600"; an empty list gives an empty string.
std::string Numbers(const std::vector<uint64_t>& numbers)
{
    std::string text;
    for (uint64_t n : numbers)
        text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
}

// The listener's calls as lines ("added 105", "batch 1 2", "loaded", "removed 7", ...); it
// answers the refused save with answer.
class BookmarkCalls : public IBookmarkEvoker {
public:
    // A null pointer is recorded as "loaded", meaning a whole file came in; a list is recorded as
    // a batch with its numbers in the order received.
    void OnBookmarksAdded(const std::vector<uint64_t>* numbers) override
    {
        calls.push_back(numbers ? "batch " + Numbers(*numbers) : "loaded");
    }
    void OnBookmarkAdded(uint64_t n) override { calls.push_back("added " + std::to_string(n)); }
    void OnBookmarksRemoved(const std::vector<uint64_t>& numbers) override
    {
        calls.push_back("batch removed " + Numbers(numbers));
    }
    void OnBookmarkRemoved(uint64_t n) override { calls.push_back("removed " + std::to_string(n)); }
    void OnBookmarksCleared() override { calls.push_back("cleared"); }
    void OnBookmarkRenamed(uint64_t n, const std::string& text) override
    {
        calls.push_back("renamed " + std::to_string(n) + " " + text);
    }
    void OnGotoBookmark(uint64_t n) override { calls.push_back("goto " + std::to_string(n)); }
    // The answer is read at the moment of the call, so a test can change it between two drains and
    // so decide how the next refused save goes on.
    SaveAnswer OnBookmarkSaveRefused(const std::string& text) override
    {
        asked.push_back(text);
        return answer;
    }

    std::vector<std::string> calls;
    std::vector<std::string> asked;
    // With cancel as the default, a refused save asks once and is given up, so a drain cannot go
    // round in retries.
    SaveAnswer answer = SaveAnswer::cancel;
};

} // namespace

// A log a.otr numbered 100 to 2600 in its own folder, and stores over it.
class BookmarkStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tdtest::LoadSampleDatabase(); }

    // 2501 messages counted from 100 end at 100 + 2500 = 2600, the LogEnd value the expected files
    // carry.
    void SetUp() override { genlog::WriteLog(m_log, genlog::Count(2501, 100)); }

    // The listener is added before Cache, so the "loaded" call made during Cache is recorded too.
    // The store keeps a pointer to calls, which therefore has to outlive it; an empty log name
    // stands for the fixture's own log.
    std::unique_ptr<CBookmarkStore> Open(BookmarkCalls& calls, const std::string& log = {})
    {
        auto store = std::make_unique<CBookmarkStore>(m_services.Sinks().Factory());
        store->AddListener(&calls);
        store->Cache(log.empty() ? m_log : log);
        return store;
    }
    // Everything the store's worker has to do, and what it reports, is done.
    void Settle(CBookmarkStore& store)
    {
        // One round is not enough: a drained event can give the worker new work, as when a batch
        // result is filed and the file has then to be written. Three rounds cover a result, the
        // save that follows and its report.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(store.WaitIdle(std::chrono::seconds(20)));
            m_services.Sinks().DrainAll();
        }
    }
    std::string File() { return zirktest::ReadFile(m_csv); }
    // Splits the file at CR LF. Text that ends in CR LF gives no empty last line, while a last
    // line without an ending is still returned, so a truncated file shows up in the comparison.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::string text = File();
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find("\r\n", start);
            // With no further line end, end is npos and the count is larger than what is left, so
            // substr takes the rest of the text.
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }

    tdtest::Services m_services;
    std::string m_log = m_services.Dir() / "a.otr";
    std::string m_csv = m_services.Dir() / "a.csv";
};

namespace {

// The tool's listing of a number's row: its PC and device times as the log viewer shows them.
std::map<std::string, std::string> ListedRow(const std::string& log, uint64_t number)
{
    // The listing holds its cells as text, so the number is compared in decimal form.
    for (auto& row : tdtest::Listing(log))
        if (row["Index"] == std::to_string(number))
            return row;
    ADD_FAILURE() << number << " is not listed";
    // Callers check for the empty map before they use at(), which would throw on a missing key.
    return {};
}

} // namespace

TEST_F(BookmarkStoreTest, GoldenFileAndReadBack)
{
    BookmarkCalls calls;
    {
        auto store = Open(calls);
        store->Add(105, "say \"hi\", ok", "x,\"y\"", false);
        store->Add(2600, "", "", false);
        // Closing the log at once: destroying the store writes what is still pending.
    }
    const auto row105 = ListedRow(m_log, 105);
    const auto row2600 = ListedRow(m_log, 2600);
    ASSERT_FALSE(row105.empty());
    ASSERT_FALSE(row2600.at("Message").empty());
    // The two quoted fields are written differently. In the description each quote is doubled and
    // the comma becomes "$#$", so say "hi", ok turns into say ""hi""$#$ ok. The message goes
    // between its quotes unchanged, as the last field of the line. Number 2600 was added with an
    // empty message, so its line carries the message text from the log.
    EXPECT_EQ(File(), "#Bookmark#\r\nLogStart=100\r\nLogEnd=2600\r\n"
                      "Description,Index,PC Time Stamp,UE Time,Data\r\n"
                      "\"say \"\"hi\"\"$#$ ok\",105," + row105.at("PC Time") + "," + row105.at("UE Time") + ",\"x,\"y\"\"\r\n"
                      "\"\",2600," + row2600.at("PC Time") + "," + row2600.at("UE Time") + ",\"" + row2600.at("Message") + "\"\r\n");
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"added 105", "added 2600"}));

    BookmarkCalls again;
    auto reopened = Open(again);
    // No Settle is needed here: Cache reads the file before it returns, so the call is already
    // recorded.
    EXPECT_EQ(again.calls, std::vector<std::string>{"loaded"});
    const auto& records = reopened->GetBookmarks();
    ASSERT_EQ(records.size(), 2u);
    const BookmarkRecord& first = *records.at(105);
    // Reading turns "$#$" back into a comma and the doubled quotes into single ones.
    EXPECT_EQ(*first.Field("Description"), "say \"hi\", ok");
    EXPECT_EQ(*first.Field("Message"), "x,\"y\"");
    EXPECT_EQ(*first.Field("PC Time"), row105.at("PC Time"));
    EXPECT_EQ(*records.at(2600)->Field("Description"), "");
    EXPECT_EQ(*records.at(2600)->Field("Message"), row2600.at("Message"));
}

TEST(BookmarkFileTest, ValuesSurviveAWriteAndARead)
{
    struct Case {
        const char* name;
        std::string description;
        std::string message;
        std::string readDescription; // what reads back
        std::string readMessage;
    };
    // The risky values are those that look like the format's own quotes and separators. Only line
    // breaks are lost: CR and LF each become one blank, so "two\r\nlines" reads back with two
    // blanks and "a\nb" with one.
    const std::vector<Case> cases = {
        {"quotes at both ends", "\"a\"", "\"", "\"a\"", "\""},
        {"commas only", ",,", ",", ",,", ","},
        {"a quote before a comma", "x\",y", "m", "x\",y", "m"},
        {"line breaks become blanks", "two\r\nlines", "a\nb", "two  lines", "a b"},
        {"UTF-8 text", "Zelle \xC3\xBC", "\xE2\x82\xAC 5", "Zelle \xC3\xBC", "\xE2\x82\xAC 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<BookmarkRecord>();
        record->number = 7;
        record->fields = {{"Description", c.description}, {"Index", "7"}, {"PC Time", "p"}, {"UE Time", "u"},
                          {"Message", c.message}};
        // The 1 and 9 are the log range for the header, and 7 lies within it.
        const std::string text = CBookmarkFile::Format({record}, 1, 9);
        const auto read = CBookmarkFile::Parse(text, "t.csv");
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].number, 7u);
        EXPECT_EQ(*read[0].Field("Description"), c.readDescription);
        EXPECT_EQ(*read[0].Field("Message"), c.readMessage);
        // Four header lines and one record make five line feeds; a sixth would mean that a break
        // inside a value had split the record.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    }
}

TEST(BookmarkFileTest, LinesWithoutTheWrittenShapeAreSkipped)
{
    const std::string head = "#Bookmark#\r\nLogStart=1\r\nLogEnd=9\r\nDescription,Index,PC Time Stamp,UE Time,Data\r\n";
    // The first four lines each break one rule: the description has no opening quote, fields are
    // missing after the PC time, the index "x3" is no number, and the description's quote is never
    // closed. The good line comes last, which shows that a bad line is skipped and does not end
    // the reading.
    const auto read = CBookmarkFile::Parse(head + "no quote,1,p,u,\"m\"\r\n"
                                                  "\"d\",2,p\r\n"
                                                  "\"d\",x3,p,u,\"m\"\r\n"
                                                  "\"unclosed,4,p,u,\"m\"\r\n"
                                                  "\"ok\",5,p,u,\"m\"\r\n",
                                           "t.csv");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].number, 5u);
    // The extension is matched without regard to case, and a name with another extension gives an
    // empty string, which means there is no bookmark file.
    EXPECT_EQ(CBookmarkFile::NameFor("/x/a.OTR"), "/x/a.csv");
    EXPECT_EQ(CBookmarkFile::NameFor("/x/a.bin"), "");
}

TEST_F(BookmarkStoreTest, EveryChangeRewritesTheWholeFile)
{
    struct Case {
        const char* name;
        std::string before; // bookmark lines in the file before the store opens it
        // Runs on the opened store. A case whose step changes nothing ends in Flush, so that the
        // file is written and its header can still be compared.
        std::function<void(CBookmarkStore&)> change;
        std::vector<std::string> calls;
        std::vector<std::string> lines; // the bookmark lines afterwards
    };
    // The range 5 to 6 is wrong for this log on purpose. The expected lines carry 100 and 2600, so
    // a file that was merely left alone fails the comparison.
    const std::string head = "#Bookmark#\r\nLogStart=5\r\nLogEnd=6\r\nDescription,Index,PC Time Stamp,UE Time,Data\r\n";
    // Reports follow the request and not its effect: deleting 300, which has no bookmark, still
    // gives "removed 300", and the batch names 400 although only 200 existed. A file without
    // bookmark lines gives no "loaded" call. The listener gets a new description as typed, while
    // the file gets its escaped form, new$#$ ""name"".
    const std::vector<Case> cases = {
        {"two lines with one number: the first wins", "\"one\",200,p,u,\"m\"\r\n\"two\",200,q,v,\"n\"\r\n",
         [](CBookmarkStore& s) { s.Flush(); }, {"loaded"}, {"\"one\",200,p,u,\"m\""}},
        {"delete all leaves the header", "\"one\",200,p,u,\"m\"\r\n", [](CBookmarkStore& s) { s.DeleteAll(); },
         {"loaded", "cleared"}, {}},
        {"removing an unbookmarked number writes and reports", "\"one\",200,p,u,\"m\"\r\n",
         [](CBookmarkStore& s) { s.Delete(300); }, {"loaded", "removed 300"}, {"\"one\",200,p,u,\"m\""}},
        {"a batch removal reports every number asked for", "\"one\",200,p,u,\"m\"\r\n\"two\",300,p,u,\"m\"\r\n",
         [](CBookmarkStore& s) { s.Delete({{200, "", ""}, {400, "", ""}}); },
         {"loaded", "batch removed 200 400"}, {"\"two\",300,p,u,\"m\""}},
        {"a description is set", "\"one\",200,p,u,\"m\"\r\n",
         [](CBookmarkStore& s) { EXPECT_TRUE(s.SetDescription(200, "new, \"name\"")); },
         {"loaded", "renamed 200 new, \"name\""}, {"\"new$#$ \"\"name\"\"\",200,p,u,\"m\""}},
        {"a description of no bookmark still writes and reports", "",
         [](CBookmarkStore& s) { EXPECT_FALSE(s.SetDescription(200, "x")); }, {"renamed 200 x"}, {}},
        {"toggling a bookmark off", "\"one\",200,p,u,\"m\"\r\n", [](CBookmarkStore& s) { s.Add(200, "", "", true); },
         {"loaded", "removed 200"}, {}},
        {"adding it again without replace changes nothing", "\"one\",200,p,u,\"m\"\r\n",
         [](CBookmarkStore& s) { s.Add(200, "other", "", false); s.Flush(); }, {"loaded"}, {"\"one\",200,p,u,\"m\""}},
        {"a number missing from the log makes no bookmark", "", [](CBookmarkStore& s) { s.Add(99, "", "", false); s.Flush(); },
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zirktest::WriteFile(m_csv, head + c.before);
        BookmarkCalls calls;
        auto store = Open(calls);
        c.change(*store);
        Settle(*store);
        EXPECT_EQ(calls.calls, c.calls);
        // The header is the same for every case; only the bookmark lines after it differ.
        std::vector<std::string> expected = {"#Bookmark#", "LogStart=100", "LogEnd=2600",
                                             "Description,Index,PC Time Stamp,UE Time,Data"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Lines(), expected);
    }
}

// The log's range and its bookmark file read on the loader's thread: the bookmarks come in
// with the store's event, a change made meanwhile is kept, and the file is written only once
// it was read, so nothing in it is lost (also when the store goes before the event came).
TEST_F(BookmarkStoreTest, ALaterLoadKeepsWhatChangedMeanwhile)
{
    const std::string head = "#Bookmark#\r\nLogStart=5\r\nLogEnd=6\r\nDescription,Index,PC Time Stamp,UE Time,Data\r\n";
    // The second round skips the drain, so the store is destroyed with its load event undelivered
    // and has to merge the file's bookmarks with its own on the way out.
    for (const bool drained : {true, false}) {
        SCOPED_TRACE(drained ? "the event handled" : "the store gone first");
        zirktest::WriteFile(m_csv, head + "\"one\",200,p,u,\"m\"\r\n");
        // Declared outside the block so that it outlives the store, whose destruction may still do
        // work.
        BookmarkCalls calls;
        {
            CBookmarkStore store(m_services.Sinks().Factory());
            store.AddListener(&calls);
            ASSERT_TRUE(store.CacheLater(m_log));
            EXPECT_TRUE(store.IsLoading());
            EXPECT_TRUE(store.GetBookmarks().empty()) << "nothing read on the calling thread";
            // Made while the load is still pending: it is reported at once, and the file may not
            // be written from this bookmark alone, or number 200 would be lost.
            store.Add(300, "meanwhile", "m", false);
            if (drained) {
                Settle(store);
                EXPECT_FALSE(store.IsLoading());
                EXPECT_EQ(store.GetBookmarks().size(), 2u);
                // The order shows that the change did not wait for the load: its call comes first,
                // and "loaded" follows only when the event is drained.
                EXPECT_EQ(calls.calls, (std::vector<std::string>{"added 300", "loaded"}));
            }
        }
        const std::vector<std::string> lines = Lines();
        // Four header lines plus the bookmarks 200 and 300, in ascending order of number.
        ASSERT_EQ(lines.size(), 6u) << File();
        EXPECT_EQ(lines[1], "LogStart=100");
        EXPECT_EQ(lines[4], "\"one\",200,p,u,\"m\"");
        // The 16 characters take in the quoted description, the number and both commas; the times
        // after them come from the log and are not compared.
        EXPECT_EQ(lines[5].substr(0, 16), "\"meanwhile\",300,");
    }
    CBookmarkStore empty(m_services.Sinks().Factory());
    // An empty log name starts no load, which the false result tells the caller.
    EXPECT_FALSE(empty.CacheLater(""));
}

TEST_F(BookmarkStoreTest, NextAndPreviousWrapAround)
{
    struct Case {
        std::vector<uint64_t> bookmarks;
        uint64_t from;
        std::vector<std::string> next; // calls of NextBookmark(from)
        std::vector<std::string> prev;
    };
    // The search is strict on both sides, so from 150 in {120, 150, 180} it goes to 180 or 120 and
    // never stays at 150. The starting number need not be bookmarked: 130 leads to 150 or 120.
    // Past either end it wraps, so next from 2000 is 120. A lone bookmark is its own neighbour,
    // and with none there is no call.
    const std::vector<Case> cases = {
        {{}, 150, {}, {}},
        {{150}, 150, {"goto 150"}, {"goto 150"}},
        {{150}, 120, {"goto 150"}, {"goto 150"}},
        {{120, 150, 180}, 150, {"goto 180"}, {"goto 120"}},
        {{120, 150, 180}, 180, {"goto 120"}, {"goto 150"}},
        {{120, 150, 180}, 120, {"goto 150"}, {"goto 180"}},
        {{120, 150, 180}, 130, {"goto 150"}, {"goto 120"}},
        {{120, 150, 180}, 2000, {"goto 120"}, {"goto 180"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Numbers(c.bookmarks) + " from " + std::to_string(c.from));
        // Only the first header line is filled in; the other three are blank but have to be there,
        // since the bookmark lines start at the fifth.
        std::string lines = "#Bookmark#\r\n\r\n\r\n\r\n";
        for (uint64_t n : c.bookmarks)
            lines += "\"\"," + std::to_string(n) + ",p,u,\"m\"\r\n";
        zirktest::WriteFile(m_csv, lines);
        BookmarkCalls calls;
        auto store = Open(calls);
        // Drops the "loaded" call made by Open, so that only the jump is compared.
        calls.calls.clear();
        store->NextBookmark(c.from);
        EXPECT_EQ(calls.calls, c.next);
        calls.calls.clear();
        store->PrevBookmark(c.from);
        EXPECT_EQ(calls.calls, c.prev);
    }
}

TEST_F(BookmarkStoreTest, ALogNotEndingInOtrKeepsItsBookmarksInMemory)
{
    const std::string log = m_services.Dir() / "b.log";
    genlog::WriteLog(log, genlog::Count(20, 0));
    BookmarkCalls calls;
    auto store = Open(calls, log);
    store->Add(5, "d", "", false);
    Settle(*store);
    EXPECT_EQ(calls.calls, std::vector<std::string>{"added 5"});
    EXPECT_EQ(store->GetBookmarks().size(), 1u);
    // An empty file name is what keeps the store from writing; the bookmark itself is held and
    // reported as usual.
    EXPECT_EQ(store->GetBookmarkFile(), "");
    // The whole folder is searched, so a file written under any other .csv name would be found
    // too.
    for (const auto& entry : std::filesystem::directory_iterator(m_services.Dir().Path()))
        EXPECT_NE(entry.path().extension(), ".csv") << entry.path();
}

// A file of the bookmark file's name that is no bookmark file, or one too large to read, is
// left as it is: its first line is looked at before any more of it is read.
TEST_F(BookmarkStoreTest, AFileThatIsNoBookmarkFileIsNeitherReadNorReplaced)
{
    const std::string csv = "Index,PC Time,Data\r\n\"\",105,p,u,\"m\"\r\n";
    const std::string bookmarks = "#Bookmark#\r\nLogStart=100\r\nLogEnd=2600\r\nDescription,Index\r\n";
    // One byte over the limit, the smallest size that has to be refused.
    const uint64_t large = CBookmarkFile::kMaxFileBytes + 1;
    struct Case {
        const char* name;
        std::string head;
        uint64_t size; // the file is extended to it (sparse)
        const char* logged;
    } cases[] = {
        {"cached CSV log", csv, csv.size(), "is not a bookmark file"},
        {"large cached CSV log", csv, large, "is not a bookmark file"},
        {"bookmark file too large", bookmarks, large, "is larger than a bookmark file may be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zirktest::WriteFile(m_csv, c.head);
        std::filesystem::resize_file(m_csv, c.size);
        // Capturing starts before the store is opened, because the refusal can be logged as soon
        // as the file is looked at.
        TraceLogCapture trace;
        BookmarkCalls calls;
        auto store = Open(calls);
        EXPECT_TRUE(store->GetBookmarks().empty());
        store->Add(105, "d", "", false);
        Settle(*store);
        EXPECT_EQ(calls.calls, std::vector<std::string>{"added 105"});
        // A refused file does not disable the store: the new bookmark stays in memory and is
        // reported.
        EXPECT_EQ(store->GetBookmarks().size(), 1u);
        // Destroying the store is its last chance to write, so the file is compared only after
        // that.
        store.reset();
        EXPECT_EQ(std::filesystem::file_size(m_csv), c.size);
        // Reads back just the part the test wrote; together with the unchanged size this shows the
        // file was not replaced, without loading all of the large one.
        std::string head(c.head.size(), '\0');
        std::ifstream(m_csv, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.head);
        const std::string text = trace.Text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

TEST_F(BookmarkStoreTest, ABatchAddsWhatTheLogHolds)
{
    BookmarkCalls calls;
    auto store = Open(calls);
    store->Add(300, "", "", false);
    Settle(*store);
    calls.calls.clear();
    // An empty request is turned down with false, and no batch call follows from it.
    EXPECT_FALSE(store->Add(std::vector<BookmarkRequest>{}));
    // 300 is already bookmarked, 50 is below the log, 2601 past it.
    ASSERT_TRUE(store->Add({{200, "found", ""}, {50, "", ""}, {300, "", ""}, {2601, "", ""}, {2600, "", ""}}));
    Settle(*store);
    // The whole batch gives one call, which names only the numbers that became bookmarks through
    // it.
    EXPECT_EQ(calls.calls, std::vector<std::string>{"batch 200 2600"});
    // Four header lines and the bookmarks 200, 300 and 2600.
    ASSERT_EQ(Lines().size(), 7u);
    // In a request the message comes before the description, the reverse of Add with single
    // values: "found" ends up in the last field of the line and the description stays empty.
    EXPECT_EQ(Lines()[4].substr(0, 8), "\"\",200,2");
    EXPECT_EQ(Lines()[4].substr(Lines()[4].size() - 8), ",\"found\"");
    EXPECT_EQ(store->GetBookmarks().count(2600), 1u);
}

// The batch's bookmarks are filed when its result comes back: a number bookmarked meanwhile
// keeps its own record and is not reported again, and a number asked for twice counts once.
TEST_F(BookmarkStoreTest, ABatchLeavesWhatWasBookmarkedMeanwhile)
{
    BookmarkCalls calls;
    auto store = Open(calls);
    store->Add(100, "", "", false);
    Settle(*store);
    calls.calls.clear();
    // Here "found" is the third value, the description. The doubled 200 carries a different text
    // the second time, so the check below can tell which of the two was kept.
    ASSERT_TRUE(store->Add({{200, "", "found"}, {2600, "", "found"}, {200, "", "again"}, {1000, "", "found"}}));
    // The batch's result can reach the store only in a drain, and none has run since the request,
    // so this bookmark is always filed first.
    store->Add(1000, "mine", "", false);
    Settle(*store);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"added 1000", "batch 200 2600"}));
    // The bookmarks are 100 from before, 1000 from the single add, and 200 and 2600 from the
    // batch.
    ASSERT_EQ(store->GetBookmarks().size(), 4u);
    const auto description = [&store](uint64_t n) { return *store->GetBookmarks().at(n)->Field(BookmarkRecord::kDescription); };
    EXPECT_EQ(description(1000), "mine");
    EXPECT_EQ(description(200), "found");
    EXPECT_EQ(description(100), "");
}

namespace {

// Another process that holds a file open, exclusive, until released (or destroyed).
class HeldElsewhere {
public:
    // Forks a child that opens the file, reports one byte through the ready pipe and then blocks
    // on the release pipe. The constructor returns only after that report or the child's end, so
    // Holding() is final from then on. If a pipe or the fork fails, Holding() stays false.
    explicit HeldElsewhere(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            // The child has to close its copy of the release pipe's write end, or its own read
            // would never see the end of the pipe and Release would wait forever.
            close(ready[0]);
            close(release[1]);
            CFile held;
            char byte = held.Open(path, CFile::modeRead | CFile::shareExclusive) ? 1 : 0;
            (void)!write(ready[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
            // Leaves without running the exit handlers and destructors that the child copied from
            // the test process; the end of the process also gives up the file.
            _exit(0);
        }
        // With the parent's copy of the write end closed, the read below returns 0 if the child
        // dies before it reports, instead of blocking.
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char byte = 0;
        m_holding = read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
    }
    ~HeldElsewhere() { Release(); }

    bool Holding() const { return m_holding; }
    // Closing the pipe ends the child's read, and waitpid returns once the child is gone, so the
    // file is free afterwards. Both members go back to -1, which makes a second call, such as the
    // destructor's, do nothing.
    void Release()
    {
        if (m_release >= 0)
            close(m_release);
        m_release = -1;
        int status = 0;
        if (m_child > 0)
            waitpid(m_child, &status, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

} // namespace

TEST_F(BookmarkStoreTest, AFileHeldByAnotherProcessBringsTheQuestion)
{
    // A valid file with no bookmarks: the four lines counted below show that the refused save left
    // it as it was.
    zirktest::WriteFile(m_csv, "#Bookmark#\r\n\r\n\r\n\r\n");
    HeldElsewhere other(m_csv);
    ASSERT_TRUE(other.Holding());

    BookmarkCalls calls;
    auto store = Open(calls);
    store->Add(105, "kept", "", false);
    Settle(*store);
    // The default answer cancels, so one refused save brings one question, and the bookmark stays
    // in the store.
    ASSERT_EQ(calls.asked.size(), 1u);
    EXPECT_EQ(calls.asked[0], "Save bookmark failed:" + m_csv +
                                  ",\n The process cannot access the file because it is being used by another "
                                  "process.\nPlease close it and retry!");
    EXPECT_EQ(Lines().size(), 4u);
    EXPECT_EQ(store->GetBookmarks().size(), 1u);

    // The user closes the other program, then answers Retry: what the store holds is written.
    store->Add(106, "", "", false);
    // Waits for the worker without draining, so the second save has been refused while the file
    // was held but its question has not been asked yet. Releasing the file and changing the answer
    // before the drain makes the retry succeed.
    ASSERT_TRUE(store->WaitIdle(std::chrono::seconds(20)));
    other.Release();
    calls.answer = IBookmarkEvoker::SaveAnswer::retry;
    Settle(*store);
    // One question from the first save and one from the second; the retry itself brings no third.
    EXPECT_EQ(calls.asked.size(), 2u);
    // Both 105 and 106 are written, though the save for 105 had been cancelled: a save writes all
    // the store holds.
    ASSERT_EQ(Lines().size(), 6u);
    EXPECT_EQ(Lines()[4].substr(0, 11), "\"kept\",105,");
}
