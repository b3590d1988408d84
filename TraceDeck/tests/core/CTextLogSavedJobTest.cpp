#include "FakeLogLoaderImc.h"
#include "FakeMainWindowImc.h"
#include "ImcTestSupport.h"
#include "ManualClock.h"
#include "TraceDeckTestSupport.h"
#include "TraceDeckViewDouble.h"
#include "core/CCachedCsvLog.h"
#include "core/CSaveColumnsRules.h"
#include "core/CTextLogSavedJob.h"
#include "core/CTraceDeckController.h"
#include "core/CXMLAdapter.h"
#include "core/GetLogRange.h"
#include "core/ILogParserObject.h"
#include "core/ImcMessages.h"
#include "platform/CReplacingFile.h"
#include "storage/CLogRecordReader.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace exporttest {

// The export's events as lines: "start 1..4", "progress 1000", "end 4 1".
class ExportEvents : public ILogParserObject {
public:
    std::vector<std::string> calls;
    int ends = 0;

    void OnParseProgress(uint64_t number) override { calls.push_back("progress " + std::to_string(number)); }
    void OnParseStart(uint64_t from, uint64_t to) override
    {
        calls.push_back("start " + std::to_string(from) + ".." + std::to_string(to));
    }
    void OnParseEnd(uint64_t last, int result) override
    {
        ++ends;
        calls.push_back("end " + std::to_string(last) + " " + std::to_string(result));
    }
};

// A clock on which every reading is eleven minutes after the one before.
class HurryingClock : public IClock {
public:
    uint64_t NowMs() override { return m_now += 11 * 60 * 1000; }
    bool Sleep(uint32_t, CEvent* stop) override { return stop && stop->IsSet(); }
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t) override
    {
        cond.wait_for(lock, std::chrono::milliseconds(1));
    }

private:
    std::atomic<uint64_t> m_now{0};
};

// Runs python3 on a script with the arguments; its standard output.
std::string Python(const std::string& script, std::vector<std::string> args)
{
    ProcessRequest python;
    python.argv = {"python3", "-c", script};
    python.argv.insert(python.argv.end(), args.begin(), args.end());
    const ProcessResult r = CProcessRunner::Run(python);
    EXPECT_TRUE(r.Succeeded()) << r.error << r.err;
    return r.out;
}

// The rows python's csv reader finds in a file, one line each with the fields joined by "|".
const char* kCsvRows = "import csv, sys\n"
                       "skip = int(sys.argv[2])\n"
                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                       "    rows = list(csv.reader(f, skipinitialspace=sys.argv[3] == '1'))\n"
                       "for row in rows[skip:]:\n"
                       "    print('|'.join(row))\n";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool NoTemporaryFilesIn(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (CReplacingFile::IsTempName(entry.path().filename().string()))
            return false;
    return true;
}

} // namespace exporttest


class CTextLogSavedJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdtest::LoadSampleDatabase();
        m_services.Get().clock = &m_clock;
    }
    void TearDown() override { CFilterMgr::Instance().DeleteOldFilter(0); }

    std::string Log(const std::string& name, CLogGenerator::Options options)
    {
        const std::string path = m_dir / name;
        genlog::WriteLog(path, options);
        return path;
    }
    std::unique_ptr<CTextLogSavedJob> Job()
    {
        auto job = std::make_unique<CTextLogSavedJob>(m_services.Get());
        job->AddListener(&m_events);
        return job;
    }
    // Exports and plays the user-interface thread until the end reached the listener.
    void Run(CTextLogSavedJob& job, int kind, const std::string& path)
    {
        const int ends = m_events.ends;
        ASSERT_TRUE(job.StartSavingLog(kind, path));
        ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return m_events.ends > ends && !job.IsBusy(); }));
    }
    std::string Export(const std::string& log, uint64_t from, uint64_t to, int kind,
                       std::vector<std::string> columns = {"Index", "PC Time", "Message"})
    {
        auto job = Job();
        uint64_t first = 0, last = 0;
        EXPECT_TRUE(GetLogRange(log, first, last));
        job->SetLog(log, first, last);
        job->SetSavingRange(from, to);
        job->SetColumns(std::move(columns));
        const std::string out = m_dir / (kind == CTextLogSavedJob::kCsv ? "out.csv" : "out.txt");
        Run(*job, kind, out);
        return zirktest::ReadFile(out);
    }

    zirktest::TempDir m_dir;
    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    tdtest::Services m_services;
    zirktest::ManualClock m_clock;
    exporttest::ExportEvents m_events;
};

