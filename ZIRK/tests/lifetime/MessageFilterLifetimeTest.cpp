// The message filter window listens to the filter it edits. Closed by a database change
// (WM_USER+213), or gone with the main window while the filter manager keeps its set, it has
// detached itself: opening or closing every filter afterwards reaches no destroyed window.
// Built in the ASan tree too, where such a call is a use after free.
#include "CMainFrame.h"
#include "CMessageFilterEditor.h"
#include "COmnitraceFilterDlg.h"
#include "CommandIds.h"
#include "IMainFrameMessages.h"

#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <QCoreApplication>
#include <OfflineMainFrame.h>
#include <SampleDatabaseSupport.h>
#include <ZirkTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace filterlifetimetest {

// An offline main window whose slot 0 speaks the trace protocol.
class MessageFilterLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR));
        frame = zirktest::StartedOfflineFrame();
        ASSERT_NE(frame, nullptr);
        CDeviceIDFilter::Instance().RemoveAllDeviceID();
        CDeviceIDFilter::Instance().AddDeviceID(0, 1);
    }
    void TearDown() override
    {
        frame.reset();
        CDeviceIDFilter::Instance().RemoveAllDeviceID();
        filters.DeleteOldFilter(0);
    }

    CFilterMgr& filters = CFilterMgr::Instance();
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MessageFilterLifetimeTest, ClosedWindowsAreNotCalledByTheFilter)
{
    // Closed through the database change, which builds the filters anew.
    ASSERT_TRUE(frame->SendCommand(ID_FILTER_SHOWFILTERWINDOW));
    ASSERT_NE(frame->MessageFilterDlg(), nullptr);
    IMainFrameMessages::PostDatabaseChanged(frame.get(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->MessageFilterDlg(), nullptr);
    filters.OpenEntireFilter();
    filters.CloseEntireFilter();

    // Gone with the main window while the manager's set lives on.
    ASSERT_TRUE(frame->SendCommand(ID_FILTER_SHOWFILTERWINDOW));
    ASSERT_NE(frame->MessageFilterDlg(), nullptr);
    const auto set = filters.GetAllFilter(0);
    frame.reset();
    ASSERT_EQ(filters.GetAllFilter(0), set);
    filters.OpenEntireFilter();
    filters.CloseEntireFilter();
}

// Closed by a database change while its tree is half made and its file job reads a long file:
// the window waits for the job, and nothing the job or the batches left behind reaches it.
TEST_F(MessageFilterLifetimeTest, AWindowClosedMidFillAndMidLoadLeavesNothingBehind)
{
    zirktest::TempDir dir;

    ASSERT_TRUE(frame->SendCommand(ID_FILTER_SHOWFILTERWINDOW));
    COmnitraceFilterDlg* dialog = frame->MessageFilterDlg();
    ASSERT_NE(dialog, nullptr);
    dialog->Editor().Batches().SetBatchSize(3);
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog->Editor().Batches().Whole());
    std::string text = "[Omnitrace_Filters]\r\n";
    const COmnitraceFilterTree& tree = dialog->Editor().Tree();
    for (int round = 0; round < 300; ++round) {
        for (int node = 0; node < static_cast<int>(tree.Nodes().size()); ++node) {
            if (!tree.At(node).leaf)
                continue;
            std::string core, module, name;
            tree.PathOf(node, core, module, name);
            text += core + "," + module + "," + name + ",1\r\n";
        }
    }
    const std::string path = dir / "long.csv";
    zirktest::WriteFile(path, text);
    dialog->LoadFrom(path);
    ASSERT_TRUE(dialog->Editor().FileBusy());

    IMainFrameMessages::PostDatabaseChanged(frame.get(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->MessageFilterDlg(), nullptr);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    filters.OpenEntireFilter();
    filters.CloseEntireFilter();
}

} // namespace filterlifetimetest
