/*
 * Checks the parts behind a find dialog without any window: the keyword history, the search
 * through a visible page, and the list of found rows with its CSV export. A search job holds the
 * keyword and its flags, and a page finder applies it to an in-memory page, whose selection the
 * tests move to each hit as the frame would. Found rows go into a results list, which is read back
 * directly, through a shared snapshot, or as a saved file. The history and CSV tests work on real
 * files in temporary folders, and the CSV test also needs python3.
 */
#include "ZirkTestSupport.h"
#include "core/CFindKeywordHistory.h"
#include "core/CFoundResults.h"
#include "core/CPageFinder.h"
#include "core/CSearchJob.h"
#include "core/CXMLAdapter.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <sstream>

namespace finddialogtest {

// A page of the log list: rows of cells under a header.
class Page : public IPageCells {
public:
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Runs parallel to rows: RowNumber() indexes it with the row index and checks no bounds, so
    // both vectors must have the same length.
    std::vector<uint64_t> numbers;
    // -1 means that no row is selected.
    int selected = -1;

    int RowCount() const override { return static_cast<int>(rows.size()); }
    int ColumnCount() const override { return static_cast<int>(header.size()); }
    std::string HeaderText(int column) const override { return header[column]; }
    std::string CellText(int row, int column) const override { return rows[row][column]; }
    uint64_t RowNumber(int row) const override { return numbers[row]; }
    int SelectedRow() const override { return selected; }
};

// The number of a row is its index plus 40, so a mix-up of row index and log number shows. "cell"
// occurs in rows 0, 2, 3 and 5, in row 3 as the upper-case module name; row 4 has an empty
// message.
Page SmallPage()
{
    Page page;
    page.header = {"Index", "ModuleName", "Message"};
    page.rows = {
        {"40", "RRC", "cell found"},        // 0
        {"41", "MAC", "idle"},              // 1
        {"42", "RRC", "cell lost"},         // 2
        {"43", "CELL", "paging"},           // 3
        {"44", "PHY", ""},                  // 4
        {"45", "RRC", "measure cell"},      // 5
    };
    page.numbers = {40, 41, 42, 43, 44, 45};
    return page;
}

} // namespace finddialogtest

using finddialogtest::Page;

TEST(CFindKeywordHistoryTest, TheTenLatestKeywordsOutliveARestart)
{
    zirktest::TempDir dir;
    const std::string file = dir / "zirk.xml";
    {
        // This block plays the first run: history and config are both gone at its end, so the
        // second pair below can get the keywords only from the file.
        CXMLAdapter config(file);
        CFindKeywordHistory history(config);
        history.Load();
        for (int i = 1; i <= 12; ++i)
            history.Add("key" + std::to_string(i));
        // Another case of an entry replaces it at the top.
        history.Add("KEY5");
        // In memory the list goes past ten: twelve keys, with "KEY5" in place of "key5". The limit
        // shows only after the reload.
        EXPECT_EQ(history.Entries().size(), 12u);
        EXPECT_EQ(history.Entries()[0], "KEY5");
        EXPECT_EQ(history.Entries()[1], "key12");
    }
    CXMLAdapter config(file);
    CFindKeywordHistory history(config);
    history.Load();
    // Of the twelve entries the two oldest, "key2" and "key1", are gone; "key5" is missing because
    // "KEY5" replaced it.
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"KEY5", "key12", "key11", "key10", "key9", "key8", "key7",
                                                           "key6", "key4", "key3"}));
}

TEST(CPageFinderTest, SearchesThePageAndGoesOnFromTheLastHit)
{
    Page page = finddialogtest::SmallPage();
    CSearchJob job;
    // The four numbers are match case, whole word, expression and list, all off here, which is why
    // "cell" also hits "CELL".
    job.SetSearchParams("cell", "AllColumns", "", 0, 0, 0, 0);
    CPageFinder finder(job);

    // A new search starts after the selected row; the frame then selects each hit.
    page.selected = 0;
    std::vector<std::pair<int, int>> hits;
    bool restart = true;
    // The loop's step clears restart after the first hit, so later calls continue the search, and
    // a negative row ends it. Row 0 also contains "cell" but is the selected row, and the search
    // does not wrap round to it.
    for (int row; (row = finder.FindNext(page, restart, "AllColumns")) >= 0; restart = false) {
        hits.emplace_back(row, finder.HitColumn());
        page.selected = row;
    }
    // "CELL" in the last row's module column, then column 0 of the next rows.
    EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{2, 2}, {3, 1}, {5, 2}}));

    // Backward: columns right to left, rows upwards, from the row above the selection.
    page.selected = 5;
    hits.clear();
    restart = true;
    for (int row; (row = finder.FindPrev(page, restart, "AllColumns")) >= 0; restart = false) {
        hits.emplace_back(row, finder.HitColumn());
        page.selected = row;
    }
    // Row 5 is a hit too, but it is the selection and so left out; row 0 is now reached.
    EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{3, 1}, {2, 2}, {0, 2}}));
}

