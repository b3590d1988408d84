#include "ui/CWindowMessageEvent.h"
#include "ui/CWindowMessageMap.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A window that records what it receives and answers wParam + lParam.
class CRecorder : public QObject {
public:
    CRecorder()
    {
        m_map.On(WM_USER + 201, [this](WPARAM w, LPARAM l) {
            m_seen.push_back({w, l});
            m_threads.push_back(QThread::currentThread());
            return static_cast<LRESULT>(w) + l;
        });
    }
    bool event(QEvent* e) override { return m_map.Dispatch(e) || QObject::event(e); }

    std::vector<std::pair<WPARAM, LPARAM>> m_seen;
    std::vector<QThread*> m_threads;

private:
    CWindowMessageMap m_map;
};

} // namespace

TEST(CWindowMessageEventTest, PostedMessagesArriveInOrderWithTheirParameters)
{
    CRecorder window;
    EXPECT_TRUE(PostWindowMessage(&window, WM_USER + 201, 1, -1));
    EXPECT_TRUE(PostWindowMessage(&window, WM_USER + 201, 2, 0x7FFF0000));
    EXPECT_TRUE(PostWindowMessage(&window, WM_USER + 202, 3, 3)); // no handler: ignored
    EXPECT_FALSE(PostWindowMessage(nullptr, WM_USER + 201));
    EXPECT_TRUE(window.m_seen.empty()) << "posting never runs the handler in place";
    QCoreApplication::processEvents();
    ASSERT_EQ(window.m_seen.size(), 2u);
    EXPECT_EQ(window.m_seen[0], (std::pair<WPARAM, LPARAM>{1, -1}));
    EXPECT_EQ(window.m_seen[1], (std::pair<WPARAM, LPARAM>{2, 0x7FFF0000}));
}

TEST(CWindowMessageEventTest, SendReturnsTheResultOnTheWindowsThread)
{
    CRecorder window;
    EXPECT_EQ(SendWindowMessage(&window, WM_USER + 201, 40, 2), 42);
    EXPECT_EQ(SendWindowMessage(&window, WM_USER + 203, 40, 2), 0) << "no handler";

    LRESULT fromWorker = 0;
    std::thread worker([&] { fromWorker = SendWindowMessage(&window, WM_USER + 201, 5, 6); });
    // The user-interface thread must run its loop for the worker's send to be handled.
    while (window.m_seen.size() < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(fromWorker, 11);
    EXPECT_EQ(window.m_threads.back(), QThread::currentThread());
}

TEST(CWindowMessageEventTest, OtherEventsAreNotWindowMessages)
{
    CWindowMessageEvent e(WM_USER + 7, 1, 2);
    EXPECT_EQ(CWindowMessageEvent::From(&e), &e);
    QEvent other(QEvent::User);
    EXPECT_EQ(CWindowMessageEvent::From(&other), nullptr);
}
