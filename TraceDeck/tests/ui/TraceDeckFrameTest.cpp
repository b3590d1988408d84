// The log viewer window as the module builds it, offscreen: documents opened through the
// module's template in a main window double, over the saved log the log-loader double
// announces; the panes' saved state; two windows and the module's IMC endpoint; the go-to
// dialog's entry.
#include "CDlgGotoIndex.h"
#include "COmnitraceListCtrl.h"
#include "CGUIWindow.h"
#include "CTraceDeckFrm.h"
#include "FakeLogLoaderImc.h"
#include "FakeMainWindowHost.h"
#include "SampleDatabaseSupport.h"
#include "TraceDeckManager.h"
#include "TraceDeckTestSupport.h"
#include "TraceDeckWindowFixture.h"
#include "common/CDocument.h"
#include "core/CTraceDeckController.h"
#include "core/CTraceDeckPaneKeys.h"
#include "core/CXMLAdapter.h"
#include "Sue/CSueDataManager.h"
#include "ui/CColorButton.h"
#include "ui/CModuleManager.h"

#include "BlockingTshark.h"
#include "ui/CAsn1NasPane.h"
#include "CDlgShowBookmark.h"
#include "core/CBookmarkStore.h"
#include "ui/CListColor.h"
#include "database/CBankWrapper.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// With 1000 rows to a page, 2500 messages make three pages: rows 0 to 999 hold messages 0 to 999,
// and the last page would hold the remaining 500. The status text is read with the first row
// current, hence 0.0% and page 1 of 3.
TEST_F(TraceDeckFrameTest, ASavedLogOpensOnItsFirstPageWithTheThreePanes)
{
    AnnounceLog(2500);
    CTraceDeckFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    const COmnitraceListModel& model = frame->List()->Model();
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_EQ(model.MessageNo(0), 0u);
    EXPECT_EQ(model.MessageNo(999), 999u);
    // The title is polled because it may arrive after Open has returned; the row checks above need
    // no such wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Document()->GetTitle() == "TraceDeck - saved.otr"; }, 5000));
    EXPECT_EQ(frame->StatusText().toStdString(), "    Log Position: 0.0%  |  Page:1/3");
    const char* captions[] = {"ASN1/NAS", "Structure", "Nvm List"};
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_EQ(frame->PaneWidget(pane)->windowTitle().toStdString(), captions[pane]);
    EXPECT_EQ(m_manager->Frames().size(), 1u);
    EXPECT_TRUE(m_services.Notifier().Shown().empty());
}

// Three saved states meet in one window: a hidden pane, an auto-hidden one and a plainly visible
// one. The first half checks how they come back, the second what closing writes over them.
TEST_F(TraceDeckFrameTest, PanesComeBackAsSavedAndNarrowWidthsAreNotSaved)
{
    AnnounceLog(100);
    // The three values are the width, the Visible flag and the AutoHide flag, so pane 0 is saved
    // hidden, pane 1 auto-hidden and pane 2 visible.
    CTraceDeckPaneKeys::Save(m_config, 0, {250, false, false});
    CTraceDeckPaneKeys::Save(m_config, 1, {250, false, true});
    CTraceDeckPaneKeys::Save(m_config, 2, {250, true, false});
    m_host.area.resize(1200, 700);
    m_host.area.show();
    CTraceDeckFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    QDockWidget* text = frame->PaneWidget(CTraceDeckFrm::TextPane);
    QDockWidget* structure = frame->PaneWidget(CTraceDeckFrm::StructurePane);
    QDockWidget* nvm = frame->PaneWidget(CTraceDeckFrm::NvmPane);
    EXPECT_FALSE(text->isVisibleTo(frame));
    EXPECT_TRUE(structure->isVisibleTo(frame)) << "AutoHide saved: shown";
    EXPECT_TRUE(nvm->isVisibleTo(frame)) << "Visible saved: shown in auto-hide mode too";
    EXPECT_TRUE(frame->tabifiedDockWidgets(structure).contains(nvm)) << "auto-hidden panes share a tabbed dock";

    // A maximum of 90 pushes the pane under the limit of 100. The event pass lets the layout take
    // the new maximum before the width is checked.
    nvm->widget()->setMaximumWidth(90); // squeezed by the user
    QApplication::processEvents();
    ASSERT_LE(nvm->widget()->width(), 100);
    Close(frame);
    // The 250 saved at the start must survive. The fallback 0 differs from both 250 and the
    // squeezed width, so a lost key would fail here as well.
    EXPECT_EQ(m_config.GetInt("TraceDeck\\Pane2\\W", 0), 250) << "a width of 100 or less is not saved";
    EXPECT_TRUE(m_config.GetBool("TraceDeck\\Pane2\\Visible", false));
    // Pane 2 was saved with AutoHide false. Sharing the tabbed dock with pane 1 changes that, and
    // closing stores the mode the pane really had. The fallbacks here are the opposite of the
    // expected values, so an absent key cannot pass.
    EXPECT_TRUE(m_config.GetBool("TraceDeck\\Pane2\\AutoHide", false));
    EXPECT_FALSE(m_config.GetBool("TraceDeck\\Pane\\Visible", true));
}