TEST(CPageFinderTest, ContinuationFollowsTheRulesOfItsColumnChoice)
{
    Page page = finddialogtest::SmallPage();
    CSearchJob job;
    CPageFinder finder(job);
    // The selector goes into the job and the choice into each find call. Selection 5 and selection
    // 1 differ: from the last row a forward search begins again at row 0, while from row 1 it runs
    // to the end without returning to the hit in row 0.
    const struct {
        const char* what;
        std::string keyword, selector, choice;
        int selected;
        bool backward;
        std::vector<int> rows; // hits of repeated searches, the first a new one
    } cases[] = {
        {"one column, its header in another case", "rrc", "modulename", "modulename", -1, false, {0, 2, 5}},
        {"one column skips empty cells", "", "Message", "Message", -1, false, {0, 1, 2, 3, 5}},
        {"no selection starts at the last row backward", "rrc", "ModuleName", "ModuleName", -1, true, {5, 2, 0}},
        {"a column the page has not", "rrc", "Sub", "Sub", -1, false, {}},
        {"the last row selected starts at the first", "paging", "AllColumns", "AllColumns", 5, false, {3}},
        {"a hit in a row after a selection moved by hand", "rrc", "AllColumns", "AllColumns", 1, false, {2, 5}},
    };
    for (const auto& c : cases) {
        job.SetSearchParams(c.keyword, c.selector, "", 0, 0, 0, 0);
        page.selected = c.selected;
        // One finder serves all cases, so the state of the case before must be dropped first.
        finder.Reset();
        std::vector<int> rows;
        bool restart = true;
        for (int row; (row = c.backward ? finder.FindPrev(page, restart, c.choice)
                                        : finder.FindNext(page, restart, c.choice)) >= 0;
             restart = false) {
            rows.push_back(row);
            page.selected = row;
            // The page has six rows, so more than ten hits mean a search that does not end; the
            // comparison below then fails instead of the test hanging.
            if (rows.size() > 10)
                break;
        }
        EXPECT_EQ(rows, c.rows) << c.what;
        // The search that found nothing more also cleared the last hit.
        EXPECT_EQ(finder.HitRow(), -1) << c.what;
    }

    // The dialog moves the last hit to the message it found in the log.
    job.SetSearchParams("rrc", "AllColumns", "", 0, 0, 0, 0);
    page.selected = -1;
    // Takes a log number, not a row index: 42 is the number of row 2.
    finder.SetPageFindRow(page, 42);
    EXPECT_EQ(finder.HitRow(), 2);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(CPageFinder::GetPageRange(page, first, last));
    EXPECT_EQ(first, 40u);
    EXPECT_EQ(last, 45u);
    // A page without rows has no range, which the return value reports.
    EXPECT_FALSE(CPageFinder::GetPageRange(Page(), first, last));
}

TEST(CFoundResultsTest, RowsKeepAscendingOrderAndOnlyTheListsColumns)
{
    CFoundResults results;
    results.SetColumns({"Index", "Message"});
    // "Color" and "Other" are not among the list's columns and must not become cells.
    const auto record = [](const std::string& index) {
        return FoundRecord{0, {{"Color", "255"}, {"Index", index}, {"Message", "m" + index}, {"Other", "x"}}};
    };
    // The second argument picks the end: 1 puts the row in front, 0 at the back, and the result is
    // its position. Adding 30, then 20, in front gives 20, 30, as a backward search delivers them.
    EXPECT_EQ(results.Add(record("30"), 1), 0u);
    EXPECT_EQ(results.Add(record("20"), 1), 0u);
    // A row's number comes from its "Index" text, not from the record's own number: without that
    // field it is 0, not 7.
    EXPECT_EQ(results.Add(FoundRecord{7, {{"Message", "no index"}}}, 1), 0u);
    ASSERT_EQ(results.Size(), 3u);
    EXPECT_EQ(results.At(0).Number(), 0u);
    EXPECT_EQ(results.At(1).Number(), 20u);
    ASSERT_EQ(results.At(2).CellCount(), 2u);
    EXPECT_EQ(results.At(2).Cell(0), "30");
    EXPECT_EQ(results.At(2).Cell(1), "m30");
    // A cell index past the last column gives an empty text.
    EXPECT_EQ(results.At(2).Cell(2), "");
    EXPECT_EQ(results.MessageText(1), "m20");
    EXPECT_EQ(results.Add(record("50"), 0), 3u);
}

