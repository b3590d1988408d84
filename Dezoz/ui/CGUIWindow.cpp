/*
 * Carries messages posted from other threads to one handler on this object's thread. Posting
 * queues an event on the object, and event() unpacks it, calls the handler and stores the result
 * in the event. The atomic handler pointer is the shared state: while it is null, posts are
 * refused and events still arriving are dropped.
 */
#include "CGUIWindow.h"

#include "ui/CWindowMessageEvent.h"

#include <QCoreApplication>

CGUIWindow::CGUIWindow(QObject* parent) : QObject(parent) {}

CGUIWindow::~CGUIWindow()
{
    m_handler = nullptr;
}

bool CGUIWindow::Create(IMessageProc* handler)
{
    IMessageProc* none = nullptr;
    return handler && m_handler.compare_exchange_strong(none, handler);
}

void CGUIWindow::Destroy()
{
    if (!m_handler.load())
        return;
    // Must come before the pointer is cleared, or the queued messages would find no handler.
    QCoreApplication::sendPostedEvents(this, CWindowMessageEvent::EventType());
    m_handler = nullptr;
}

bool CGUIWindow::Post(unsigned message, uint64_t wParam, int64_t lParam)
{
    if (!m_handler.load())
        return false;
    return PostWindowMessage(this, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

// A message the handler does not know is dropped.
bool CGUIWindow::event(QEvent* event)
{
    CWindowMessageEvent* message = CWindowMessageEvent::From(event);
    if (!message)
        return QObject::event(event);
    if (IMessageProc* handler = m_handler.load()) {
        bool handled = true;
        message->SetResult(handler->OnMessage(message->Message(), message->WParam(), message->LParam(), handled));
    }
    return true;
}

WorkerSinkFactory CGUIWindow::Factory()
{
    return [](IMessageProc& handler) -> std::unique_ptr<IWorkerEventSink> {
        auto window = std::make_unique<CGUIWindow>();
        window->Create(&handler);
        return window;
    };
}
