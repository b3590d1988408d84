// The search dialog and its results window as a user drives them, offscreen: over the log
// viewer window on a generated saved log (Ctrl+F, Enter, F3 and F4 on the list, the buttons),
// and the results window alone with its rows, bookmarks and CSV file.
#include "CDlgFindOmnitrace.h"
#include "CDlgFoundResultList.h"
#include "CFoundResultsModel.h"
#include "FakeMainWindowImc.h"
#include "FileDialogsDouble.h"
#include "TraceDeckWindowFixture.h"
#include "core/CBookmarkStore.h"
#include "core/CFindDialogLogic.h"
#include "core/CFindWorkflow.h"
#include "core/CFoundResults.h"
#include "core/ImcMessages.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CColorButton.h"

#include <QAction>
#include <QMenu>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <iterator>

// Counts the presses of one key that reach a widget: those its children passed on.
class KeyPresses : public QObject {
public:
    KeyPresses(QWidget& widget, int key) : m_key(key) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A Qt event filter sees only what is delivered to the watched widget itself. A key that a
        // child accepts never gets here, while one the child ignores goes up to its parent and is
        // counted.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key)
            ++count;
        // Returning false lets the event go on to the widget, so counting does not change what the
        // window does with the key.
        return false;
    }
    int count = 0;

private:
    int m_key;
};

// Drives the search dialog over a log viewer window. Settled, Selects and ListColumn go through
// m_frame without a check, so a test has to open its window, and stop if that failed, before it
// calls them. A hit on the page is expected at once, a hit elsewhere only after Settled and
// Selects.
class FindDialogsTest : public TraceDeckFrameTest {
protected:
    // The window over a saved log of count messages, its search dialog shown with Ctrl+F.
    CDlgFindOmnitrace* OpenWithDialog(uint64_t count)
    {
        AnnounceLog(count);
        m_host.area.show();
        m_frame = Open();
        // This helper returns a value, so it cannot use a fatal ASSERT. It hands back null
        // instead, and the calling test stops on that with its own ASSERT_NE.
        if (!m_frame)
            return nullptr;
        return ShowFind(m_frame);
    }
    CDlgFindOmnitrace* ShowFind(CTraceDeckFrm* frame)
    {
        // The key goes to the list and not to the frame, so the shortcut is tried from where the
        // user's focus would be.
        QTest::keyClick(frame->List(), Qt::Key_F, Qt::ControlModifier);
        CDlgFindOmnitrace* dialog = frame->FindDialog();
        // A null dialog fails the expectation before isVisible is reached, and the null is still
        // returned for the caller to stop on.
        EXPECT_TRUE(dialog && QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
        return dialog;
    }
    // Fills in every search setting but starts no search. The flags left out are switched off, so
    // nothing carries over from an earlier call on the same dialog.
    static void Type(CDlgFindOmnitrace& dialog, const char* keyword, const char* column, bool listAll = false,
                     bool wholeWord = false, bool regex = false)
    {
        dialog.KeywordBox().setCurrentText(QString::fromUtf8(keyword));
        // findText gives -1 for a name the box does not hold, and the box is then left without a
        // choice. The name must match a list header, or be AllColumns or CurrentColumn.
        dialog.ColumnBox().setCurrentIndex(dialog.ColumnBox().findText(QString::fromUtf8(column)));
        dialog.ListAllBox().setChecked(listAll);
        dialog.WholeWordBox().setChecked(wholeWord);
        dialog.RegexBox().setChecked(regex);
    }
    static void Enter(CDlgFindOmnitrace& dialog) { QTest::keyClick(dialog.KeywordBox().lineEdit(), Qt::Key_Return); }
    // The worker's scan ended and the dialog took its end.
    bool Settled(CDlgFindOmnitrace& dialog)
    {
        // Both conditions are needed: the worker can have stopped while the dialog has not yet
        // handled its end and is still locked. Waiting runs the event loop, which lets that end
        // arrive. When no scan was started this is true at once.
        return QTest::qWaitFor(
            [&] { return !m_frame->Controller()->FindWorker().IsRunning() && !dialog.Logic().IsLocked(); }, 30000);
    }
    // The window comes to rest with the row of that message selected.
    bool Selects(uint64_t number)
    {
        // Compares message numbers and not rows, since the two differ beyond the first page:
        // message 1500 is row 500 on a page that begins at 1000. The row is checked first because
        // it is negative when nothing is selected, and a busy controller may still change the
        // page.
        return QTest::qWaitFor(
            [&] {
                const int row = m_frame->SelectedRow();
                return row >= 0 && m_frame->List()->Model().MessageNo(row) == number && !m_frame->Controller()->IsBusy();
            },
            20000);
    }
    std::string LastBox()
    {
        // Gives an empty string while no box has been shown, which lets a test wait for the first
        // one.
        const auto shown = m_services.Notifier().Shown();
        return shown.empty() ? std::string() : shown.back();
    }
    // The texts of a column of the results window, top to bottom.
    static std::vector<std::string> ResultColumn(CDlgFoundResultList& results, const char* name)
    {
        // The column is looked up by its header text, so a name that matches no header gives an
        // empty vector.
        const CFoundResultsModel& model = results.Model();
        std::vector<std::string> texts;
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.headerData(column, Qt::Horizontal).toString() == QString::fromUtf8(name))
                for (int row = 0; row < model.rowCount(); ++row)
                    texts.push_back(model.index(row, column).data().toString().toStdString());
        return texts;
    }
    int ListColumn(const char* name) const
    {
        for (int column = 0; column < m_frame->ListColumnCount(); ++column)
            if (m_frame->ListHeaderText(column) == name)
                return column;
        return -1;
    }

