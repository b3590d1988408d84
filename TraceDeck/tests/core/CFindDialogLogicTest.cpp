/*
 * Drives the find dialog's logic against a real search workflow over a generated log, with doubles
 * for the page, the dialog's view and the message boxes. A search goes through the page first;
 * when that has no hit, the worker may scan the log, and the dialog is locked until the scan's
 * result has been handled. Page finder, workflow and logic share one search job, which carries the
 * search from the dialog to whichever of them runs it. The worker reports through sinks the test
 * drains, so state checked before Settle is that of a search under way.
 */
#include "FakeLogLoaderImc.h"
#include "FindDialogViewDouble.h"
#include "TraceDeckTestSupport.h"
#include "core/CFindDialogLogic.h"
#include "core/CFindWorkflow.h"
#include "core/CPageFinder.h"
#include "core/CSearchJob.h"
#include "core/GetLogRange.h"
#include "core/IFindFrame.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace finddialoglogictest {

// The window's page as the frame holds it: rows "Index", "Message", searched by the frame's
// in-page search; a hit selects its row.
class Frame : public IFindFrame, public IPageCells {
public:
    explicit Frame(const CSearchJob& job) : finder(job) {}

    CPageFinder finder;
    std::vector<uint64_t> numbers;
    std::vector<std::string> texts;
    // A row index on the page, or -1 when no message is selected.
    int selected = -1;
    bool online = false;
    bool halted = true;
    std::vector<std::string> calls;

    // Numbers the rows consecutively from first and keeps both lists the same length, which
    // CellText relies on. The selected row is left as it is, so a test sets it after filling.
    void Fill(uint64_t first, std::vector<std::string> messages)
    {
        texts = std::move(messages);
        numbers.clear();
        for (size_t i = 0; i < texts.size(); ++i)
            numbers.push_back(first + i);
    }

    int RowCount() const override { return static_cast<int>(numbers.size()); }
    int ColumnCount() const override { return 2; }
    std::string HeaderText(int column) const override { return column == 0 ? "Index" : "Message"; }
    std::string CellText(int row, int column) const override
    {
        return column == 0 ? std::to_string(numbers[row]) : texts[row];
    }
    uint64_t RowNumber(int row) const override { return numbers[row]; }
    int SelectedRow() const override { return selected; }

    // A miss returns a negative row and leaves the selection where it was, so the next search
    // still starts from the same place.
    int FindNextInPage(bool restart, const std::string& column) override
    {
        const int row = finder.FindNext(*this, restart, column);
        if (row >= 0)
            selected = row;
        return row;
    }
    int FindPrevInPage(bool restart, const std::string& column) override
    {
        const int row = finder.FindPrev(*this, restart, column);
        if (row >= 0)
            selected = row;
        return row;
    }
    bool GetPageRange(uint64_t& first, uint64_t& last) override { return CPageFinder::GetPageRange(*this, first, last); }
    void SetPageFindRow(uint64_t number) override { finder.SetPageFindRow(*this, number); }
    bool GetSelectedNumber(uint64_t& number) override
    {
        if (selected < 0)
            return false;
        number = numbers[selected];
        return true;
    }
    bool IsOnline() const override { return online; }
    bool IsLiveHalted() const override { return halted; }
    void ShowMessage(uint64_t number) override { calls.push_back("show " + std::to_string(number)); }
    void FileStart() override { calls.push_back("file start"); }
    void FileEnd() override { calls.push_back("file end"); }
};

} // namespace finddialoglogictest

class CFindDialogLogicTest : public ::testing::Test {
protected:
    // The configuration path needs m_services and the frame needs m_job, so both have to be
    // declared before the members built from them.
    CFindDialogLogicTest() : m_config(m_services.Dir() / "zirk.xml"), m_frame(m_job) {}

    void SetUp() override
    {
        tdtest::LoadSampleDatabase();
        m_log = m_services.Dir() / "log.otr";
        genlog::WriteLog(m_log, genlog::Count(3000, 0));
        m_worker = std::make_unique<CFindWorkflow>(m_services.Get(), m_job);
        m_worker->SetLogPath(m_log);
        m_logic = std::make_unique<CFindDialogLogic>(m_services.Get(), m_config, m_job, *m_worker, m_frame, m_view);
        m_worker->AddListener(m_logic.get());
        m_logic->Init();
        // The log holds messages 0 to 2999. The range is posted and not set directly, so the drain
        // after it has to run before a test searches.
        m_logic->PostLogRange(0, 2999);
        m_services.Sinks().DrainAll();
    }
    void TearDown() override
    {
        // The worker holds a plain pointer to the logic as its listener. Left to the members' own
        // order, the logic would be destroyed first, so the worker is ended here while its
        // listener still exists.
        m_worker.reset();
        CFilterMgr::Instance().DeleteOldFilter(0);
    }

