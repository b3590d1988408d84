// The series CSV export against FIFOs the test fills: point files read back by python's csv
// module against a JSON dump of the FIFO, the value-list rows, the file names, a folder that
// cannot take a file, an existing file replaced only by a complete one, and an export while
// points keep coming.
#include "core/CSeriesCsvExporter.h"
#include "core/CUtil.h"
#include "core/GxCellMessage.h"

#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The serie becomes m_id, the key that an export entry selects by, and number becomes m_msgIndex,
// the first item of each row in the JSON dump below.
std::shared_ptr<GxPtMessage> Point(int serie, uint64_t number, double x, double y)
{
    auto point = std::make_shared<GxPtMessage>();
    point->m_id = serie;
    point->m_msgIndex = number;
    point->m_x = x;
    point->m_y = y;
    return point;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted before a
    // test compares them with a list.
    std::sort(names.begin(), names.end());
    return names;
}

class SeriesCsvExport : public ::testing::Test {
protected:
    // Runs one whole export and returns when its thread is joined. A failed ASSERT_TRUE in here
    // leaves only this helper, so after a timeout the test body still goes on.
    void Export(CSeriesCsvExporter::Source source, const std::vector<CSeriesCsvExporter::Entry>& entries,
                const std::string& folder, ListLayout layout = {})
    {
        m_exporter.Start(source, entries, folder, std::move(layout));
        ASSERT_TRUE(m_exporter.WaitDone(60s));
        // Joined: the thread's last log lines are written.
        m_exporter.Stop();
    }

    zirktest::TempDir m_dir;
    CGraphFIFO m_points;
    CCellFIFO m_cells;
    // Built from both FIFOs, so it stays declared after them: members are destroyed in reverse
    // order and the exporter goes first.
    CSeriesCsvExporter m_exporter{m_points, m_cells};
};

TEST_F(SeriesCsvExport, PointFilesHoldEveryPointOfTheChosenSeries)
{
    // Three series; two chosen, one of them named with a folder separator.
    std::string dump = "{\"files\": {\"RSRP.csv\": [";
    // One loop makes the items of both files, so the second file's list grows in its own string
    // and is joined to the first after the loop.
    std::string odd = "\"odd_name.csv\": [";
    const double start = 1704164645.006; // 2024-01-02 03:04:05.006 UTC
    for (int i = 0; i < 500; ++i) {
        const double x = start + i * 0.0375;
        m_points.AddTail(Point(1, 1000 + i, x, -90.5 + i * 0.001));
        m_points.AddTail(Point(2, 5000 + i, x, i));
        // Serie 3 is in no entry of the export. Its points must reach no file and give the
        // "Unknown sig 3" log line checked at the end.
        m_points.AddTail(Point(3, 9000 + i, x, 1));
        char item[96];
        // 17 significant digits bring a double back unchanged, so the checker can compare with the
        // very value put into the FIFO. The order is number, y, x: the first item starts "[1000,
        // -90.5, " and the later ones have a comma in front.
        std::snprintf(item, sizeof item, "%s[%d, %.17g, %.17g]", i ? ", " : "", 1000 + i, -90.5 + i * 0.001, x);
        dump += item;
        std::snprintf(item, sizeof item, "%s[%d, %d, %.17g]", i ? ", " : "", 5000 + i, i, x);
        odd += item;
    }
    dump += "], " + odd + "]}}";
    const std::string json = m_dir / "dump.json";
    std::ofstream(json) << dump;
    const std::string out = m_dir / "out";
    fs::create_directories(out);

    TraceLogCapture log;
    // Key 1 comes twice and its first name wins: RSRP.csv is written and no Again.csv. The
    // separator in "odd/name" must not lead into a subfolder, so it turns into an underscore.
    Export(CSeriesCsvExporter::Source::points, {{1, "RSRP"}, {2, "odd/name"}, {1, "Again"}}, out);
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"RSRP.csv", "odd_name.csv"}))
        << "one file per key, every file in the folder, no temporary file left";
    EXPECT_EQ(m_exporter.LastOutcome().files, 2u);
    // The quotes keep a path with spaces in one shell argument. The command's result is 0 only if
    // the checker itself ended with 0.
    const std::string command = std::string(ZIRK_PYTHON) + " " + PLOTDESK_CSV_CHECKER + " '" + out + "' '" + json + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(m_points.Size(), 1500u) << "the export only reads";
    const std::string text = log.Text();
    EXPECT_NE(text.find("Unknown sig 3 when writting csv file."), std::string::npos);
}

