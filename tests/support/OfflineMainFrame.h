#pragma once
// An offline main window made and started as the program does it, for the tests of windows
// the main window opens.
#include "CMainFrame.h"
#include "CModuleHost.h"

#include "core/ImcMessageIds.h"
#include "trace/filter/CDeviceIDFilter.h"

#include <ImcTestSupport.h>

#include <QCoreApplication>

#include <memory>

namespace zirktest {

// Create announces every device slot as disabled through the IMC dispatcher, and the start-up
// that follows registers the session's listener, which takes such a slot away. On a slow
// machine the announcement could still be on its way then and undo a slot the test sets up
// afterwards: the window is started only once the announcement has been handed out.
inline std::unique_ptr<CMainFrame> StartedOfflineFrame()
{
    ImcProbe announcement({IMC_DEVICE_CHANGED});
    auto frame = std::make_unique<CMainFrame>();
    frame->Modules().SetModuleTable({});
    if (!frame->Create() || !announcement.WaitFor(CDeviceIDFilter::kDevices))
        return nullptr;
    frame->show();
    frame->SetCmdLine({"ZIRK", "-b", "-s"});
    QCoreApplication::processEvents();
    return frame;
}

} // namespace zirktest