    FindControls Controls(const std::string& keyword, const std::string& column = "AllColumns", bool listAll = false)
    {
        FindControls c;
        c.keyword = keyword;
        c.column = column;
        c.listAll = listAll;
        return c;
    }
    // Plays the user-interface thread until the worker ended and the dialog is unlocked.
    void Settle()
    {
        // Both conditions are needed: the worker can have ended while its last event, which
        // unlocks the dialog, is still waiting to be drained.
        EXPECT_TRUE(m_services.Sinks().DrainUntil([&] { return !m_worker->IsRunning() && !m_logic->IsLocked(); }));
        m_services.Sinks().DrainAll();
    }
    std::vector<std::string> Boxes() { return m_services.Notifier().Shown(); }

    zirktest::FakeLogLoaderImc m_loader; // before the viewer's endpoint
    tdtest::Services m_services;
    CXMLAdapter m_config;
    CSearchJob m_job;
    finddialoglogictest::Frame m_frame;
    tdtest::FindDialogView m_view;
    std::string m_log;
    std::unique_ptr<CFindWorkflow> m_worker;
    std::unique_ptr<CFindDialogLogic> m_logic;
};

TEST_F(CFindDialogLogicTest, UserErrorsEndInTheirMessageBoxes)
{
    // No row is selected, which is what makes the searches that list all hits fail for want of a
    // starting message.
    m_frame.Fill(100, {"a", "b"});
    const struct {
        FindControls controls;
        int direction;
        bool quick;
        std::string box;
    } cases[] = {
        {Controls("", "AllColumns"), CFindWorkflow::kForward, false, "Please enter string or select column!"},
        {Controls("x", ""), CFindWorkflow::kForward, false, "Please enter string or select column!"},
        {Controls("   \t"), CFindWorkflow::kForward, false, "Please input the search string."},
        {Controls("x", "AllColumns", true), CFindWorkflow::kForward, false,
         "Please select message as the search starting."},
        {Controls("x", "AllColumns", true), CFindWorkflow::kForward, true,
         "Please select message as the search starting."},
        {Controls("x", "AllColumns", true), CFindWorkflow::kBackward, true,
         "Please select message as the search starting."},
    };
    for (const auto& c : cases) {
        m_logic->SetControls(c.controls);
        if (c.quick)
            m_logic->QuickFind(c.direction);
        else
            m_logic->FindButton(c.direction, {"Index", "Message"});
        ASSERT_FALSE(Boxes().empty());
        // The boxes pile up over the cases, so only the newest one belongs to the current case.
        EXPECT_EQ(Boxes().back(), c.box);
        EXPECT_FALSE(m_logic->IsLocked());
    }
    // The group is never closed, so the expression does not compile.
    FindControls regex = Controls("(ab");
    regex.useRegex = true;
    m_logic->SetControls(regex);
    m_logic->FindButton(CFindWorkflow::kForward, {"Index"});
    EXPECT_EQ(Boxes().back(), "Please enter valid regular expression!");
    // None of the refused searches was entered in the view's list of keywords.
    EXPECT_TRUE(m_view.keywords.empty());
}