    CTraceDeckFrm* m_frame = nullptr;
};

// Walks the hits for "7" in the Index column, with the selected row as the state each search goes
// on from: 7, 17 and 27 forward, back to 17 with F3, then 27 again.
TEST_F(FindDialogsTest, AHitOnThePageIsSelectedAndEnterF4AndF3GoOnFromIt)
{
    CDlgFindOmnitrace* dialog = OpenWithDialog(2500);
    ASSERT_NE(dialog, nullptr);
    // The two general choices come first, then the list's columns in the list's own order. The
    // test later picks the first two by position.
    QStringList expected{QStringLiteral("AllColumns"), QStringLiteral("CurrentColumn")};
    for (int column = 0; column < m_frame->ListColumnCount(); ++column)
        expected << QString::fromStdString(m_frame->ListHeaderText(column));
    QStringList entries;
    for (int i = 0; i < dialog->ColumnBox().count(); ++i)
        entries << dialog->ColumnBox().itemText(i);
    EXPECT_EQ(entries, expected);

    // The search starts from the selected row. From row 0 the first index holding a 7 is 7, and on
    // the log's first page the row equals the message number.
    ASSERT_EQ(m_frame->SelectedRow(), 0);
    Type(*dialog, "7", "Index");
    Enter(*dialog);
    // Checked without waiting, because a hit on the page is selected before the key press returns.
    EXPECT_EQ(m_frame->SelectedRow(), 7);
    EXPECT_EQ(m_frame->List()->currentIndex().column(), ListColumn("Index")) << "the hit's cell is current";
    EXPECT_FALSE(m_frame->Controller()->FindWorker().IsRunning()) << "a hit on the page starts no scan";
    Enter(*dialog);
    // One key press must run one search. Handled by both the edit field and the dialog, it would
    // end on 27.
    EXPECT_EQ(m_frame->SelectedRow(), 17) << "Enter finds the next hit, not the one after it";
    KeyPresses frameKeys(*m_frame, Qt::Key_F4);
    QTest::keyClick(m_frame->List(), Qt::Key_F4);
    EXPECT_EQ(m_frame->SelectedRow(), 27);
    EXPECT_EQ(frameKeys.count, 0) << "F4 stays with the list";
    // Held with Alt the key is not the list's: Alt+F4 finds nothing and goes on to the window.
    QTest::keyClick(m_frame->List(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(m_frame->SelectedRow(), 27);
    EXPECT_EQ(frameKeys.count, 1);
    QTest::keyClick(m_frame->List(), Qt::Key_F3);
    EXPECT_EQ(m_frame->SelectedRow(), 17);
    // The focus is on the Previous button, yet the search must go forward: from 17 that gives 27,
    // where a backward search would give 7.
    QTest::keyClick(&dialog->PrevButton(), Qt::Key_Return);
    EXPECT_EQ(m_frame->SelectedRow(), 27) << "Enter on any control is Find Next";
    EXPECT_TRUE(m_services.Notifier().Shown().empty());

    // "CurrentColumn" stands for the column clicked last, while it is the choice.
    dialog->ColumnBox().setCurrentIndex(1);
    m_frame->OnCellClicked("Message", 3);
    EXPECT_EQ(dialog->Logic().CurrentColumn(), "Message");
    // With AllColumns chosen, the click on Index that follows must not be remembered, so the
    // current column stays Message.
    dialog->ColumnBox().setCurrentIndex(0);
    m_frame->OnCellClicked("Index", 3);
    EXPECT_EQ(dialog->Logic().CurrentColumn(), "Message");

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "closing hides it";
}

// Each case provokes one box on the same dialog, which must be usable again afterwards for the
// next case.
TEST_F(FindDialogsTest, UserErrorsEndInTheirBoxesFromTheButtonsAndTheKeys)
{
    CDlgFindOmnitrace* dialog = OpenWithDialog(2500);
    ASSERT_NE(dialog, nullptr);
    enum How { kEnter, kF3, kF4, kPrevious };
    // A list-all search needs a selected message to start from, so the three cases without a
    // selection end in the same box whichever key starts them. The last case searches backward
    // from message 0, where nothing lies before the start.
    const struct {
        const char* keyword;
        bool listAll;
        bool selected;
        How how;
        const char* box;
    } cases[] = {
        {"   ", false, true, kEnter, "Please input the search string."},
        {"7", true, false, kEnter, "Please select message as the search starting."},
        {"7", true, false, kF3, "Please select message as the search starting."},
        {"7", true, false, kF4, "Please select message as the search starting."},
        {"no such text", false, true, kPrevious, "Reach log file begin!"},
    };
    for (const auto& c : cases) {
        Type(*dialog, c.keyword, "AllColumns", c.listAll);
        // An invalid index takes the current row away from the list, which leaves the search
        // without a starting message.
        if (c.selected)
            m_frame->SelectRow(0, 0);
        else
            m_frame->List()->setCurrentIndex(QModelIndex());
        switch (c.how) {
        case kEnter:
            Enter(*dialog);
            break;
        case kF3:
            QTest::keyClick(m_frame->List(), Qt::Key_F3);
            break;
        case kF4:
            QTest::keyClick(m_frame->List(), Qt::Key_F4);
            break;
        case kPrevious:
            QTest::mouseClick(&dialog->PrevButton(), Qt::LeftButton);
            break;
        }
        EXPECT_EQ(LastBox(), c.box) << c.keyword << " " << c.how;
        EXPECT_FALSE(dialog->Logic().IsLocked()) << c.keyword << " " << c.how;
        EXPECT_TRUE(dialog->NextButton().isEnabled());
    }
    // Three cases in a row expect the same text, so comparing the last box alone would also accept
    // one left from the case before. The total shows that each case raised exactly one.
    EXPECT_EQ(m_services.Notifier().Shown().size(), std::size(cases));
}

TEST_F(FindDialogsTest, AHitBeyondThePageBringsItsPageOnScreenAlsoMessageZero)
{
    CDlgFindOmnitrace* dialog = OpenWithDialog(2500);
    ASSERT_NE(dialog, nullptr);
    // Leaves the first page, so that message 0 is no longer in the list and has to be found by a
    // scan.
    m_frame->RunCommand(CTraceDeckController::CmdNextPage);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame->List()->Model().MessageNo(0) == 1000 && !m_frame->Controller()->IsBusy(); }, 20000));

    // Whole word matters here: as plain text "0" also occurs in indexes such as 990, which a
    // backward search from the second page would meet first.
    Type(*dialog, "0", "Index", false, true);
    QTest::mouseClick(&dialog->PrevButton(), Qt::LeftButton);
    ASSERT_TRUE(Settled(*dialog));
    // Zero is a valid message number and must not be taken for "nothing found".
    EXPECT_TRUE(Selects(0));
    EXPECT_EQ(m_frame->List()->Model().MessageNo(0), 0u);

    Type(*dialog, "1500", "Index", false, true);
    QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(Settled(*dialog));
    EXPECT_TRUE(Selects(1500));
    EXPECT_TRUE(m_services.Notifier().Shown().empty());
    // The same search again goes on after the found message: nothing more to the log's end.
    QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(Settled(*dialog));
    // The box may come up after the dialog is unlocked, so it is waited for. No box had been shown
    // before this search, so the first text to appear belongs to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !LastBox().empty(); }, 10000));
    EXPECT_EQ(LastBox(), "End of file reached and no matching message found!");
}