TEST(CTextLogSavedJobFormatTest, LinesFollowTheLayoutOfEachKind)
{
    const std::vector<std::string> columns = {"Index", "PC Time", "Message"};
    EXPECT_EQ(CTextLogSavedJob::FormatHeader(CTextLogSavedJob::kText, columns), "Index\tPC Time\tMessage\t\r\n\r\n");
    EXPECT_EQ(CTextLogSavedJob::FormatHeader(CTextLogSavedJob::kCsv, columns), "Index,PC Time,Message,\r\n\r\n");

    const struct {
        int kind;
        Row row;
        std::string line;
    } cases[] = {
        {CTextLogSavedJob::kText, {{"Index", "7"}, {"PC Time", "1,5"}, {"Message", "a,b"}}, "7\t1,5\ta,b\t\r\n"},
        {CTextLogSavedJob::kCsv, {{"Index", "7"}, {"PC Time", "1,5"}, {"Message", "a,b"}}, "7,'1;5',a;b,\r\n"},
        // a missing text leaves its field empty, also the quoted one
        {CTextLogSavedJob::kCsv, {{"Index", "7"}, {"Message", "m"}}, "7,,m,\r\n"},
        {CTextLogSavedJob::kText, {{"Message", "m"}}, "\t\tm\t\r\n"},
        // double quotes are written as they are
        {CTextLogSavedJob::kCsv, {{"Message", "say \"hi\""}}, ",,say \"hi\",\r\n"},
        // each line break becomes one blank, in every field
        {CTextLogSavedJob::kCsv, {{"Index", "1\r\n"}, {"Message", "a\r\nb\nc\rd\n\re"}}, "1 ,,a b c d  e,\r\n"},
        {CTextLogSavedJob::kText, {{"Message", "a\r\nb\nc"}}, "\t\ta b c\t\r\n"},
        // text beyond Latin-1 is kept as UTF-8
        {CTextLogSavedJob::kCsv, {{"Message", "信号,測定 ✓"}}, ",,信号;測定 ✓,\r\n"},
        // names that are not columns, and a column name in another case, are not written
        {CTextLogSavedJob::kCsv, {{"Color", "255"}, {"pc time", "x"}, {"MessageId", "4"}}, ",,,\r\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        CTextLogSavedJob::AppendLine(c.kind, columns, c.row, out);
        EXPECT_EQ(out, c.line);
    }
}

TEST_F(CTextLogSavedJobTest, ARangeOfASmallLogExportsToTheseBytes)
{
    const std::string log = Log("small.otr", genlog::Count(6, 0));
    EXPECT_EQ(Export(log, 1, 4, CTextLogSavedJob::kText),
              "Index\tPC Time\tMessage\t\r\n"
              "\r\n"
              "1\t2024-05-01 00:00:00.001\tPLMN 6463-27761 selected (cell search 2)\t\r\n"
              "2\t2024-05-01 00:00:00.002\tAP [wakeup_uart] (cnt=0xab7479fc, time=0x65928d86) [wakeup_usb] "
              "(cnt=0xef7f7d19, time=0x89efe4b2)\t\r\n"
              "3\t2024-05-01 00:00:00.003\tserving cell (connected) earfcn 21929 pci 47966 RSRP 7 RSRQ -83 SNR -16\t\r\n"
              "4\t2024-05-01 00:00:00.004\tPLMN 1917-37409 selected (MV-SIM 5)\t\r\n");
    EXPECT_EQ(m_events.calls, (std::vector<std::string>{"start 1..4", "end 4 1"}));
    EXPECT_EQ(Export(log, 1, 4, CTextLogSavedJob::kCsv),
              "Index,PC Time,Message,\r\n"
              "\r\n"
              "1,'2024-05-01 00:00:00.001',PLMN 6463-27761 selected (cell search 2),\r\n"
              "2,'2024-05-01 00:00:00.002',AP [wakeup_uart] (cnt=0xab7479fc; time=0x65928d86) [wakeup_usb] "
              "(cnt=0xef7f7d19; time=0x89efe4b2),\r\n"
              "3,'2024-05-01 00:00:00.003',serving cell (connected) earfcn 21929 pci 47966 RSRP 7 RSRQ -83 SNR -16,\r\n"
              "4,'2024-05-01 00:00:00.004',PLMN 1917-37409 selected (MV-SIM 5),\r\n");
    EXPECT_TRUE(exporttest::NoTemporaryFilesIn(m_dir.Path()));
}

TEST_F(CTextLogSavedJobTest, PythonReadsTheCsvExportAsTheToolListsTheLog)
{
    CLogGenerator::Options options = tdtest::MixedLog(300, 40);
    options.devices = {0};
    const std::string log = Log("mixed.otr", options);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    Export(log, first, last, CTextLogSavedJob::kCsv);

    std::vector<std::string> expected;
    for (const auto& row : tdtest::Listing(log)) {
        std::string message = row.at("Message");
        std::replace(message.begin(), message.end(), ',', ';');
        expected.push_back(row.at("Index") + "|'" + row.at("PC Time") + "'|" + message + "|");
    }
    ASSERT_EQ(expected.size(), 300u);
    const std::vector<std::string> rows = exporttest::Lines(exporttest::Python(exporttest::kCsvRows, {m_dir / "out.csv", "2", "0"}));
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(m_events.calls.front(), "start " + std::to_string(first) + ".." + std::to_string(last));
    EXPECT_EQ(m_events.calls.back(), "end " + std::to_string(last) + " 1");
}

TEST_F(CTextLogSavedJobTest, AMessageTheFiltersRejectGivesNoLine)
{
    const std::string log = Log("filtered.otr", genlog::Count(40, 0));
    CLogRecordReader reader("test");
    ASSERT_TRUE(reader.OpenIndex(log) && reader.OpenLog(log));
    std::shared_ptr<CZIRKMessage> message;
    ASSERT_EQ(reader.Read(3, message), CLogRecordReader::Result::ok);
    const uint32_t rejected = message->GetMsgId();
    std::vector<std::string> kept;
    for (uint64_t n = 0; n < 40; ++n) {
        ASSERT_EQ(reader.Read(n, message), CLogRecordReader::Result::ok);
        if (message->GetMsgId() != rejected)
            kept.push_back(std::to_string(n));
    }
    ASSERT_LT(kept.size(), 40u);

    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().OpenEntireFilter();
    CFilterMgr::Instance().SetFilterPass(0, 0, rejected, 0);
    const std::vector<std::string> lines = exporttest::Lines(Export(log, 0, 39, CTextLogSavedJob::kText, {"Index"}));
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::string> indexes;
    for (size_t i = 2; i < lines.size(); ++i)
        indexes.push_back(lines[i].substr(0, lines[i].find('\t')));
    EXPECT_EQ(indexes, kept);
}

TEST_F(CTextLogSavedJobTest, PreparingFindsTheLoadedLogOrGivesUpAfterItsRetries)
{
    const std::string log = Log("loaded.otr", genlog::Count(50, 10));
    m_loader.AnnounceLog(log, {0}, {1}, true);
    auto job = Job();
    std::vector<bool> outcomes;
    ASSERT_TRUE(job->PrepareSavingLog(false, [&](bool found) { outcomes.push_back(found); }));
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    uint64_t first = 0, last = 0;
    job->GetLogRange(first, last);
    EXPECT_EQ(job->GetLogPath(), log);
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(last, 59u);
    EXPECT_EQ(m_clock.Sleeps(), 0u);

    // A log whose index never appears: tried 6,000 times, 5 ms apart.
    std::filesystem::remove(std::filesystem::path(log).replace_extension("lif"));
    m_loader.AnnounceLog(log, {0}, {1}, true);
    ASSERT_TRUE(job->PrepareSavingLog(false, [&](bool found) { outcomes.push_back(found); }));
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return outcomes.size() == 2; }));
    EXPECT_FALSE(outcomes[1]);
    EXPECT_EQ(m_clock.Sleeps(), 6000u);
    EXPECT_EQ(m_clock.Slept(), 6000u * 5);
}

