#pragma once
#include "ui/CWindowMessageEvent.h"
#include "ui/WindowMessage.h"

#include <functional>
#include <unordered_map>

class QEvent;

// A window's message map: the handler of each message number.
class CWindowMessageMap {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
    using EventHandler = std::function<LRESULT(CWindowMessageEvent&)>;

    void On(unsigned message, Handler handler);
    void OnEvent(unsigned message, EventHandler handler);
    // A message that carries an IMC message of class T: the handler gets wParam and the
    // event's reference (empty when the message carried none, or one of another class, which
    // is released here) and releases it by dropping it, or keeps the message by keeping it.
    template <class T, class TypedHandler>
    void OnImc(unsigned message, TypedHandler handler)
    {
        OnEvent(message, [handler = std::move(handler)](CWindowMessageEvent& event) {
            CMessageRef<CMessage> carried = event.TakeImcMessage();
            CMessageRef<T> typed;
            if (dynamic_cast<T*>(carried.Get()))
                typed = CMessageRef<T>::Adopt(static_cast<T*>(carried.Release()));
            return handler(event.WParam(), std::move(typed));
        });
    }
    // Runs the handler of a window-message event and stores its result in the event;
    // false for other events and for messages without a handler.
    bool Dispatch(QEvent* event) const;

private:
    std::unordered_map<unsigned, EventHandler> m_handlers;
};