// Runs a list-all search in both directions. Backward from message 999 it finds 77, 177 and so on
// to 977, which is 10 hits. Forward from 377 it finds 377 to 2477, which is 22.
TEST_F(FindDialogsTest, CollectedHitsListAscendingAndGoToTheirMessageAndBookmarkThem)
{
    CDlgFindOmnitrace* dialog = OpenWithDialog(2500);
    ASSERT_NE(dialog, nullptr);
    m_frame->ApplyDisplayFont("DejaVu Serif", 20);
    CDlgFoundResultList& results = dialog->Results();

    Type(*dialog, "^\\d*77$", "Index", true, false, true);
    // Row 999 is the last one of the first page, so the backward search covers messages 999 down
    // to 0 and 1077 stays out.
    m_frame->SelectRow(999, 999);
    QTest::mouseClick(&dialog->PrevButton(), Qt::LeftButton);
    ASSERT_TRUE(Settled(*dialog));
    // The results window takes up its rows some time after the scan has ended, so the row count
    // needs its own wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.Model().rowCount() == 10; }, 5000)) << results.Model().rowCount();
    std::vector<std::string> backward;
    for (int n = 77; n < 1000; n += 100)
        backward.push_back(std::to_string(n));
    EXPECT_EQ(ResultColumn(results, "Index"), backward) << "a backward search lists its hits in ascending order";
    EXPECT_EQ(results.CountLabel().text(), QStringLiteral("10"));
    EXPECT_TRUE(results.isVisible());
    EXPECT_EQ(results.List().font().family(), m_frame->List()->font().family()) << "the display font reaches it";
    EXPECT_EQ(LastBox(), "Search Stop");

    // Row 3 of the ascending list 77, 177, 277, 377 is message 377, which the double click must
    // select in the log window.
    results.List().selectRow(3);
    const QRect cell = results.List().visualRect(results.Model().index(3, 0));
    // An item view takes its mouse events on the viewport, and visualRect gives the cell in
    // viewport coordinates.
    QTest::mouseDClick(results.List().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(Selects(377));

    QTest::mouseClick(&results.BookmarkAllButton(), Qt::LeftButton);
    CBookmarkStore* store = m_frame->Controller()->BookmarkStore();
    ASSERT_NE(store, nullptr);
    // The store keeps its bookmarks ordered by message number, so its first and last entries show
    // the range: 77 to 977.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->GetBookmarks().size() == 10; }, 10000));
    EXPECT_EQ(store->GetBookmarks().begin()->first, 77u);
    EXPECT_EQ(store->GetBookmarks().rbegin()->first, 977u);

    // Forward from the selected message (included) to the log's end, whose number the window told.
    QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(Settled(*dialog));
    // 22 rows also show that a new search replaces the earlier results; added to the first ten
    // there would be 32.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.Model().rowCount() == 22; }, 5000)) << results.Model().rowCount();
    EXPECT_EQ(ResultColumn(results, "Index").front(), "377");
    EXPECT_EQ(ResultColumn(results, "Index").back(), "2477");
    EXPECT_EQ(LastBox(), "End of file reached!");
    EXPECT_TRUE(store->WaitIdle(std::chrono::seconds(10)));
}

// Opens the window without Ctrl+F, so it is the menu entry that has to bring up the dialog.
TEST_F(FindDialogsTest, TheListsContextMenuHoldsFindWhichShowsTheDialog)
{
    AnnounceLog(1000);
    m_host.area.show();
    m_frame = Open();
    ASSERT_NE(m_frame, nullptr);
    m_frame->OnContextMenu(m_frame->List()->viewport()->mapToGlobal(QPoint(20, 20)), 0);
    QMenu* menu = m_frame->ContextMenu();
    ASSERT_TRUE(menu->isVisible());
    QAction* find = nullptr;
    // The entry is found by the command id in its data, which keeps the lookup apart from the
    // check of its text.
    for (QAction* action : menu->actions())
        if (action->data().toUInt() == CTraceDeckController::CmdFind)
            find = action;
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->text(), QStringLiteral("&Find\tCtrl+F"));
    EXPECT_TRUE(find->isEnabled());
    find->trigger();
    // Triggering an action from code does not close the popup it belongs to, so the menu is hidden
    // by hand.
    menu->hide();
    CDlgFindOmnitrace* dialog = m_frame->FindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
}

