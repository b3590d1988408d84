#include "core/CMessage.h"
#include "ui/CWindowMessageEvent.h"
#include "ui/CWindowMessageMap.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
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

// An IMC message that says when it is freed; each id is a class of its own.
template <uint32_t Id>
class CFreedMessage : public CMessage {
public:
    explicit CFreedMessage(bool& freed) : CMessage(Id), m_freed(freed) {}
    ~CFreedMessage() override { m_freed = true; }

private:
    bool& m_freed;
};
using CCountedMessage = CFreedMessage<7001>;
using COtherMessage = CFreedMessage<7002>;

// A window whose handler of WM_USER+206 gets the carried message typed, and keeps it when told to.
class CImcWindow : public QObject {
public:
    CImcWindow()
    {
        m_map.OnImc<CCountedMessage>(WM_USER + 206, [this](WPARAM w, CMessageRef<CCountedMessage> message) {
            m_seen.push_back({w, message.Get()});
            if (m_keep)
                m_kept = std::move(message);
            return 0;
        });
    }
    bool event(QEvent* e) override { return m_map.Dispatch(e) || QObject::event(e); }

    bool m_keep = false;
    CMessageRef<CCountedMessage> m_kept;
    std::vector<std::pair<WPARAM, CMessage*>> m_seen;

private:
    CWindowMessageMap m_map;
};

} // namespace

TEST(CWindowMessageEventTest, ACarriedImcMessageIsReleasedOnceWhetherHandledKeptOrLost)
{
    // Handled: the handler's reference goes with it; the sender's own stays until it lets go.
    {
        bool freed = false;
        auto* message = new CCountedMessage(freed);
        CImcWindow window;
        EXPECT_TRUE(PostImcWindowMessage(&window, WM_USER + 206, 3, message));
        message->DecRef();
        EXPECT_FALSE(freed) << "the posted event holds a reference";
        QCoreApplication::processEvents();
        ASSERT_EQ(window.m_seen.size(), 1u);
        EXPECT_EQ(window.m_seen[0], (std::pair<WPARAM, CMessage*>{3, message}));
        EXPECT_TRUE(freed);
    }
    // Kept by the handler: freed when the handler lets go.
    {
        bool freed = false;
        auto* message = new CCountedMessage(freed);
        CImcWindow window;
        window.m_keep = true;
        PostImcWindowMessage(&window, WM_USER + 206, 0, message);
        message->DecRef();
        QCoreApplication::processEvents();
        EXPECT_FALSE(freed);
        EXPECT_EQ(window.m_kept.Get(), message);
        window.m_kept.Reset();
        EXPECT_TRUE(freed);
    }
    // Never delivered (the receiver went first), or without a handler: released all the same.
    for (unsigned number : {WM_USER + 206, WM_USER + 207}) {
        bool freed = false;
        auto* message = new CCountedMessage(freed);
        auto window = std::make_unique<CImcWindow>();
        PostImcWindowMessage(window.get(), number, 0, message);
        message->DecRef();
        if (number == WM_USER + 206)
            window.reset();
        QCoreApplication::processEvents();
        EXPECT_TRUE(freed) << number;
        if (window) {
            EXPECT_TRUE(window->m_seen.empty());
        }
    }
    // Another class of message: the handler gets none, and the message is released.
    {
        bool freed = false;
        auto* message = new COtherMessage(freed);
        CImcWindow window;
        PostImcWindowMessage(&window, WM_USER + 206, 5, message);
        message->DecRef();
        QCoreApplication::processEvents();
        ASSERT_EQ(window.m_seen.size(), 1u);
        EXPECT_EQ(window.m_seen[0], (std::pair<WPARAM, CMessage*>{5, nullptr}));
        EXPECT_TRUE(freed);
    }
    bool freed = false;
    auto* message = new CCountedMessage(freed);
    EXPECT_FALSE(PostImcWindowMessage(nullptr, WM_USER + 206, 0, message));
    message->DecRef();
    EXPECT_TRUE(freed) << "no reference added without a receiver";
}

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
