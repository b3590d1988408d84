#pragma once
#include "core/CMessageRef.h"
#include "ui/WindowMessage.h"

#include <QEvent>

#include <future>

class QObject;

// A window message (number, wParam, lParam) travelling as a Qt event to the receiving
// object's thread. A sent message carries its handler's result back. A posted message may
// carry an IMC message (as its lParam): the event holds one reference for the handler, which
// takes it and releases it; an event that goes unhandled (no handler, receiver gone) releases it.
class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam);
    CWindowMessageEvent(unsigned message, WPARAM wParam, CMessageRef<CMessage> imc);
    ~CWindowMessageEvent() override;
    CWindowMessageEvent(const CWindowMessageEvent&) = delete;
    CWindowMessageEvent& operator=(const CWindowMessageEvent&) = delete;

    static QEvent::Type EventType();
    // The event as a window message, or null when it is some other event.
    static CWindowMessageEvent* From(QEvent* event);

    unsigned Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    LRESULT Result() const { return m_result; }
    void SetResult(LRESULT result) { m_result = result; }
    // The carried IMC message with the event's reference; empty when there is none or a
    // handler took it already.
    CMessageRef<CMessage> TakeImcMessage() { return std::move(m_imc); }
    // A sender on another thread waits on this: the event's end (handled or dropped) answers
    // it with the result.
    void AnswerTo(std::promise<LRESULT>* reply) { m_reply = reply; }

private:
    unsigned m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
    CMessageRef<CMessage> m_imc;
    std::promise<LRESULT>* m_reply = nullptr;
};

// Queues the message for the receiver's thread and returns at once; false without a receiver.
bool PostWindowMessage(QObject* receiver, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
// The same for a message that carries an IMC message: adds the reference the handler
// releases; the caller keeps its own. False, and nothing added, without a receiver.
bool PostImcWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, CMessage* imc);

// Runs the receiver's handler on its thread and returns the handler's result. From another
// thread this blocks until the user-interface thread has handled it: never call it holding a lock.
LRESULT SendWindowMessage(QObject* receiver, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
