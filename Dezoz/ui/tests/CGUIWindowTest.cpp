/*
 * Checks that messages posted to a CGUIWindow, from a worker or from the window's own thread,
 * reach the one handler bound to it. Handler records what arrives, and Pump runs the Qt events by
 * hand, because a worker's post stays queued until then. Workers are joined before Pump, so the
 * expected counts do not depend on timing.
 */
#include "ui/CGUIWindow.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Two modules' numbers: the window serves every module's block.
constexpr unsigned kReadBegin = WM_USER + 451;
constexpr unsigned kReadEnd = WM_USER + 452;
constexpr unsigned kRowsReady = WM_USER + 446;
constexpr unsigned kPlayState = WM_USER + 605;

struct Handler : IMessageProc {
    struct Seen {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
        QThread* thread;
    };
    std::vector<Seen> seen;
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        // No lock guards the vector, so this relies on the window calling it on the same thread
        // that later reads seen.
        seen.push_back({message, wParam, lParam, QThread::currentThread()});
        handled = true;
        return 0;
    }
};

void Pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(CGUIWindowTest, AWorkersPostsRunItsHandlerOnTheWindowsThreadWithWholeNumbers)
{
    Handler handler, other;
    CGUIWindow window;
    ASSERT_TRUE(window.Create(&handler));
    EXPECT_FALSE(window.Create(&other)) << "the first handler stays";
    // 2^32 + 10 is 4294967306. Cut to 32 bits it would arrive as 10, so the comparison catches a
    // narrowed wParam.
    const uint64_t big = (uint64_t{1} << 32) + 10;
    std::thread worker([&] {
        EXPECT_TRUE(window.Post(kReadBegin, big, 1));
        EXPECT_TRUE(window.Post(kPlayState, big + 999, 1));
    });
    worker.join();
    Pump();
    ASSERT_EQ(handler.seen.size(), 2u);
    EXPECT_EQ(handler.seen[0].message, kReadBegin);
    EXPECT_EQ(handler.seen[0].wParam, big);
    EXPECT_EQ(handler.seen[1].message, kPlayState);
    EXPECT_EQ(handler.seen[1].wParam, big + 999);
    EXPECT_EQ(handler.seen[1].thread, QThread::currentThread());
    EXPECT_TRUE(other.seen.empty());
}

TEST(CGUIWindowTest, APostJustBeforeTheEndIsHandledOnceOrNotAtAll)
{
    Handler handler;
    {
        // Destroy hands what waits to the handler, once.
        CGUIWindow window;
        window.Create(&handler);
        window.Post(kRowsReady, 0, 0);
        window.Destroy();
        EXPECT_EQ(handler.seen.size(), 1u);
        EXPECT_FALSE(window.Post(kRowsReady, 0, 0)) << "no handler after Destroy";
        Pump();
        EXPECT_EQ(handler.seen.size(), 1u);
    }
    handler.seen.clear();
    {
        // Destruction drops it.
        auto window = std::make_unique<CGUIWindow>();
        window->Create(&handler);
        std::thread worker([&] { window->Post(kRowsReady, 0, 0); });
        worker.join();
        // The window goes while its post is still queued, so Pump must find nothing left to
        // deliver to the handler, which outlives it.
        window.reset();
        Pump();
        EXPECT_TRUE(handler.seen.empty());
    }
    {
        // A sink the factory made is bound to its handler.
        auto sink = CGUIWindow::Factory()(handler);
        EXPECT_TRUE(sink->Post(kReadEnd, 0, 0));
        Pump();
        ASSERT_EQ(handler.seen.size(), 1u);
        EXPECT_EQ(handler.seen[0].message, kReadEnd);
    }
}
