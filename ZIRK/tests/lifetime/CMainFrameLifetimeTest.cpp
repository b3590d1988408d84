// The main window destroyed while the device-link library's thread keeps reporting throughput
// (a sample every 10 ms here): its shutdown takes the callback away and detaches the window
// before it goes, so no post reaches a destroyed window. Built in the ASan tree too, where a
// post to a window that is gone is a use after free.
#include "CMainFrame.h"

#include "core/CXMLAdapter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(CMainFrameLifetimeTest, DestroyedWhileTheLibraryReportsThroughput)
{
    CXMLAdapter& config = CXMLAdapter::Instance(CXMLAdapter::DefaultFileName());
    config.SetInt("Communications\\ThroughputPeriodMs", 10);
    config.Flush();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->show();
        frame->SetCmdLine({"ZIRK", "-c", "-s"});
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame->IsOnline());
        // A sample has reached the window: the library's thread is calling.
        ASSERT_TRUE(ProcessEventsUntil([&] { return frame->PaneText(1) == "0.0 Kbps"; }, 30s));
        frame.reset();
        // Whatever was posted before the window went is delivered or dropped now.
        const auto until = std::chrono::steady_clock::now() + 100ms;
        ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; }, 5s);
    }
}