TEST_F(CTextLogSavedJobTest, AFailedExportLeavesTheOldFileAndSaysWhy)
{
    const std::string log = Log("log.otr", genlog::Count(20, 0));
    const std::string out = m_dir / "out.txt";
    zirktest::WriteFile(out, "old");
    const std::string blocker = m_dir / "file";
    zirktest::WriteFile(blocker, "x");
    const struct {
        const char* name;
        uint64_t from;
        std::string path;
        std::vector<std::string> events;
        std::vector<std::string> boxes;
    } cases[] = {
        {"the range starts past the log", 500, out, {"end 500 0"}, {}},
        {"the folder is a file", 0, blocker + "/out.txt", {"end 0 -1"},
         {"Open file " + blocker + "/out.txt error, errCode:20, please retry!"}},
        {"no path", 0, "", {"end 0 -1"}, {"Open file  error, errCode:2, please retry!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = Job();
        job->SetLog(log, 0, 19);
        job->SetSavingRange(c.from, 19);
        job->SetColumns({"Index"});
        m_events.calls.clear();
        tdtest::RecordingNotifier* notifier = &m_services.Notifier();
        const size_t boxes = notifier->Shown().size();
        Run(*job, CTextLogSavedJob::kText, c.path);
        EXPECT_EQ(m_events.calls, c.events);
        const auto shown = notifier->Shown();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(boxes), shown.end()), c.boxes);
        EXPECT_EQ(zirktest::ReadFile(out), "old");
        EXPECT_TRUE(exporttest::NoTemporaryFilesIn(m_dir.Path()));
    }
}