// Online with the capture running, live messages arriving: Ctrl+F shows the dialog, a hit
// on the page is selected, and what the page does not hold starts no search of the log, also
// in list mode.
TEST_F(FindDialogsTest, OnlineWhileMessagesArriveOnlyThePageIsSearched)
{
    zirktest::FakeMainWindowImc mainWindow;
    // The play state and the online setting are in place before the document is opened, so the
    // window starts in a running capture.
    mainWindow.SetPlayState(CAPTURE_START);
    m_config.SetBool("Common\\IsOnline", true);
    m_host.area.show();
    CDocument* doc = m_template->OpenNewDocument(nullptr, nullptr, 1);
    ASSERT_NE(doc, nullptr);
    m_frame = dynamic_cast<CTraceDeckFrm*>(doc->GetFirstView()->parentWidget());
    ASSERT_NE(m_frame, nullptr);
    // The test takes 200, then 100, then four times 50 messages, 500 in all, which stays within
    // the 600 the generator is set up with.
    CLogGenerator generator(genlog::Catalog(), genlog::Count(600, 70000));
    const auto arrive = [&](int count) {
        for (int i = 0; i < count; ++i)
            m_services.Dispatcher().DispatchMessageW(generator.Next());
    };
    arrive(200);
    // Dispatched messages reach the list with a delay, so the rows are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->List()->Model().rowCount() >= 200; }, 20000));
    // The Find command is off during a capture, yet Ctrl+F on the list still opens the dialog, as
    // the next step shows.
    EXPECT_FALSE(m_frame->Controller()->IsCommandEnabled(CTraceDeckController::CmdFind)) << "the capture runs";
    CDlgFindOmnitrace* dialog = ShowFind(m_frame);
    ASSERT_NE(dialog, nullptr);
    const CFindWorkflow& worker = m_frame->Controller()->FindWorker();

    // These messages are not waited for, so the search runs while they may still be on their way
    // to the list.
    arrive(100);
    Type(*dialog, "70123", "Index", false, true);
    Enter(*dialog);
    const int row = m_frame->SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_frame->List()->Model().MessageNo(row), 70123u);

    // The first keyword matches nothing. The second is the number of a message earlier than the
    // selected 70123, so a backward search in list mode would pass it, and even then no result is
    // expected.
    struct {
        const char* keyword;
        bool listAll;
        int direction;
    } cases[] = {
        {"zqxjkv", false, CFindWorkflow::kForward},
        {"zqxjkv", false, CFindWorkflow::kBackward},
        {"70050", true, CFindWorkflow::kForward},
        {"70050", true, CFindWorkflow::kBackward},
    };
    for (const auto& c : cases) {
        // More messages arrive before each case, so the checks hold for a list that is still
        // growing.
        arrive(50);
        Type(*dialog, c.keyword, "Index", c.listAll, true);
        m_frame->SelectRow(row, row);
        if (c.direction == CFindWorkflow::kForward)
            QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
        else
            QTest::mouseClick(&dialog->PrevButton(), Qt::LeftButton);
        EXPECT_FALSE(worker.IsRunning()) << c.keyword << " " << c.direction;
        EXPECT_FALSE(dialog->Logic().IsLocked()) << c.keyword << " " << c.direction;
        EXPECT_EQ(dialog->Logic().Results().Size(), 0u);
    }
    // Runs the event loop for a moment, so that a box queued by one of the clicks would appear
    // before the check.
    QTest::qWait(200);
    EXPECT_TRUE(m_services.Notifier().Shown().empty()) << LastBox();
    EXPECT_TRUE(dialog->NextButton().isEnabled());
}

