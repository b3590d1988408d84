#include "CQueuedPoster.h"

#include <QCoreApplication>
#include <QPointer>

CTaskThread::Poster CQueuedPoster::For(QObject* window)
{
    const QPointer<QObject> guard(window);
    return [guard](CTaskThread::Finish finish) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, finish = std::move(finish)] {
                if (guard)
                    finish();
            },
            Qt::QueuedConnection);
    };
}