// Both windows share one manager and one IMC endpoint. Closing the first must drop its frame from
// the manager while the registration stays for the second.
TEST_F(TraceDeckFrameTest, ClosingOneOfTwoWindowsLeavesTheOtherListening)
{
    AnnounceLog(300);
    CTraceDeckFrm* first = Open();
    CTraceDeckFrm* second = Open();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(m_manager->Frames().size(), 2u);

    Close(first);
    EXPECT_EQ(m_manager->Frames().size(), 1u);
    EXPECT_TRUE(m_services.Imc().IsRegistered());
    // The test holds a reference of its own to the message and gives it up with DecRef after
    // sending, so the pointer must not be used past that call. The effect is awaited, as the rows
    // need not be gone when Send returns.
    auto* clear = new CMsgClear;
    clear->m_sender = "CallflowDesk";
    clear->m_fromMainWindow = true;
    clear->Send();
    clear->DecRef();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->List()->Model().rowCount() == 0; }, 5000))
        << "the remaining window still acts on 6040";

    Close(second);
    EXPECT_TRUE(m_manager->Frames().empty());
    EXPECT_FALSE(m_services.Imc().IsRegistered()) << "the endpoint goes with the last window";
}

// The cases sit at the limits: 18446744073709551616 is 2^64, one too many, while
// 18446744073709551615 still fits. 4294967296 is 2^32 and would come back as 0 if the index passed
// through 32 bits.
TEST(CDlgGotoIndexTest, OnlyAnUnsigned64BitNumberClosesTheDialog)
{
    tdtest::RecordingNotifier notifier;
    const struct {
        const char* text;
        bool accepted;
        uint64_t index;
    } cases[] = {
        {"abc", false, 0},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"4294967296", true, 4294967296ull},
        {"18446744073709551615", true, 18446744073709551615ull},
    };
    for (const auto& c : cases) {
        CDlgGotoIndex dialog(notifier);
        // open() returns at once, so the test can type and click itself; exec() would wait here
        // for the dialog to end.
        dialog.open();
        dialog.Edit().setText(QString::fromUtf8(c.text));
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        // A refused text must leave the dialog open for another try, so visibility is the opposite
        // of acceptance.
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.text;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(dialog.Index(), c.index) << c.text;
        }
    }
    // Four of the six texts are refused, one notice for each. Comparing the whole list also shows
    // that the two accepted numbers raise none.
    EXPECT_EQ(notifier.Shown(), std::vector<std::string>(4, CDlgGotoIndex::kRefusedText));
}

// ---- commands of the window

namespace {

// The payload's length is taken with sizeof, which works because this is an array; through a
// pointer it would give the pointer's size.
const uint8_t kRrcRequest[] = {0x40, 0x12, 0x34, 0x56, 0x78, 0x90};

} // namespace

// The selection moves 0, 30, 31, 0: Page Down steps 30 rows, Down one row even with Shift held,
// and Home returns to the top. Each step is awaited before the next key, since the next key starts
// from the row reached.
TEST_F(TraceDeckFrameTest, KeysOnTheListMoveTheSelectionAndAskForPagesAtItsEdges)
{
    AnnounceLog(2500);
    CTraceDeckFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    COmnitraceListCtrl* list = frame->List();
    ASSERT_EQ(frame->SelectedRow(), 0);
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->SelectedRow() == 30; }, 5000)) << frame->SelectedRow();
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->SelectedRow() == 31; }, 5000)) << frame->SelectedRow();
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->SelectedRow() == 0; }, 5000));
    // At the first row of the first page: the previous page is asked for, and there is none.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = m_services.Notifier().Shown();
            return !shown.empty() && shown.back() == "Reach log file begin!";
        },
        20000));
    // The refused page change must leave the first page loaded, so row 0 still shows message 0.
    EXPECT_EQ(list->Model().MessageNo(0), 0u);
}

// A shown window over a log of 100 messages with its decoded text pane open; the rows given
// have an ASN.1 payload.
class TraceDeckDecodeTest : public TraceDeckFrameTest {
protected:
    void TearDown() override
    {
        // Payloads go into the bank instance reached through Instance(0), not into the window, so
        // they would outlast it and be found by a later test unless cleared here.
        CBankWrapper::Instance(0)->ClearASN1Data();
        TraceDeckFrameTest::TearDown();
    }
    // Returns null both when the window does not open and when the text pane stays hidden, so a
    // caller's single null check covers both. The host area is shown first and the payloads are
    // stored before any click can ask for them.
    CTraceDeckFrm* OpenWithPayloads(std::initializer_list<uint64_t> numbers)
    {
        AnnounceLog(100);
        m_host.area.show();
        CTraceDeckFrm* frame = Open();
        if (!frame)
            return nullptr;
        for (uint64_t number : numbers)
            CBankWrapper::Instance(0)->SetASN1Data(number, "LTE_RRC_UL_CCCH_DUMP", kRrcRequest, sizeof kRrcRequest,
                                                   "LTE_RRC_UL_CCCH_DUMP");
        frame->RunCommand(CTraceDeckController::CmdShowAsn1Pane);
        return frame->IsTextPaneVisible() ? frame : nullptr;
    }
};