TEST_F(CFindDialogLogicTest, APageHitKeepsTheWorkerIdleAndEnterFindsTheNextOne)
{
    m_frame.Fill(500, {"cell one", "other", "cell two", "cell three"});
    // The selected row matches "cell" itself, yet the search starts after it: row 2 is the first
    // hit and row 3 the next.
    m_frame.selected = 0;
    m_logic->SetControls(Controls("cell", "Message"));
    m_logic->FindButton(CFindWorkflow::kForward, {"Index", "Message"});
    EXPECT_EQ(m_frame.selected, 2);
    EXPECT_FALSE(m_worker->IsRunning());
    m_logic->FindButton(CFindWorkflow::kForward, {"Index", "Message"});
    EXPECT_EQ(m_frame.selected, 3);
    // Two searches with the same keyword leave a single entry.
    EXPECT_EQ(m_view.keywords, std::vector<std::string>{"cell"});
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CFindDialogLogicTest, FindPreviousOnThePageAtTheStartReachesTheBeginning)
{
    // The page begins with message 0, so nothing lies before it to scan, and the box comes at once
    // without the worker.
    m_frame.Fill(0, {"a", "b", "c"});
    m_logic->SetControls(Controls("zzz"));
    m_logic->FindButton(CFindWorkflow::kBackward, {"Index"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Reach log file begin!"});
    EXPECT_FALSE(m_logic->IsLocked());
}

TEST_F(CFindDialogLogicTest, ALogHitIsBroughtOnScreenAlsoMessageZero)
{
    m_frame.Fill(10, {"a", "b"});
    FindControls c = Controls("0", "Index");
    // Without whole words, "0" would match the index 10 on the page and the log would never be
    // scanned.
    c.wholeWord = true;
    m_logic->SetControls(c);
    m_logic->FindButton(CFindWorkflow::kBackward, {"Index"});
    // Checked before any drain: the lock is set by the call that starts the scan, not by a later
    // event.
    EXPECT_TRUE(m_logic->IsLocked());
    EXPECT_TRUE(m_view.shown); // a search beyond the page shows the dialog
    Settle();
    // Message 0 is a real hit here, so the number 0 must not be taken to mean that nothing was
    // found.
    EXPECT_EQ(m_frame.calls, std::vector<std::string>{"show 0"});
    EXPECT_FALSE(m_view.shown);
    EXPECT_TRUE(m_view.enabled);
}

TEST_F(CFindDialogLogicTest, ABackwardCollectingSearchListsItsHitsInAscendingOrder)
{
    m_frame.Fill(2990, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    // Listing all hits needs a selected message; starting backward from the last one covers the
    // whole log.
    m_frame.selected = 9; // 2999
    FindControls c = Controls("^\\d*77$", "Index", true);
    c.useRegex = true;
    m_logic->SetControls(c);
    m_logic->FindButton(CFindWorkflow::kBackward, {"Index", "Message"});
    Settle();
    std::vector<uint64_t> numbers;
    for (size_t i = 0; i < m_logic->Results().Size(); ++i)
        numbers.push_back(m_logic->Results().At(i).Number());
    std::vector<uint64_t> expected;
    // The expression matches numbers that end in 77, so the hits are 77, 177 and so on up to 2977,
    // 30 in all. The scan meets them from the highest down, and the results still have to come out
    // ascending.
    for (uint64_t n = 77; n < 3000; n += 100)
        expected.push_back(n);
    EXPECT_EQ(numbers, expected);
    EXPECT_TRUE(m_view.resultsShown);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Search Stop"});
}

TEST_F(CFindDialogLogicTest, OnlineWhileLiveRowsArriveOnlyThePageIsSearched)
{
    m_frame.Fill(100, {"a", "b"});
    m_frame.online = true;
    // Both flags matter: online with live rows still arriving is the state in which a miss on the
    // page must not go on to the log.
    m_frame.halted = false;
    m_logic->SetControls(Controls("zzz"));
    m_logic->FindButton(CFindWorkflow::kForward, {"Index"});
    EXPECT_FALSE(m_worker->IsRunning());
    EXPECT_FALSE(m_logic->IsLocked());
    // The miss ends quietly, without a box about reaching the end.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_view.progress, "100.0%") << "the whole page searched";
}

// The page search moves the progress too: to the hit, over the page's messages.
TEST_F(CFindDialogLogicTest, APageSearchShowsHowFarItCame)
{
    m_frame.Fill(500, {"x", "hit", "x", "x"});
    m_frame.online = true;
    m_frame.halted = false;
    m_logic->SetControls(Controls("hit", "Message"));
    m_logic->FindButton(CFindWorkflow::kForward, {"Index", "Message"});
    EXPECT_EQ(m_frame.selected, 1);
    // The hit in row 1 is the second of four messages from the top, so 2 / 4 gives 50%.
    EXPECT_EQ(m_view.progress, "50.0%");
    m_frame.selected = 3;
    m_logic->FindButton(CFindWorkflow::kBackward, {"Index", "Message"});
    EXPECT_EQ(m_frame.selected, 1);
    // Going backward the progress counts from the bottom: rows 3, 2 and 1 are three of four
    // messages, which gives 75%.
    EXPECT_EQ(m_view.progress, "75.0%");
}

TEST_F(CFindDialogLogicTest, AScanWhoseFilesDoNotOpenUnlocksTheDialog)
{
    m_frame.Fill(100, {"a", "b"});
    // A search that lists all hits needs a starting message, here number 100; without it the
    // search would end in its own box before any file is opened.
    m_frame.selected = 0;
    // Removes log.lif, the file next to the log that the scan has to open as well, so the scan is
    // started but fails.
    std::filesystem::remove(std::filesystem::path(m_log).replace_extension("lif"));
    m_logic->SetControls(Controls("zzz", "AllColumns", true));
    m_logic->FindButton(CFindWorkflow::kForward, {"Index"});
    // The failure is known only to the worker so far, so the dialog stays locked until its event
    // is drained.
    EXPECT_TRUE(m_logic->IsLocked());
    Settle();
    EXPECT_FALSE(m_logic->IsLocked());
    // Two boxes come in this order: the file that did not open, then the message the search was to
    // start from.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Open log ext file failed!", " message 100 from log file error!"}));
}