TEST_F(SeriesCsvExport, RowLinesOfTheValueList)
{
    // 2024-01-02 03:04:05.006 as the cell's PC time.
    SYSTEMTIME time{2024, 1, 0, 2, 3, 4, 5, 6};
    // Dividing by 1000.0 and not by 1000 keeps the 6 milliseconds as a fraction of a second; the
    // expected rows end in .006.
    const double pc = static_cast<double>(CUtil::SystemTimeToInt64(time)) / 1000.0;
    ListLayout layout;
    layout.rows = {{"Cat:1", 1}, {"Tx/Rx", 2}};
    // The pairs are {row, column}, one for each value of the message in order. For id 7 the first
    // two values go to row 1 and the third to row 2, so {0x10, 0x28, 0x30} gives the line
    // "10,28,..." in one file and "30,..." in the other.
    layout.cells[7] = {{1, 0}, {1, 1}, {2, 0}};
    layout.cells[8] = {{1, 0}};
    auto cell = [&](int id, std::vector<uint32_t> values) {
        auto message = std::make_shared<GxCellMessage>();
        message->m_id = id;
        message->m_time = pc;
        message->m_values = std::move(values);
        m_cells.Append(message);
    };
    cell(8, {0x1A});
    cell(7, {0x10, 0x28, 0x30});
    // Id 9 has no cells in the layout, so this message adds no line to either file.
    cell(9, {0x1});
    cell(7, {0x0, 0x5, 0xFF});
    Export(CSeriesCsvExporter::Source::rows, {{1, CSeriesCsvExporter::RowFileName("Cat:1")}, {2, "Tx/Rx"}},
           m_dir.Path(), layout);
    const std::string t = "2024-01-02 03:04:05.006";
    // Lines keep the order of the messages, with values in hexadecimal. A line with two values
    // gets their ratio, second over first: 0x28 / 0x10 is 40 / 16 = 2.50. A first value of 0 gives
    // 0.00, and the single 1A gets no ratio.
    EXPECT_EQ(zirktest::ReadFile(m_dir / "Cat1.csv"), "1A," + t + "\r\n10,28," + t + ",2.50\r\n0,5," + t + ",0.00\r\n");
    EXPECT_EQ(zirktest::ReadFile(m_dir / "Tx_Rx.csv"), "30," + t + "\r\nFF," + t + "\r\n");
}

TEST_F(SeriesCsvExport, TheRatioAndTheFileNames)
{
    // The ratio needs two hexadecimal fields before the time: 0xA / 0x4 is 10 / 4 = 2.50. A line
    // with one value, an unreadable second value or no text comes back unchanged.
    const struct {
        const char* line;
        const char* expected;
    } ratios[] = {
        {"1A,2024-01-02 03:04:05.006", "1A,2024-01-02 03:04:05.006"},
        {"4,A,t", "4,A,t,2.50"},
        {"0,A,t", "0,A,t,0.00"},
        {"4,zz,t", "4,zz,t"},
        {"", ""},
    };
    for (const auto& r : ratios)
        EXPECT_EQ(CSeriesCsvExporter::AddLtAvg2Line(r.line), r.expected) << r.line;
    // An empty name, "." and ".." cannot name a file of their own, so they become an underscore.
    // "..x" is an ordinary file name and stays.
    const struct {
        const char* name;
        const char* file;
    } names[] = {
        {"RSRP", "RSRP.csv"}, {"a/b\\c", "a_b_c.csv"}, {"", "_.csv"}, {".", "_.csv"}, {"..", "_.csv"}, {"..x", "..x.csv"},
    };
    for (const auto& n : names)
        EXPECT_EQ(CSeriesCsvExporter::FileName(n.name), n.file) << n.name;
    // The colon is dropped, not replaced, and no extension is added here; the export puts ".csv"
    // on later, which gives the Cat1.csv of the row test.
    EXPECT_EQ(CSeriesCsvExporter::RowFileName("Cat:1"), "Cat1");
}

TEST_F(SeriesCsvExport, AFileThatCannotBeMadeIsTriedAgainAtEveryLine)
{
    for (int i = 0; i < 3; ++i)
        m_points.AddTail(Point(1, i, 1.0, 2.0));
    // A folder that takes no new file, not even from root.
    const std::string folder = "/proc";
    TraceLogCapture log;
    Export(CSeriesCsvExporter::Source::points, {{1, "RSRP"}, {2, "SNR"}}, folder);
    // The trace log folds a repeated line into a count.
    const std::string text = log.Text();
    EXPECT_NE(text.find("Creating exported csv file failed:/proc/RSRP.csv"), std::string::npos) << text;
    // Three points of serie 1 mean three tries to make RSRP.csv: the first is logged in full and
    // the other two are folded into the count.
    EXPECT_NE(text.find("Previous line repeats 2 times."), std::string::npos) << "one try per line: " << text;
    EXPECT_EQ(m_exporter.LastOutcome().lines, 0u);
}

