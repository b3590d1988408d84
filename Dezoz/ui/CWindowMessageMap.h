#pragma once
#include "ui/WindowMessage.h"

#include <functional>
#include <unordered_map>

class QEvent;

// A window's message map: the handler of each message number.
class CWindowMessageMap {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    void On(unsigned message, Handler handler);
    // Runs the handler of a window-message event and stores its result in the event;
    // false for other events and for messages without a handler.
    bool Dispatch(QEvent* event) const;

private:
    std::unordered_map<unsigned, Handler> m_handlers;
};