// Real tshark decodes the row's payload; a row without one leaves the pane's text.
TEST_F(TraceDeckDecodeTest, AClickInTheMessageColumnShowsTheDecodedTextOfTheRow)
{
    CTraceDeckFrm* frame = OpenWithPayloads({3});
    ASSERT_NE(frame, nullptr);
    // The click in the Index column comes first and the one in the Message column second, both on
    // row 3, the only row given a payload.
    frame->OnCellClicked("Index", 3);
    frame->OnCellClicked("Message", 3);
    // The decode runs a real tshark process, hence the long limit of 40 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->DecodedTextPane()->Text().empty(); }, 40000));
    const std::string text = frame->DecodedTextPane()->Text();
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The size
    // check below then asks for something after that heading line.
    EXPECT_EQ(text.rfind("Index:3\n", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Index:3\n").size()) << "decoded by tshark";

    frame->OnCellClicked("Message", 4);
    // Row 4 has no payload, so there is no change to wait for. The fixed pause gives an unwanted
    // update time to show itself before the text is compared.
    QTest::qWait(300);
    EXPECT_EQ(frame->DecodedTextPane()->Text(), text);
}

// The first click's decode blocks in a fake tshark until the test lets it go; a second
// click comes meanwhile. The window keeps answering, and only the second row's text shows.
TEST_F(TraceDeckDecodeTest, OnlyTheLatestClickDecodesIntoThePaneAndTheWindowKeepsAnswering)
{
    // The fake has to be in place before the first click, because that click already starts a
    // decode.
    zirktest::BlockingTshark tshark(m_dir);
    ASSERT_TRUE(tshark.Ready());
    CTraceDeckFrm* frame = OpenWithPayloads({3, 5});
    ASSERT_NE(frame, nullptr);

    frame->OnCellClicked("Message", 3);
    // The second click comes while the first decode runs, not before it started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tshark.Runs() == 1; }, 20000));
    // The timer fires only while the event loop runs, so five ticks of 10 ms during the blocked
    // decode show that the window's thread is not waiting for it. The counter is declared before
    // the timer and so outlives the connection that writes to it.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    frame->OnCellClicked("Message", 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 10000)) << "the event loop stalled";
    ASSERT_TRUE(tshark.Release()) << "the first decode never started";
    // The second starts only once the first has ended, so this releases the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tshark.Runs() == 2; }, 20000)) << "the second decode never started";
    ASSERT_TRUE(tshark.Release());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->DecodedTextPane()->Text().empty(); }, 20000));
    // The pause lets a late result of the first click arrive; if it replaced the text, the prefix
    // would be "Index:3" and the check below would fail.
    QTest::qWait(200);
    EXPECT_EQ(frame->DecodedTextPane()->Text().rfind("Index:5\n", 0), 0u) << frame->DecodedTextPane()->Text();
}

TEST_F(TraceDeckFrameTest, TheBookmarkListOpensWithTheDisplayFontOnceTheLogHasBookmarks)
{
    // The same command is run twice: with an empty store the dialog stays hidden, and after one
    // bookmark is added it opens with one row.
    AnnounceLog(100);
    m_host.area.show();
    CTraceDeckFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->RunCommand(CTraceDeckController::CmdViewBookmarks);
    EXPECT_FALSE(frame->BookmarkDialog()->isVisible()) << "no bookmark yet";

    // The font is set before the dialog is first shown and must still reach its list. The size of
    // 20 is compared as pixels, not points.
    frame->ApplyDisplayFont("DejaVu Serif", 20);
    frame->Controller()->BookmarkStore()->Add(7, "seven", "", true);
    frame->RunCommand(CTraceDeckController::CmdViewBookmarks);
    CDlgShowBookmark* dialog = frame->BookmarkDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->List().GetItemCount(), 1);
    EXPECT_EQ(dialog->List().font().family(), frame->List()->font().family());
    EXPECT_EQ(dialog->List().font().pixelSize(), 20);
    dialog->hide();
    // The store is given up to ten seconds to become idle, so its work is finished before the
    // fixture is torn down.
    EXPECT_TRUE(frame->Controller()->BookmarkStore()->WaitIdle(std::chrono::seconds(10)));
}