TEST_F(CTextLogSavedJobTest, ALogOfOneMessageIsExported)
{
    const std::string log = Log("one.otr", genlog::Count(1, 7));
    const std::vector<std::string> lines = exporttest::Lines(Export(log, 7, 7, CTextLogSavedJob::kText, {"Index"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Index\t\r", "\r", "7\t\r"}));
}

// ---- the remote CSV request and the cached CSV log, through log viewer windows

class TraceDeckExportWindowTest : public CTextLogSavedJobTest {
protected:
    // The main window has its database unless a test says otherwise.
    TraceDeckExportWindowTest() { m_mainWindow.SetDatabaseVersion(0, 1); }

    std::unique_ptr<CTraceDeckController> Window(bool online, tdtest::ViewDouble& view)
    {
        m_config.SetBool("Common\\IsOnline", online);
        auto window = std::make_unique<CTraceDeckController>(m_services.Get(), m_config, view);
        window->Start();
        return window;
    }
    // The remote service's side: 6060 through the loader from another thread, then the one
    // answer it gets.
    std::vector<std::pair<std::string, std::string>> Request(const std::string& log, const std::string& csv,
                                                             const std::function<void()>& meanwhile = {})
    {
        zirktest::ImcProbe answers({IMC_IPC_ACTION_DONE});
        std::thread remote([&] { m_loader.OpenLogAndSaveCsv(log, csv); });
        remote.join();
        if (meanwhile)
            meanwhile();
        // The loader answers before it returns when no window took the request; a window
        // answers once its run is over.
        EXPECT_TRUE(answers.WaitFor(1));
        std::vector<std::pair<std::string, std::string>> seen;
        for (const auto& one : answers.All())
            if (auto* done = dynamic_cast<CMsgIpcActionDone*>(one.message))
                seen.emplace_back(done->m_result, done->m_action);
        return seen;
    }

    CXMLAdapter m_config{m_dir / "zirk.xml"};
    zirktest::FakeMainWindowImc m_mainWindow;
};

TEST_F(TraceDeckExportWindowTest, WithTwoWindowsOneRequestGivesOneFileAndOneAnswer)
{
    const std::string log = Log("saved.otr", genlog::Count(2500, 0));
    const std::string csv = m_dir / "missing/folder/remote.csv";
    tdtest::ViewDouble first, second;
    auto one = Window(false, first);
    auto two = Window(false, second);
    const auto answers = Request(log, csv);
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, std::string>>{{"", "OpenLogAndSaveCSVFile"}}));
    m_services.Sinks().DrainAll();
    EXPECT_EQ(first.progressShown, std::vector<std::string>{csv});
    EXPECT_TRUE(second.progressShown.empty());
    const std::vector<std::string> lines = exporttest::Lines(zirktest::ReadFile(csv));
    ASSERT_EQ(lines.size(), 2502u);
    EXPECT_EQ(lines[0], "Index,ModuleName,SubName,Message,UE Time,PC Time,Hex,\r");
    EXPECT_EQ(lines[2].substr(0, 2), "0,");
    EXPECT_EQ(lines.back().substr(0, 5), "2499,");

    // Again to the same file: replaced by the whole new content.
    zirktest::WriteFile(csv, "old");
    EXPECT_EQ(Request(log, csv), (std::vector<std::pair<std::string, std::string>>{{"", "OpenLogAndSaveCSVFile"}}));
    EXPECT_EQ(exporttest::Lines(zirktest::ReadFile(csv)).size(), 2502u);
    EXPECT_TRUE(exporttest::NoTemporaryFilesIn(m_dir / "missing/folder"));
}

TEST_F(TraceDeckExportWindowTest, RequestsThatCannotBeDoneAreAnsweredWithTheReason)
{
    const std::string log = Log("saved.otr", genlog::Count(30, 0));
    zirktest::WriteFile(m_dir / "file", "x");
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    using Answers = std::vector<std::pair<std::string, std::string>>;

    // The loader could not open the log: its error text is the answer.
    EXPECT_EQ(Request(m_dir / "absent.otr", m_dir / "a.csv"),
              (Answers{{"cannot open " + m_dir / "absent.otr", "OpenLogAndSaveCSVFile"}}));
    // A folder that cannot be made.
    EXPECT_EQ(Request(log, m_dir / "file/a.csv"),
              (Answers{{"Open file " + m_dir / "file/a.csv" + " error, errCode:20, please retry!",
                        "OpenLogAndSaveCSVFile"}}));
    // No path.
    EXPECT_EQ(Request(log, ""), (Answers{{" set savedmode failed or csv file is null", "OpenLogAndSaveCSVFile"}}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "a.csv"));
    // The remote requests raise no box on the user's screen but the progress window's.
    m_services.Sinks().DrainAll();
    EXPECT_TRUE(m_services.Notifier().Shown().empty());
}

TEST_F(TraceDeckExportWindowTest, ARequestDuringTheUsersExportIsRefusedAndTheExportGoesOn)
{
    const std::string log = Log("saved.otr", genlog::Count(30, 0));
    const std::string lif = std::filesystem::path(log).replace_extension("lif").string();
    tdtest::ViewDouble view;
    view.exportPath = m_dir / "user.txt";
    view.exportFrom = 0;
    view.exportTo = 29;
    view.exportColumns = {"Index"};
    m_loader.AnnounceLog(log, {0}, {1}, true);
    auto window = Window(false, view);
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return view.rows.size() == 30 && !window->IsBusy(); }));
    m_services.Sinks().DrainAll();
    // The user's export waits for the log's index.
    std::filesystem::rename(lif, lif + ".away");
    m_clock.HoldSleeps(true);
    window->SaveAll(CTextLogSavedJob::kText);
    ASSERT_TRUE(zirktest::Eventually([&] { return m_clock.Sleeping() == 1; }));

    zirktest::ImcProbe answers({IMC_IPC_ACTION_DONE});
    auto* request = new CMsgSaveCSVOnly;
    request->m_csvFile = m_dir / "remote.csv";
    request->Send();
    EXPECT_TRUE(request->m_accepted);
    request->DecRef();
    ASSERT_TRUE(answers.WaitFor(1));
    auto* done = dynamic_cast<CMsgIpcActionDone*>(answers.All().front().message);
    EXPECT_EQ(done->m_result, CTextLogSavedJob::kBusyText);
    EXPECT_EQ(done->m_action, "OpenLogAndSaveCSVFile");

    std::filesystem::rename(lif + ".away", lif);
    m_clock.HoldSleeps(false);
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return std::filesystem::exists(m_dir / "user.txt"); }));
    ASSERT_TRUE(m_services.Sinks().DrainUntil([&] { return !window->SaveJob()->IsBusy(); }));
    EXPECT_EQ(exporttest::Lines(zirktest::ReadFile(m_dir / "user.txt")).size(), 32u);
    EXPECT_EQ(view.exportAsked, std::vector<int>{CTextLogSavedJob::kText});
    EXPECT_EQ(view.progressShown, std::vector<std::string>{m_dir / "user.txt"});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "remote.csv"));
    EXPECT_EQ(answers.Count(), 1u);
}

