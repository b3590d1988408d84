#pragma once
#include "CATFilterExchange.h"

#include <functional>
#include <memory>
#include <mutex>

class QObject;

// Hands the exchange's answers, which arrive on its worker thread, to a widget's thread as
// queued calls. Close (also the destructor) shuts the gate: an answer arriving later is
// dropped, and one already queued goes with the widget. The widget closes it first thing in
// its destructor.
class CQueuedAnswer {
public:
    using OnAnswer = std::function<void(const CATFilterExchange::Answer&)>;

    explicit CQueuedAnswer(QObject* target);
    ~CQueuedAnswer();
    CQueuedAnswer(const CQueuedAnswer&) = delete;
    CQueuedAnswer& operator=(const CQueuedAnswer&) = delete;

    CATFilterExchange::Done Wrap(OnAnswer onAnswer) const;
    void Close();

private:
    struct Gate {
        std::mutex mutex;
        QObject* target = nullptr;
    };
    std::shared_ptr<Gate> m_gate;
};
