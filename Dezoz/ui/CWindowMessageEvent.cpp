#include "CWindowMessageEvent.h"

#include <QCoreApplication>
#include <QThread>

// Qt's queue of posted events is not instrumented, so ThreadSanitizer cannot see that a message
// made on a worker is read on the receiver's thread only after postEvent handed it over; the
// hand-over is told to it here.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace {

void HandOver(QObject* receiver, CWindowMessageEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(receiver, event);
}

void TakeOver([[maybe_unused]] QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
}

} // namespace

CWindowMessageEvent::CWindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

CWindowMessageEvent::CWindowMessageEvent(unsigned message, WPARAM wParam, CMessageRef<CMessage> imc)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(reinterpret_cast<LPARAM>(imc.Get())),
      m_imc(std::move(imc))
{
}

CWindowMessageEvent::~CWindowMessageEvent()
{
    if (!m_reply)
        return;
    TakeOver(this); // also when no handler looked at it
    m_reply->set_value(m_result);
}

QEvent::Type CWindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CWindowMessageEvent* CWindowMessageEvent::From(QEvent* event)
{
    if (!event)
        return nullptr;
    TakeOver(event);
    if (event->type() != EventType())
        return nullptr;
    return static_cast<CWindowMessageEvent*>(event);
}

bool PostWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!receiver)
        return false;
    HandOver(receiver, new CWindowMessageEvent(message, wParam, lParam));
    return true;
}

bool PostImcWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, CMessage* imc)
{
    if (!receiver)
        return false;
    HandOver(receiver, new CWindowMessageEvent(message, wParam, CMessageRef<CMessage>::Share(imc)));
    return true;
}

LRESULT SendWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!receiver)
        return 0;
    if (receiver->thread() == QThread::currentThread()) {
        CWindowMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(receiver, &event);
        return event.Result();
    }
    // From another thread the message travels as a posted one, so the sanitizer is told of the
    // hand-over (and of what lParam points to), and its end answers the waiting sender.
    std::promise<LRESULT> reply;
    std::future<LRESULT> answer = reply.get_future();
    auto* sent = new CWindowMessageEvent(message, wParam, lParam);
    sent->AnswerTo(&reply);
    HandOver(receiver, sent);
    return answer.get();
}