TEST_F(TraceDeckExportWindowTest, ARequestThatPassesTwentyMinutesIsAnsweredWithAnError)
{
    exporttest::HurryingClock clock;
    m_services.Get().clock = &clock;
    const std::string log = Log("saved.otr", genlog::Count(2500, 0));
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    const auto answers = Request(log, m_dir / "slow.csv");
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, std::string>>{
                           {"Save csv file did not finish within 20 minutes", "OpenLogAndSaveCSVFile"}}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "slow.csv"));
    window->Close();
}

TEST_F(TraceDeckExportWindowTest, ARequestWaitsUntilTheMainWindowHasTheDatabase)
{
    const std::string log = Log("saved.otr", genlog::Count(30, 0));
    tdtest::ViewDouble view;
    auto window = Window(false, view);
    auto request = [&](const std::string& csv) {
        std::thread remote([&] { m_loader.OpenLogAndSaveCsv(log, csv); });
        remote.join();
    };
    // The start-up load still runs: nothing is written until it is in.
    m_mainWindow.SetDatabaseVersion(0, 0);
    m_clock.HoldSleeps(true);
    zirktest::ImcProbe answers({IMC_IPC_ACTION_DONE});
    request(m_dir / "early.csv");
    ASSERT_TRUE(zirktest::Eventually([&] { return m_clock.Sleeping() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "early.csv"));
    EXPECT_EQ(answers.Count(), 0u);
    m_mainWindow.SetDatabaseVersion(0, 1);
    m_clock.HoldSleeps(false);
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(dynamic_cast<CMsgIpcActionDone*>(answers.All().front().message)->m_result, "");
    const std::vector<std::string> lines = exporttest::Lines(zirktest::ReadFile(m_dir / "early.csv"));
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[2].rfind("0,NVM_DUMP,PHY_CFG_DUMP,", 0), 0u) << lines[2];

    // A database that never comes holds the request a minute, then the rows are written as they are.
    m_mainWindow.SetDatabaseVersion(0, 0);
    const uint64_t slept = m_clock.Slept();
    zirktest::ImcProbe late({IMC_IPC_ACTION_DONE});
    request(m_dir / "late.csv");
    ASSERT_TRUE(late.WaitFor(1));
    EXPECT_EQ(dynamic_cast<CMsgIpcActionDone*>(late.All().front().message)->m_result, "");
    EXPECT_EQ(m_clock.Slept() - slept, 60000u);
    EXPECT_EQ(exporttest::Lines(zirktest::ReadFile(m_dir / "late.csv")).size(), 32u);
    window->Close();
}

