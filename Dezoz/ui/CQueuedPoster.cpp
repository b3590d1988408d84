#include "CQueuedPoster.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

// Qt's queue of posted events is not instrumented, so ThreadSanitizer cannot see that a finish
// step made on the worker is read on the window's thread only after postEvent handed it over;
// the hand-over is told to it here, as for the window messages.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace {

void HandOver([[maybe_unused]] void* what)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(what);
#endif
}

void TakeOver([[maybe_unused]] void* what)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(what);
#endif
}

// One finish step on its way to the window's thread, with a guard of its window.
class CFinishEvent : public QEvent {
public:
    CFinishEvent(const QPointer<QObject>& window, CTaskThread::Finish finish)
        : QEvent(Type()), m_window(window), m_finish(std::move(finish))
    {
    }
    ~CFinishEvent() override { TakeOver(this); } // also when it was never delivered

    // A queued call, as the steps were posted before: whoever runs the queued calls runs them.
    // Only our receiver gets these, and it never hands them to QObject::event.
    static QEvent::Type Type() { return QEvent::MetaCall; }
    // Runs the step unless its window is gone by now.
    void Run()
    {
        if (m_window && m_finish)
            m_finish();
    }

private:
    QPointer<QObject> m_window;
    CTaskThread::Finish m_finish;
};

// The application's child that takes the finish steps on its thread; it lives as long as the
// application, so a worker may post after the window is gone.
class CFinishReceiver : public QObject {
public:
    explicit CFinishReceiver(QObject* application) : QObject(application) {}

    bool event(QEvent* event) override
    {
        TakeOver(event);
        auto* finish = dynamic_cast<CFinishEvent*>(event);
        if (!finish)
            return QObject::event(event);
        finish->Run();
        return true;
    }
};

CFinishReceiver* Receiver(QCoreApplication* application)
{
    for (QObject* child : application->children())
        if (auto* receiver = dynamic_cast<CFinishReceiver*>(child))
            return receiver;
    return new CFinishReceiver(application);
}

} // namespace

CTaskThread::Poster CQueuedPoster::For(QObject* window)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return [](CTaskThread::Finish) {};
    const QPointer<QObject> guard(window);
    QObject* receiver = Receiver(application);
    return [guard, receiver](CTaskThread::Finish finish) {
        if (!QCoreApplication::instance())
            return; // the program is ending: no window is left to run the step
        auto* event = new CFinishEvent(guard, std::move(finish));
        HandOver(event);
        QCoreApplication::postEvent(receiver, event);
    };
}
