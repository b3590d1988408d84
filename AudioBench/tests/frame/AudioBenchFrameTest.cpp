// The audio frame offscreen, opened as the main window opens it: its panes, the list fed by
// the capture, what the log loader's messages do to it, the structure pane's commands, and the
// audio path pane over the image.
#include "AudioFrameTestSupport.h"
#include "AudioPathTestSupport.h"
#include "CAudioPathDlg.h"
#include "CAudioPathPane.h"
#include "CAudioListModel.h"
#include "CAudioTreePane.h"
#include "ImcTestSupport.h"
#include "SueCtrl/CSuePane.h"
#include "core/ImcMessages.h"
#include "ui/CTreeCtrlEx.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

using audiotest::FrameFixture;
using Controller = CAudioBenchController;

// Opens a real frame in each test and feeds it at the points where the program would: captured
// messages through the capture worker, the log loader's messages through the IMC hub, pane
// commands through a signal or a click handler, and a device's connection through OnDeviceState.
// Results are read from the docks, the list model, the window title and the frame's core. Settings
// a test depends on are written before Open, so that the frame starts with them. List and title
// changes arrive later and are waited for, while commands and device states are checked straight
// after the call.
class AudioBenchFrameTest : public FrameFixture {};

TEST_F(AudioBenchFrameTest, FourPanesAroundTheListWithTheirStartStates)
{
    // Pane1 holds the Structure pane's state. The table below still expects that pane to be shown,
    // and IsStructAutoHide then tells auto-hide from an ordinary open pane.
    m_config.SetBool("AudioBench\\Pane1\\Visible", false);
    m_config.SetBool("AudioBench\\Pane1\\AutoHide", true);
    CAudioBenchFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    struct Pane {
        QDockWidget* dock;
        const char* caption;
        Qt::DockWidgetArea area;
        bool shown;
    };
    const Pane panes[] = {
        {frame->AudioPathPane(), "AudioPath", Qt::BottomDockWidgetArea, true},
        {frame->PlayBackDock(), "PlayBack", Qt::BottomDockWidgetArea, false},
        {frame->TreePane(), "Properties", Qt::LeftDockWidgetArea, true},
        {frame->StructPane(), "Structure", Qt::RightDockWidgetArea, true},
    };
    for (const Pane& p : panes) {
        SCOPED_TRACE(p.caption);
        ASSERT_NE(p.dock, nullptr);
        EXPECT_EQ(p.dock->windowTitle().toStdString(), p.caption);
        EXPECT_EQ(frame->dockWidgetArea(p.dock), p.area);
        // isHidden looks at the dock's own state only; isVisible would also depend on its parents
        // being shown.
        EXPECT_EQ(!p.dock->isHidden(), p.shown);
        EXPECT_EQ(p.dock->minimumSize(), QSize(100, 100));
    }
    EXPECT_TRUE(frame->IsStructAutoHide()) << "Visible false with AutoHide true comes up in auto-hide mode";

    frame->OnCommand(Controller::ShowPlayBackPane);
    EXPECT_FALSE(frame->PlayBackDock()->isHidden());
}

TEST_F(AudioBenchFrameTest, TheListShowsCapturedRowsAndALoadingLogEmptiesIt)
{
    CAudioBenchFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->RefreshInterval(), 500);
    // The model catches up with the capture later, so the row count is polled for up to 3 seconds
    // instead of being read at once.
    for (uint64_t n = 1; n <= 3; ++n)
        frame->Core().Capture().Worker().HandleMessage(audiotest::Live(audiotest::kBf, n));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Model()->rowCount() == 3; }, 3000));
    // Model rows count from 0, so row 2 is the last message sent, number 3: newer rows go below
    // older ones.
    EXPECT_EQ(frame->Model()->data(frame->Model()->index(2, 0), Qt::DisplayRole).toString(), "3");

    zirktest::SendNew<CMsgLoadingNewLog>();
    ASSERT_TRUE(zirktest::DrainImcHub());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Model()->rowCount() == 0; }, 3000));
    // Emptying the list must leave the refresh running at its old interval, or rows captured after
    // the load would not reach the view.
    EXPECT_TRUE(frame->IsRefreshing());
    EXPECT_EQ(frame->RefreshInterval(), 500);
}