TEST_F(TraceDeckExportWindowTest, TheCachedCsvLogGoesBesideEachSavedLogButNeverOverABookmarkFile)
{
    m_config.SetBool("TraceDeck\\cachecsvlog", true);
    tdtest::ViewDouble view;
    auto window = Window(true, view);
    ASSERT_NE(window->CachedCsvLog(), nullptr);
    window->OnStop(); // the rows come from the test
    m_services.Sinks().DrainAll();
    auto append = [&](uint64_t number, const std::string& message) {
        LiveRows rows;
        rows.emplace(number, CLiveRow::Prepare(number,
                                               RowFields{{"Index", std::to_string(number)},
                                                         {"Length", "12"},
                                                         {"Message", message},
                                                         {"ModuleName", "RRC"},
                                                         {"PC Time", "10:00:01.250"},
                                                         {"SubName", "Meas"},
                                                         {"UE Time", "0.125"}},
                                               m_services.Columns().CurrentLayout()));
        window->OnRowsAppended(rows);
    };
    auto saved = [&](const std::string& log) {
        auto* message = new CMsgSyncSaveInfo(log);
        window->OnSyncSaveInfo(*message);
        message->DecRef();
        m_services.Sinks().DrainAll();
    };
    append(12, "rsrp, -90\r\ndone");
    append(11, "信号");
    saved(m_dir / "logs/first.otr");
    window->CachedCsvLog()->Flush();
    EXPECT_EQ(zirktest::ReadFile(m_dir / "logs/first.csv"),
              "Index, PC Time, UE Time, ModuleName, SubName, Message, Length\r\n"
              "11, 10:00:01.250, 0.125, RRC, Meas, 信号, 12\r\n"
              "12, 10:00:01.250, 0.125, RRC, Meas, rsrp; -90done, 12\r\n");
    EXPECT_EQ(window->CachedCsvRows(), 0u);

    // A bookmark file has the next log's CSV name: it stays, the rows wait.
    const std::string bookmarks = "#Bookmark#\r\nLogStart=1\r\nLogEnd=9\r\nDescription,Index,PC Time Stamp,UE Time,Data\r\n";
    zirktest::WriteFile(m_dir / "logs/second.csv", bookmarks);
    append(13, "thirteen");
    saved(m_dir / "logs/second.otr");
    window->CachedCsvLog()->Flush();
    EXPECT_EQ(zirktest::ReadFile(m_dir / "logs/second.csv"), bookmarks);
    EXPECT_EQ(window->CachedCsvLog()->KeptRows(), 1u);

    append(14, "fourteen");
    saved(m_dir / "logs/third.otr");
    window->CachedCsvLog()->Flush();
    EXPECT_EQ(window->CachedCsvLog()->KeptRows(), 0u);
    EXPECT_EQ(exporttest::Lines(exporttest::Python(exporttest::kCsvRows, {m_dir / "logs/third.csv", "1", "1"})),
              (std::vector<std::string>{"13|10:00:01.250|0.125|RRC|Meas|thirteen|12",
                                        "14|10:00:01.250|0.125|RRC|Meas|fourteen|12"}));
}