TEST_F(SeriesCsvExport, AMissingFolderIsMadeAndOneThatCannotBeIsTold)
{
    m_points.AddTail(Point(1, 1, 1.0, 2.0));
    const std::string nested = m_dir / "a/b/c";
    Export(CSeriesCsvExporter::Source::points, {{1, "RSRP"}}, nested);
    EXPECT_TRUE(fs::is_regular_file(nested + "/RSRP.csv"));
    EXPECT_FALSE(m_exporter.LastOutcome().noFolder);

    // A plain file as the parent makes creating the subfolder fail for any user, root included.
    // The temporary stream closes at the end of the statement, so the file exists before the
    // export starts.
    std::ofstream(m_dir / "plain") << "a file";
    TraceLogCapture log;
    Export(CSeriesCsvExporter::Source::points, {{1, "RSRP"}}, m_dir / "plain/sub");
    EXPECT_TRUE(m_exporter.LastOutcome().noFolder);
    // The / binds tighter than the +, so the path is joined first and the text is put around it.
    EXPECT_NE(log.Text().find("Create directory " + m_dir / "plain/sub" + " failed"), std::string::npos);
}

TEST_F(SeriesCsvExport, AnExistingFileIsOnlyReplacedByACompleteOne)
{
    const std::string old = "old content\r\n";
    std::ofstream(m_dir / "RSRP.csv", std::ios::binary) << old;
    for (int i = 0; i < 600000; ++i)
        m_points.AddTail(Point(1, i, 1.0 + i, 2.0));
    // Start is called directly because Export would wait for the end. With 600000 points the walk
    // should still be under way when Stop comes; the ASSERT below makes sure of it, as otherwise
    // the checks on the old file would prove nothing.
    m_exporter.Start(CSeriesCsvExporter::Source::points, {{1, "RSRP"}}, m_dir.Path());
    m_exporter.Stop();
    ASSERT_TRUE(m_exporter.LastOutcome().stopped) << "the walk of 600000 points ended before Stop";
    EXPECT_EQ(zirktest::ReadFile(m_dir / "RSRP.csv"), old);
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{"RSRP.csv"}) << "no temporary file left";

    // The same exporter starts again after a stopped run and walks the FIFO from its first point,
    // so all 600000 lines are counted.
    Export(CSeriesCsvExporter::Source::points, {{1, "RSRP"}}, m_dir.Path());
    EXPECT_EQ(m_exporter.LastOutcome().lines, 600000u);
    EXPECT_NE(zirktest::ReadFile(m_dir / "RSRP.csv"), old);
}

TEST_F(SeriesCsvExport, AnExportDuringALiveFeedEndsAtTheTail)
{
    for (int i = 0; i < 1000; ++i)
        m_points.AddTail(Point(1, i, 1.0, 2.0));
    std::atomic<bool> stop{false};
    // Starts at the number of points already added, so it serves both as the next message index
    // and as the count of points fed.
    std::atomic<uint64_t> appended{1000};
    std::thread feed([&] {
        while (!stop) {
            m_points.AddTail(Point(1, appended, 1.0, 2.0));
            ++appended;
            // A pause every few points keeps the feed slower than the export even on a
            // loaded 2-core machine under TSan, where the export must still reach the tail.
            if (appended % 32 == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    m_exporter.Start(CSeriesCsvExporter::Source::points, {{1, "RSRP"}}, m_dir.Path());
    const bool done = m_exporter.WaitDone(60s);
    const uint64_t atEnd = appended;
    // The feed is stopped and joined before the ASSERT: leaving the test with a joinable
    // std::thread would end the whole process.
    stop = true;
    feed.join();
    ASSERT_TRUE(done) << "the export caught up with the tail";
    const CSeriesCsvExporter::Outcome outcome = m_exporter.LastOutcome();
    EXPECT_GE(outcome.lines, 1000u);
    EXPECT_LE(outcome.lines, atEnd);
    const std::string text = zirktest::ReadFile(m_dir / "RSRP.csv");
    // One line feed for each counted line: the file has no heading and lacks none of the lines in
    // the outcome.
    EXPECT_EQ(static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')), outcome.lines);
}

} // namespace
