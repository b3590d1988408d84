#pragma once
// Event sinks for core tests: what workers post is queued until the test, playing the
// user-interface thread, drains it; the handlers then run on the test's thread, in the order
// the events were posted across all the sinks of a test (as one thread's event queue runs
// them). Header-only: any test program linked with Dezoz can include it.
#include "core/IWorkerEventSink.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zirktest {

class ManualEventSink;

// What the sinks of one test share: one queue in posting order and a signal for "posted".
struct ManualEventSinkHub {
    struct Entry {
        ManualEventSink* sink;
        IMessageProc* handler;
        unsigned message;
        uint64_t wParam;
        int64_t lParam;
    };
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<Entry> queue;
    size_t sinks = 0;
};

class ManualEventSink : public IWorkerEventSink {
public:
    struct Event {
        unsigned message;
        uint64_t wParam;
        int64_t lParam;
        bool operator==(const Event&) const = default;
    };

    explicit ManualEventSink(IMessageProc* handler, std::shared_ptr<ManualEventSinkHub> hub = {})
        : m_hub(hub ? std::move(hub) : std::make_shared<ManualEventSinkHub>()), m_handler(handler)
    {
        std::lock_guard lock(m_hub->mutex);
        ++m_hub->sinks;
    }
    // Drops what is still queued: no handler runs for it.
    ~ManualEventSink() override
    {
        std::lock_guard lock(m_hub->mutex);
        --m_hub->sinks;
        auto& q = m_hub->queue;
        q.erase(std::remove_if(q.begin(), q.end(), [this](const auto& e) { return e.sink == this; }), q.end());
    }
    ManualEventSink(const ManualEventSink&) = delete;
    ManualEventSink& operator=(const ManualEventSink&) = delete;

    bool Post(unsigned message, uint64_t wParam, int64_t lParam) override
    {
        {
            std::lock_guard lock(m_hub->mutex);
            if (!m_handler)
                return false;
            m_hub->queue.push_back({this, m_handler, message, wParam, lParam});
            m_posted.push_back({message, wParam, lParam});
        }
        m_hub->posted.notify_all();
        return true;
    }

    // Runs this sink's queued events (and those their handlers post to it) here; how many ran.
    size_t Drain() { return RunQueued(m_hub, this); }
    size_t Pending() const
    {
        std::lock_guard lock(m_hub->mutex);
        return static_cast<size_t>(std::count_if(m_hub->queue.begin(), m_hub->queue.end(),
                                                 [this](const auto& e) { return e.sink == this; }));
    }
    // Everything posted so far, drained or not.
    std::vector<Event> Posted() const
    {
        std::lock_guard lock(m_hub->mutex);
        return m_posted;
    }

    // Runs queued events of the hub in posting order, of one sink or (null) of all.
    static size_t RunQueued(const std::shared_ptr<ManualEventSinkHub>& hub, const ManualEventSink* only)
    {
        size_t ran = 0;
        for (;;) {
            ManualEventSinkHub::Entry entry;
            {
                std::lock_guard lock(hub->mutex);
                auto it = std::find_if(hub->queue.begin(), hub->queue.end(),
                                       [only](const auto& e) { return !only || e.sink == only; });
                if (it == hub->queue.end())
                    return ran;
                entry = *it;
                hub->queue.erase(it);
            }
            bool handled = true;
            entry.handler->OnMessage(entry.message, entry.wParam, entry.lParam, handled);
            ++ran;
        }
    }

private:
    std::shared_ptr<ManualEventSinkHub> m_hub;
    IMessageProc* m_handler;
    std::vector<Event> m_posted; // under the hub's mutex
};

// The sinks of the workers a test makes (WorkerSinkFactory), drained together.
class ManualEventSinks {
public:
    WorkerSinkFactory Factory()
    {
        return [hub = m_hub](IMessageProc& handler) -> std::unique_ptr<IWorkerEventSink> {
            return std::make_unique<ManualEventSink>(&handler, hub);
        };
    }

    // Runs every queued event of every living sink, in posting order; how many ran.
    size_t DrainAll() { return ManualEventSink::RunQueued(m_hub, nullptr); }

    // Drains as events come until the condition holds (checked after each drain and every few
    // milliseconds); false when the time ran out first.
    template <class Condition>
    bool DrainUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            DrainAll();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            // The condition may also turn on what other threads do: look again now and then.
            std::unique_lock lock(m_hub->mutex);
            m_hub->posted.wait_for(lock, std::chrono::milliseconds(5), [&] { return !m_hub->queue.empty(); });
        }
    }

    size_t SinkCount() const
    {
        std::lock_guard lock(m_hub->mutex);
        return m_hub->sinks;
    }

private:
    std::shared_ptr<ManualEventSinkHub> m_hub = std::make_shared<ManualEventSinkHub>();
};

} // namespace zirktest
