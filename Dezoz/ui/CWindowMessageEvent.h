#pragma once
#include "ui/WindowMessage.h"

#include <QEvent>

class QObject;

// A window message (number, wParam, lParam) travelling as a Qt event to the receiving
// object's thread. A sent message carries its handler's result back.
class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam);

    static QEvent::Type EventType();
    // The event as a window message, or null when it is some other event.
    static CWindowMessageEvent* From(QEvent* event);

    unsigned Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    LRESULT Result() const { return m_result; }
    void SetResult(LRESULT result) { m_result = result; }

private:
    unsigned m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
};

// Queues the message for the receiver's thread and returns at once; false without a receiver.
bool PostWindowMessage(QObject* receiver, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs the receiver's handler on its thread and returns the handler's result. From another
// thread this blocks until the user-interface thread has handled it: never call it holding a lock.
LRESULT SendWindowMessage(QObject* receiver, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