// Rows are packed into shared chunks of about a megabyte: rows of every size across chunk
// boundaries keep their texts, and a snapshot handed to a saving thread keeps its rows while
// the list goes on adding at both ends and is emptied.
TEST(CFoundResultsTest, ASnapshotKeepsItsRowsWhileTheListGoesOn)
{
    CFoundResults results;
    results.SetColumns({"Index", "", "Message"});
    // Empty and one-byte texts, two that together nearly fill a chunk, and one of 3 MiB that is
    // larger than a chunk.
    const size_t sizes[] = {0, 1, 300000, 700000, 3 << 20, 5, 0};
    std::vector<std::string> messages;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // Each message repeats a letter of its own, so text taken from another row is noticed.
        messages.push_back(std::string(sizes[i], static_cast<char>('a' + i)));
        results.Add(FoundRecord{0, {{"Index", std::to_string(i)}, {"Message", messages.back()}}}, 0);
    }
    const auto check = [&](const CFoundRowStore& rows, size_t first) {
        for (size_t i = 0; i < messages.size(); ++i) {
            const CFoundRow& row = rows[first + i];
            EXPECT_EQ(row.Number(), i);
            EXPECT_EQ(row.Cell(0), std::to_string(i));
            EXPECT_EQ(row.Cell(1), "");
            // Compared inside EXPECT_TRUE so that a failure prints the row and its size, not
            // megabytes of text.
            EXPECT_TRUE(row.Cell(2) == messages[i]) << "row " << i << " of " << sizes[i] << " bytes";
        }
    };
    const std::shared_ptr<const CFoundRowStore> saved = results.Snapshot();
    for (int i = 0; i < 5000; ++i)
        results.Add(FoundRecord{0, {{"Index", "9"}, {"Message", std::string(400, 'z')}}}, i % 2);
    ASSERT_EQ(results.Size(), messages.size() + 5000);
    // Odd values of i added in front, so 2,500 of the 5,000 new rows now precede the original
    // ones.
    check(*results.Snapshot(), 2500);
    ASSERT_EQ(saved->Size(), messages.size());
    check(*saved, 0);
    results.Clear();
    EXPECT_EQ(results.Size(), 0u);
    // The snapshot shares ownership of its rows, so they must outlast the emptied list.
    check(*saved, 0);
}

TEST(CFoundResultsTest, TheCsvFileHasTheseBytesAndPythonReadsIt)
{
    zirktest::TempDir dir;
    CFoundResults results;
    results.SetColumns({"Index", "", "Message", "PC Time"});
    results.Add(FoundRecord{0, {{"Index", "7"}, {"Message", "a, b\r\nc"}, {"PC Time", "2024-05-01 00:00:00.001"}}}, 0);
    results.Add(FoundRecord{0, {{"Index", "8"}, {"Message", "信号"}}}, 0);
    const std::string path = dir / "found.csv";
    std::string error;
    ASSERT_TRUE(CFoundResults::SaveCsv(results.Columns(), *results.Snapshot(), path, error)) << error;
    // The unnamed column is left out, and every line ends with a comma. The line break inside the
    // message becomes one space, messages are quoted even without a comma, and the missing time
    // leaves an empty field.
    const std::string bytes = "Index,Message,PC Time,\r\n"
                              "7,\"a, b c\",2024-05-01 00:00:00.001,\r\n"
                              "8,\"信号\",,\r\n";
    EXPECT_EQ(zirktest::ReadFile(path), bytes);

    ProcessRequest python;
    // The closing comma reads as one more, empty cell, hence the test of r[-1]; the three rows are
    // the header and two records.
    python.argv = {"python3", "-c",
                   "import csv, sys\n"
                   "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                   "print(len(rows), all(r[-1] == '' for r in rows), rows[1][1], rows[2][2] == '')\n",
                   path};
    const ProcessResult r = CProcessRunner::Run(python);
    ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
    EXPECT_EQ(r.out, "3 True a, b c True\n");

    // No named column: nothing is written, and the old file stays.
    EXPECT_FALSE(CFoundResults::SaveCsv({"", ""}, *results.Snapshot(), path, error));
    EXPECT_EQ(error, "There is no column in listctrl!");
    EXPECT_EQ(zirktest::ReadFile(path), bytes);
    EXPECT_FALSE(CFoundResults::SaveCsv(results.Columns(), *results.Snapshot(), dir / "no/such/folder/x.csv", error));
    EXPECT_NE(error.find("no/such/folder/x.csv"), std::string::npos) << error;

    // Time 0 falls in 1969 or 1970 depending on the time zone, so only the length and the
    // "Found_19" both share are compared.
    EXPECT_EQ(CFoundResults::DefaultFileName(0).size(), std::string("Found_19700101_000000.csv").size());
    EXPECT_EQ(CFoundResults::DefaultFileName(0).rfind("Found_19", 0), 0u);
}
