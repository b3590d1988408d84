/*
 * Carries messages posted by worker threads to an IMessageProc on this object's thread. Post
 * queues an event, event passes it to m_map, and the map's entry calls Handle, which looks the
 * handler up again at delivery. Nothing can be posted until Create has bound a handler.
 */
#include "CGUIWindow.h"

#include "core/TraceDeckMessages.h"
#include "ui/CWindowMessageEvent.h"

#include <QCoreApplication>

CGUIWindow::CGUIWindow(QObject* parent) : QObject(parent)
{
    for (unsigned message = WM_TD_FIRST; message <= WM_TD_LAST; ++message)
        m_map.On(message, [this, message](WPARAM wParam, LPARAM lParam) { return Handle(message, wParam, lParam); });
}

CGUIWindow::~CGUIWindow()
{
    m_handler = nullptr;
}

bool CGUIWindow::Create(IMessageProc* handler)
{
    IMessageProc* none = nullptr;
    // Test and set are one atomic step, so of two competing calls only one binds its handler.
    return handler && m_handler.compare_exchange_strong(none, handler);
}

void CGUIWindow::Destroy()
{
    if (!m_handler.load())
        return;
    // The queue is emptied while the handler is still set; the other way round, Handle would drop
    // these messages.
    QCoreApplication::sendPostedEvents(this, CWindowMessageEvent::EventType());
    m_handler = nullptr;
}

bool CGUIWindow::Post(unsigned message, uint64_t wParam, int64_t lParam)
{
    if (!m_handler.load())
        return false;
    return PostWindowMessage(this, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

bool CGUIWindow::event(QEvent* event)
{
    if (CWindowMessageEvent::From(event))
        return m_map.Dispatch(event) || true; // a message nobody handles is dropped
    return QObject::event(event);
}

LRESULT CGUIWindow::Handle(unsigned message, WPARAM wParam, LPARAM lParam)
{
    IMessageProc* handler = m_handler.load();
    if (!handler)
        return 0;
    bool handled = true;
    return handler->OnMessage(message, wParam, lParam, handled);
}

WorkerSinkFactory CGUIWindow::Factory()
{
    return [](IMessageProc& handler) -> std::unique_ptr<IWorkerEventSink> {
        auto window = std::make_unique<CGUIWindow>();
        window->Create(&handler);
        return window;
    };
}
