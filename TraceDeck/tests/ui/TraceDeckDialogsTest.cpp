// The log viewer's small dialogs, offscreen: what their buttons and window messages do.
#include "CDlgLogSampleColor.h"
#include "CDlgProgress.h"
#include "CDlgShowBookmark.h"
#include "TraceDeckTestSupport.h"
#include "core/CBookmarkStore.h"
#include "core/CLogColors.h"
#include "core/CXMLAdapter.h"
#include "core/TraceDeckMessages.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CWindowMessageEvent.h"

#include <QItemSelectionModel>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

TEST(CDlgProgressTest, MessagesMoveAndCloseItAndAbortOnlyCallsTheOwner)
{
    QWidget owner;
    // The dialog lives on the heap, and the QPointer turns null when it is deleted, which is how
    // the end of the test sees that closing destroys it. If an assertion stops the test early, the
    // parent deletes it.
    QPointer<CDlgProgress> dialog = new CDlgProgress(&owner);
    int aborts = 0;
    dialog->SetAbortHandler([&aborts] { ++aborts; });
    dialog->SetRange(2500);
    dialog->show();

    // Posting only queues the message; the position changes when the queue is delivered on the
    // next line.
    ASSERT_TRUE(PostWindowMessage(dialog, WM_TD_PROGRESS_POS, 1000));
    QCoreApplication::sendPostedEvents(dialog);
    EXPECT_EQ(dialog->Pos(), 1000);
    dialog->SetPos(9999); // past the bound: the bar ends full
    EXPECT_EQ(dialog->Pos(), 2500);

    QTest::mouseClick(&dialog->AbortButton(), Qt::LeftButton);
    // Escape must take the same path as the button. QDialog's own handling would reject and hide
    // the dialog, but it has to stay visible until the close message.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(aborts, 2);
    EXPECT_TRUE(dialog->isVisible()); // the owner decides what ends

    ASSERT_TRUE(PostWindowMessage(dialog, WM_TD_PROGRESS_CLOSE));
    QCoreApplication::sendPostedEvents(dialog);
    // Two deliveries are needed: the first hands over the close message, the second runs the
    // deletion that it scheduled. Without a running event loop, deferred deletions must be asked
    // for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// A QProgressBar whose minimum and maximum are both 0 shows a busy animation. An empty range must
// therefore become a positive one, with the position at 0.
TEST(CDlgProgressTest, AnEmptyRangeShowsAnEmptyBarNotABusyOne)
{
    CDlgProgress dialog;
    dialog.SetRange(0);
    EXPECT_GT(dialog.Range(), 0);
    EXPECT_EQ(dialog.Pos(), 0);
}

// The store's calls the dialog shares: how often the store changed.
class StoreChanges : public IBookmarkEvoker {
public:
    // Each callback counts as one change however many bookmarks it carries, so removing three in
    // one call can be told from three removals.
    void OnBookmarksAdded(const std::vector<uint64_t>*) override { ++changes; }
    void OnBookmarkAdded(uint64_t) override { ++changes; }
    void OnBookmarksRemoved(const std::vector<uint64_t>& numbers) override
    {
        ++changes;
        // Holds the numbers of the latest batch only; a new batch replaces the old one.
        removed = numbers;
    }
    void OnBookmarkRemoved(uint64_t) override { ++changes; }
    void OnBookmarksCleared() override { ++changes; }
    int changes = 0;
    std::vector<uint64_t> removed;
};

// A bookmark file beside a log: five bookmarks, one of them without a message text, two
// numbered beyond 2^32.
class CDlgShowBookmarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two large numbers are 2^32 + 10 and 2^32 + 20. Cut to 32 bits they would become 10
        // and 20 and collide with "one" and "empty", so a narrowing on the way shows at once.
        zirktest::WriteFile(m_dir / "a.csv",
                            "#Bookmark#\r\nLogStart=1\r\nLogEnd=5000000000\r\n"
                            "Description,Index,PC Time Stamp,UE Time,Data\r\n"
                            "\"one\",10,p1,u1,\"m1\"\r\n"
                            "\"empty\",20,p2,u2,\"\"\r\n"
                            "\"three\",30,p3,u3,\"m3\"\r\n"
                            "\"big\",4294967306,p4,u4,\"m4\"\r\n"
                            "\"bigger\",4294967316,p5,u5,\"m5\"\r\n");
        m_store = std::make_unique<CBookmarkStore>(m_services.Sinks().Factory());
        m_store->AddListener(&m_changes);
        m_dialog.SetStore(m_store.get());
        // Cache gets the log's path and reads the bookmarks from a.csv, the file of the same base
        // name beside it. The log itself need not exist.
        ASSERT_TRUE(m_store->Cache(m_dir / "a.otr"));
        // Delivers what loading has posted, so that the list is filled before the test body runs.
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override
    {
        // The store is declared last and destroyed before the dialog, so the dialog must let go of
        // it first. Then the store's pending work is waited for while the services and the folder
        // still exist.
        m_dialog.SetStore(nullptr);
        m_store->WaitIdle(std::chrono::seconds(10));
    }
    // Replaces the selection with the given list positions. The Rows flag matters: selectedRows()
    // returns only rows selected across all columns, and selecting column 0 alone would not count.
    void SelectRows(std::initializer_list<int> rows)
    {
        m_dialog.List().clearSelection();
        for (int row : rows)
            m_dialog.List().selectionModel()->select(m_dialog.List().model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<uint64_t> Listed() const
    {
        std::vector<uint64_t> numbers;
        for (int row = 0; row < m_dialog.List().GetItemCount(); ++row)
            numbers.push_back(m_dialog.RowNumber(row));
        return numbers;
    }

    zirktest::TempDir m_dir;
    tdtest::Services m_services;
    CDlgShowBookmark m_dialog{m_services.Notifier()};
    StoreChanges m_changes;
    std::unique_ptr<CBookmarkStore> m_store;
};

TEST_F(CDlgShowBookmarkTest, ABookmarkWithoutAMessageTextIsNotListedAndNumbersStayWhole)
{
    // The store keeps all five; leaving out number 20, which has no text, is the list's doing.
    // List rows 0 to 3 are therefore 10, 30, 2^32 + 10 and 2^32 + 20.
    EXPECT_EQ(m_store->GetBookmarks().size(), 5u);
    EXPECT_EQ(Listed(), (std::vector<uint64_t>{10, 30, 4294967306, 4294967316}));
    EXPECT_EQ(m_dialog.List().GetItemText(2, 0), "big");
    EXPECT_EQ(m_dialog.List().GetItemText(2, 2), "4294967306");
    EXPECT_EQ(m_dialog.List().GetItemText(2, 4), "m4");

    // A double click goes to the whole number and keeps it selected across a refresh.
    std::vector<uint64_t> gone;
    m_dialog.SetGotoHandler([&gone](uint64_t number) { gone.push_back(number); });
    SelectRows({3});
    m_dialog.OnListDblClk();
    EXPECT_EQ(gone, std::vector<uint64_t>{4294967316});
    m_dialog.RefreshList();
    ASSERT_EQ(m_dialog.List().selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(m_dialog.List().selectionModel()->selectedRows().front().row(), 3);
}

TEST_F(CDlgShowBookmarkTest, RemovingThreeSelectedBookmarksIsOneChangeAndOneRefresh)
{
    // Loading in SetUp has already raised both counters, so the test compares with their values
    // from here on.
    const int changes = m_changes.changes;
    const int refreshes = m_dialog.RefreshCount();
    // Rows 0, 2 and 3 are the numbers 10, 4294967306 and 4294967316; row 1, number 30, must
    // remain.
    SelectRows({0, 2, 3});
    m_dialog.OnListDblClk(); // the selected bookmark goes with them
    m_dialog.OnRemove();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_changes.changes, changes + 1);
    EXPECT_EQ(m_changes.removed, (std::vector<uint64_t>{10, 4294967306, 4294967316}));
    EXPECT_EQ(m_dialog.RefreshCount(), refreshes + 1);
    EXPECT_EQ(Listed(), std::vector<uint64_t>{30});
    // The double click had made one of the removed bookmarks the current one, and the dialog may
    // not go on holding a number that is gone.
    EXPECT_EQ(m_dialog.Selected(), CDlgShowBookmark::kNone);
    EXPECT_EQ(m_store->GetBookmarks().count(20), 1u) << "the unlisted one stays in the store";

    // Nothing selected: asked to select, nothing removed.
    m_dialog.List().clearSelection();
    m_dialog.OnRemove();
    m_dialog.OnEdit();
    EXPECT_EQ(m_services.Notifier().Shown(),
              (std::vector<std::string>{"Please select at least one message!", "Please select message!"}));
    EXPECT_EQ(m_changes.changes, changes + 1);

    m_dialog.OnRemoveAll();
    // No posted events are delivered between the call and this check, so the list has to be
    // emptied within OnRemoveAll itself. The store ends up empty as well, including number 20,
    // which the list never showed.
    EXPECT_EQ(m_dialog.List().GetItemCount(), 0) << "emptied at once";
    EXPECT_TRUE(m_store->GetBookmarks().empty());
}

TEST_F(CDlgShowBookmarkTest, EditSetsTheDescriptionOfTheFirstSelectedRow)
{
    // The asker gets the present description by reference and writes the new one into the same
    // string; returning true accepts it.
    m_dialog.SetDescriptionAsker([](std::string& text) {
        EXPECT_EQ(text, "three");
        text = "renamed";
        return true;
    });
    // List row 1 is number 30, because number 20 before it in the file is not listed.
    SelectRows({1});
    m_dialog.OnEdit();
    EXPECT_EQ(*m_store->GetBookmarks().at(30)->Field("Description"), "renamed");
    // Read without delivering posted events, so the row must show the new text as soon as OnEdit
    // returns.
    EXPECT_EQ(m_dialog.List().GetItemText(1, 0), "renamed");
}

TEST(CDlgLogSampleColorTest, ButtonsChangeThePaletteAtOnceAndOnlyApplyResetAndOkTellTheOwner)
{
    zirktest::TempDir dir;
    CXMLAdapter config(dir / "zirk.xml");
    CLogColors colors(config);
    CDlgLogSampleColor dialog(colors);
    int changes = 0;
    dialog.SetChangeHandler([&changes] { ++changes; });
    dialog.show();

    // The dialog works on the shared palette: the colour counts at once, while the owner's handler
    // and the config wait for a button.
    dialog.ChooseColor(2, 0x0000FF);
    EXPECT_EQ(colors.GetLogColor(2), 0x0000FFu);
    EXPECT_EQ(changes, 0);
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(changes, 0);
    // The value is 0 and not the chosen 0x0000FF, so the choice has not reached the config.
    EXPECT_EQ(config.GetLong("TraceDeck\\LogColor\\XP2", 1), 0u) << "Cancel saves nothing";

    dialog.show();
    // No colour is chosen again after the cancelled round, yet OK saves 0x0000FF: the palette
    // still carried the earlier choice.
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(config.GetLong("TraceDeck\\LogColor\\XP2", 1), 0x0000FFu);

    dialog.show();
    QTest::mouseClick(&dialog.ResetButton(), Qt::LeftButton);
    // Reset restores the default, saves it and tells the owner, all with one click and one
    // notification.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(colors.GetLogColor(2), CLogColors::kDefaults[2]);
    EXPECT_EQ(config.GetLong("TraceDeck\\LogColor\\XP2", 1), CLogColors::kDefaults[2]);
}
