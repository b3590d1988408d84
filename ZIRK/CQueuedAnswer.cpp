/*
 * Each wrapped callback shares ownership of the gate, so it can still be called after this object
 * is gone and then does nothing.
 */
#include "CQueuedAnswer.h"

#include <QMetaObject>
#include <QObject>

CQueuedAnswer::CQueuedAnswer(QObject* target) : m_gate(std::make_shared<Gate>())
{
    m_gate->target = target;
}

CQueuedAnswer::~CQueuedAnswer()
{
    Close();
}

void CQueuedAnswer::Close()
{
    std::lock_guard lock(m_gate->mutex);
    m_gate->target = nullptr;
}

CATFilterExchange::Done CQueuedAnswer::Wrap(OnAnswer onAnswer) const
{
    return [gate = m_gate, onAnswer = std::move(onAnswer)](const CATFilterExchange::Answer& answer) {
        // The lock is held across the post, so Close cannot return while a call is being queued to
        // the target.
        std::lock_guard lock(gate->mutex);
        if (gate->target)
            QMetaObject::invokeMethod(gate->target, [onAnswer, answer] { onAnswer(answer); }, Qt::QueuedConnection);
    };
}