TEST(CSaveColumnsRulesTest, TheRangeMustLieInTheLogAndSpanMoreThanOneMessage)
{
    const uint64_t first = 4294967290;
    const uint64_t last = 4294967400;
    const struct {
        const char* from;
        const char* to;
        bool ok;
    } cases[] = {
        {"4294967290", "4294967400", true}, // the whole log, past 32 bits
        {"4294967295", "4294967296", true},
        {"4294967300", "0", false},          // to 0
        {"4294967300", "4294967300", false}, // from equal to to
        {"4294967289", "4294967300", false}, // from below the first
        {"4294967300", "4294967401", false}, // to above the last
        {"abc", "4294967300", false},        // no digits: 0
        {"4294967291x", " 4294967299", true},
        {"4294967291", "99999999999999999999999", false},
    };
    for (const auto& c : cases) {
        uint64_t from = 0, to = 0;
        std::string logText;
        EXPECT_EQ(CSaveColumnsRules::CheckRange(c.from, c.to, first, last, from, to, logText), c.ok)
            << c.from << " " << c.to;
        if (!c.ok) {
            EXPECT_EQ(logText, std::string("saving log index [from:") + c.from + "--to:" + c.to +
                                   "] are out of range.(Current log range is [4294967290, 4294967400])");
        }
    }
}

TEST(CSaveColumnsRulesTest, IndexComesFirstThenTheOtherColumnsInByteOrderTickedWhenShown)
{
    tdtest::Services services;
    const auto items = CSaveColumnsRules::Items(services.Columns());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().first, "Index");
    std::vector<std::string> names;
    for (size_t i = 1; i < items.size(); ++i)
        names.push_back(items[i].first);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(items.size(), services.Columns().Catalogue().size());
    for (const auto& [name, ticked] : items)
        EXPECT_EQ(ticked, services.Columns().ColumnOf(name) >= 0) << name;
}