TEST_F(AudioBenchFrameTest, OfflineTheTitleNamesTheLoadedLog)
{
    m_config.SetBool("Common\\IsOnline", false);
    CAudioBenchFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The content is only zero bytes, as the test is about the name: the title drops the folder
    // and keeps "name.otr".
    const std::string log = m_dir / "name.otr";
    zirktest::WriteFile(log, std::string(64, '\0'));
    zirktest::SendNew<CMsgNewLogLoaded>([&](CMsgNewLogLoaded& m) { m.m_logFile = log; });
    ASSERT_TRUE(zirktest::DrainImcHub());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->windowTitle() == "Audio - name.otr"; }, 3000))
        << frame->windowTitle().toStdString();
}

TEST_F(AudioBenchFrameTest, TheStructurePanesAndTheTreesCommandsReachTheCore)
{
    CAudioBenchFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The command toggles, so the start value is read here and the check is only that it changed.
    const bool hex = frame->Core().Edit().HexDisplay();
    emit frame->StructPane()->CommandRequested(CSuePane::HexadecimalDisplay);
    EXPECT_NE(frame->Core().Edit().HexDisplay(), hex);

    CTreeCtrlEx& tree = frame->TreePane()->Tree();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // Both indexes count from 0: the root's child 2 is the Headset 4pole device, and that node's
    // child 2 is its VOIP mode. The mode value packs the two numbers into one, 2 * 65536 + 2 =
    // 131074.
    QTreeWidgetItem* headset4 = root->child(2);
    frame->TreePane()->OnClickItem(headset4);
    EXPECT_EQ(frame->Core().ModeValue(), 0u) << "a device node";
    frame->TreePane()->OnClickItem(headset4->child(2));
    EXPECT_EQ(frame->Core().ModeValue(), 131074u) << "Headset 4pole / VOIP";
    // Clicked once a mode is chosen, because with the value still at 0 "unchanged" and "set to 0"
    // would look the same.
    frame->TreePane()->OnClickItem(root);
    EXPECT_EQ(frame->Core().ModeValue(), 131074u) << "the root changes nothing";
}

TEST_F(AudioBenchFrameTest, ThePathPaneShowsTheImageAndRereadsItWhenDevice2Connects)
{
    using namespace pathtest;
    suetest::LoadDefinitions(PathDefinitions());
    CAudioBenchFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->PathPane(), nullptr);
    EXPECT_EQ(frame->AudioPathPane()->widget(), frame->PathPane());
    CAudioPathController& path = frame->Core().Path();
    tlv::CTlvFile& image = frame->Core().Image();
    image.SetTypeMap(TypeMap());
    ASSERT_TRUE(tlvtest::Load(image, tlvtest::ImageOf(PathCells())));

    // A new mode value rereads the image through the editing's refresh.
    frame->Core().SetModeValue(kWbHeadset4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return path.ModuleActive(kTxAns); }));
    EXPECT_FALSE(path.ModuleActive(kTxAec));
    EXPECT_TRUE(frame->PathPane()->Dialog().Point(kTxAv)->isChecked());

    // TX AEC active and RX "AV" on in the image: only device 2's connection (status 1) rereads it.
    std::vector<tlvtest::Cell> cells = PathCells();
    // Two cells differ from the first image: a speech value of 0 makes TX AEC active, and a 1 in
    // the log group's cell ticks the RX "AV" point.
    for (tlvtest::Cell& cell : cells) {
        if (cell.type == SpeechType(0x000100, kWbHeadset4))
            cell.value = U16(0);
        if (cell.type == kLogGroup + 4)
            cell.value = {1};
    }
    ASSERT_TRUE(tlvtest::Load(image, tlvtest::ImageOf(cells)));
    // Status 0 comes first as the counter-case: the image already holds the new cells, yet the
    // path keeps its old state, so neither the load nor this status rereads it.
    frame->OnDeviceState(0);
    EXPECT_FALSE(path.ModuleActive(kTxAec));
    // The reread happens within this call, so the checks need no wait.
    frame->OnDeviceState(1);
    EXPECT_TRUE(path.ModuleActive(kTxAec));
    EXPECT_TRUE(frame->PathPane()->Dialog().Point(kRxAv)->isChecked());
}

} // namespace