// The keywords are "0" to "11". The open window keeps all twelve, while the next one gets the ten
// latest, newest first, so "1" and "0" drop out.
TEST_F(FindDialogsTest, TwelveKeywordsLeaveTheTenLatestForTheNextWindow)
{
    CDlgFindOmnitrace* dialog = OpenWithDialog(1000);
    ASSERT_NE(dialog, nullptr);
    for (int keyword = 0; keyword < 12; ++keyword) {
        // The temporary string lives to the end of this statement, and Type has turned it into a
        // QString by then.
        Type(*dialog, std::to_string(keyword).c_str(), "Index");
        Enter(*dialog);
        ASSERT_TRUE(Settled(*dialog));
    }
    EXPECT_EQ(dialog->KeywordBox().count(), 12);
    EXPECT_TRUE(m_services.Notifier().Shown().empty()) << "every keyword is on the page";
    // The first dialog is not used after this; the reopened window gives its own dialog, which
    // must have got the keywords from what was kept.
    Close(m_frame);

    m_frame = Open();
    ASSERT_NE(m_frame, nullptr);
    CDlgFindOmnitrace* again = ShowFind(m_frame);
    ASSERT_NE(again, nullptr);
    QStringList kept;
    for (int i = 0; i < again->KeywordBox().count(); ++i)
        kept << again->KeywordBox().itemText(i);
    EXPECT_EQ(kept, QStringList({"11", "10", "9", "8", "7", "6", "5", "4", "3", "2"}));
    EXPECT_EQ(again->KeywordBox().currentText(), QStringLiteral("11"));
}

