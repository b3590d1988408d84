/*
 * Looks up handlers by message number in one table; On wraps its two-parameter handler as an event
 * handler, so Dispatch has a single kind to call.
 */
#include "CWindowMessageMap.h"

#include "CWindowMessageEvent.h"

void CWindowMessageMap::On(unsigned message, Handler handler)
{
    OnEvent(message, [handler = std::move(handler)](CWindowMessageEvent& event) {
        return handler(event.WParam(), event.LParam());
    });
}

void CWindowMessageMap::OnEvent(unsigned message, EventHandler handler)
{
    // A later handler for the same number replaces the earlier one.
    m_handlers[message] = std::move(handler);
}

bool CWindowMessageMap::Dispatch(QEvent* event) const
{
    CWindowMessageEvent* msg = CWindowMessageEvent::From(event);
    if (!msg)
        return false;
    auto it = m_handlers.find(msg->Message());
    if (it == m_handlers.end())
        return false;
    // For a sent message this result is what SendWindowMessage returns to the sender.
    msg->SetResult(it->second(*msg));
    return true;
}
