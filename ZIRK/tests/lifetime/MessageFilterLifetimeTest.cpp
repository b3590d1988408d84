// The message filter window listens to the filter it edits. Closed by a database change
// (WM_USER+213), or gone with the main window while the filter manager keeps its set, it has
// detached itself: opening or closing every filter afterwards reaches no destroyed window.
// Built in the ASan tree too, where such a call is a use after free.
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "COmnitraceFilterDlg.h"
#include "CommandIds.h"
#include "IMainFrameMessages.h"

#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <QCoreApplication>
#include <SampleDatabaseSupport.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<CMainFrame> OfflineFrame()
{
    auto frame = std::make_unique<CMainFrame>();
    frame->Modules().SetModuleTable({});
    EXPECT_TRUE(frame->Create());
    frame->show();
    frame->SetCmdLine({"ZIRK", "-b", "-s"});
    QCoreApplication::processEvents();
    return frame;
}

} // namespace

TEST(MessageFilterLifetimeTest, ClosedWindowsAreNotCalledByTheFilter)
{
    ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR));
    CFilterMgr& filters = CFilterMgr::Instance();
    auto frame = OfflineFrame();
    CDeviceIDFilter::Instance().RemoveAllDeviceID();
    CDeviceIDFilter::Instance().AddDeviceID(0, 1);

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

    CDeviceIDFilter::Instance().RemoveAllDeviceID();
    filters.DeleteOldFilter(0);
}