// ---- the results window alone

namespace {

// The keys must be the names given to SetColumns in the fixture, and the Index text repeats the
// record's number.
FoundRecord Hit(uint64_t number, const std::string& message)
{
    return FoundRecord{number, {{"Index", std::to_string(number)}, {"Message", message}}};
}

} // namespace

// Runs the results window without a log or a scan: the tests put hits into m_results themselves
// and tell the window, while doubles stand in for the message boxes and the file dialog.
class CDlgFoundResultListTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so m_window already exists when the columns are
    // set. Each test therefore calls ResultsReset before it adds rows.
    CDlgFoundResultListTest() { m_results.SetColumns({"Index", "Message"}); }

    // The hit goes into the results first, and the window is then told what that returned. A
    // backward hit lands at the top and a forward one at the end, but the model shows it only once
    // the event loop has run.
    void Add(uint64_t number, int direction, const std::string& message = "m")
    {
        m_window.ResultAdded(m_results.Add(Hit(number, message), direction));
    }

    zirktest::TempDir m_dir;
    tdtest::RecordingNotifier m_notifier;
    tdtest::GivenPath m_files;
    CFoundResults m_results;
    // Declared last because it is built from the members above. It is also destroyed first, while
    // they still exist.
    CDlgFoundResultList m_window{m_results, m_notifier, m_files, CGUIWindow::Factory()};
};

