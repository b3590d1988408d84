#include "CWindowMessageEvent.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

CWindowMessageEvent::CWindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

CWindowMessageEvent::CWindowMessageEvent(unsigned message, WPARAM wParam, CMessageRef<CMessage> imc)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(reinterpret_cast<LPARAM>(imc.Get())),
      m_imc(std::move(imc))
{
}

CWindowMessageEvent::~CWindowMessageEvent() = default;

QEvent::Type CWindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CWindowMessageEvent* CWindowMessageEvent::From(QEvent* event)
{
    if (!event || event->type() != EventType())
        return nullptr;
    return static_cast<CWindowMessageEvent*>(event);
}

bool PostWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new CWindowMessageEvent(message, wParam, lParam));
    return true;
}

bool PostImcWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, CMessage* imc)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new CWindowMessageEvent(message, wParam, CMessageRef<CMessage>::Share(imc)));
    return true;
}

LRESULT SendWindowMessage(QObject* receiver, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!receiver)
        return 0;
    CWindowMessageEvent event(message, wParam, lParam);
    if (receiver->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(receiver, &event);
    } else {
        QMetaObject::invokeMethod(
            receiver, [receiver, &event] { QCoreApplication::sendEvent(receiver, &event); },
            Qt::BlockingQueuedConnection);
    }
    return event.Result();
}