// Adds hits above rows already shown, and checks that a shown row keeps standing for its own
// message until the model has caught up.
TEST_F(CDlgFoundResultListTest, RowsAddedAtTheTopLeaveTheShownOnesInPlaceUntilTheListIsTold)
{
    m_window.ResultsReset();
    Add(30, CFindWorkflow::kBackward);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.Model().rowCount() == 1; }, 5000));
    Add(20, CFindWorkflow::kBackward);
    Add(10, CFindWorkflow::kBackward);
    EXPECT_EQ(m_window.Model().rowCount(), 1);
    // The results now hold 10, 20, 30, but the model still has one row. Reading the results at
    // position 0 would give 10, so the shown row must be traced to its new place at position 2.
    EXPECT_EQ(m_window.Model().index(0, 0).data().toString(), QStringLiteral("30")) << "the known row, where it lies";
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.Model().rowCount() == 3; }, 5000));
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << m_window.Model().index(row, 0).data().toString();
    EXPECT_EQ(shown, QStringList({"10", "20", "30"}));
    EXPECT_EQ(m_window.CountLabel().text(), QStringLiteral("3"));

    // A selection made before the rows are told still names the row the user saw.
    m_window.List().selectRow(2);
    // The results become 5, 10, 20, 30 while the list still shows three rows. The selected row 2
    // was 30 on screen, whereas position 2 in the results is now 20.
    Add(5, CFindWorkflow::kBackward);
    std::vector<BookmarkRequest> asked;
    // The handler writes to a local by reference, so it must not be called once the test has
    // returned. Its return value tells the window whether the bookmarks were accepted.
    m_window.SetBookmarkHandler([&](const std::vector<BookmarkRequest>& requests) {
        asked = requests;
        return true;
    });
    QTest::mouseClick(&m_window.BookmarkOneButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].number, 30u);
}

TEST_F(CDlgFoundResultListTest, BookmarksGoToTheHandlerAndItsRefusalIsTold)
{
    m_window.ResultsReset();
    // With no rows and no handler set, both buttons must end in their own box.
    QTest::mouseClick(&m_window.BookmarkAllButton(), Qt::LeftButton);
    QTest::mouseClick(&m_window.BookmarkOneButton(), Qt::LeftButton);
    EXPECT_EQ(m_notifier.Shown(),
              (std::vector<std::string>{"There is no message in dialog!", "Please select at lease one message!"}));

    Add(7, CFindWorkflow::kForward, "attach");
    Add(9, CFindWorkflow::kForward, "detach");
    std::vector<BookmarkRequest> asked;
    bool accept = true;
    m_window.SetBookmarkHandler([&](const std::vector<BookmarkRequest>& requests) {
        asked = requests;
        return accept;
    });
    // Clicked without waiting for the two rows to be shown, and both must still be handed over, in
    // list order.
    QTest::mouseClick(&m_window.BookmarkAllButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].number, 9u);
    EXPECT_EQ(asked[1].message, "detach");
    // The handler holds this flag by reference, so the same handler now refuses.
    accept = false;
    QTest::mouseClick(&m_window.BookmarkAllButton(), Qt::LeftButton);
    EXPECT_EQ(m_notifier.Shown().back(), "Add bookmark failed!");
}

// Saves twice through the path the file dialog double returns, first to a folder that exists and
// then to one that does not.
TEST_F(CDlgFoundResultListTest, SaveAsWritesTheRowsOnItsThreadAndAFailedSaveSaysWhy)
{
    m_window.ResultsReset();
    Add(1, CFindWorkflow::kForward, "a, b");
    Add(2, CFindWorkflow::kForward, "c");
    m_files.path = m_dir / "found.csv";
    QTest::mouseClick(&m_window.SaveButton(), Qt::LeftButton);
    // The save ends on another thread, so the test waits until the window is no longer saving and
    // its button is enabled again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.IsSaving() && m_window.SaveButton().isEnabled(); }, 10000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor goes with the save";
    // Read in binary, so that the line ends are compared as they were written.
    std::ifstream in(m_files.path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each line ends with a comma before its line break. The message text is quoted, which keeps
    // the comma in "a, b" inside one field, while the index is not.
    EXPECT_EQ(text, "Index,Message,\r\n1,\"a, b\",\r\n2,\"c\",\r\n");
    EXPECT_TRUE(m_notifier.Shown().empty());

    m_files.path = m_dir / "missing/found.csv";
    QTest::mouseClick(&m_window.SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.IsSaving() && m_window.SaveButton().isEnabled(); }, 10000));
    ASSERT_EQ(m_notifier.Shown().size(), 1u);
    // rfind with position 0 checks that the text begins with this prefix. The reason in the
    // brackets depends on the system and is left out of the comparison.
    EXPECT_EQ(m_notifier.Shown()[0].rfind("Save failed:" + m_files.path + ", please retry! (", 0), 0u)
        << m_notifier.Shown()[0];
    EXPECT_FALSE(std::filesystem::exists(m_files.path));
}
