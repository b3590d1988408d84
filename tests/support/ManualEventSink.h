#pragma once
// Event sinks for core tests: what workers post is queued until the test, playing the
// user-interface thread, drains it; the handlers then run on the test's thread. Header-only:
// any test program linked with Dezoz can include it.
#include "core/IWorkerEventSink.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace zirktest {

class ManualEventSink;

// What the sinks of one test share: their list and one signal for "something was posted".
struct ManualEventSinkHub {
    std::mutex mutex;
    std::condition_variable posted;
    std::set<ManualEventSink*> sinks;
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
        m_hub->sinks.insert(this);
    }
    // Drops what is still queued: no handler runs for it.
    ~ManualEventSink() override
    {
        std::lock_guard lock(m_hub->mutex);
        m_hub->sinks.erase(this);
    }
    ManualEventSink(const ManualEventSink&) = delete;
    ManualEventSink& operator=(const ManualEventSink&) = delete;

    bool Post(unsigned message, uint64_t wParam, int64_t lParam) override
    {
        {
            std::lock_guard lock(m_hub->mutex);
            if (!m_handler)
                return false;
            m_queue.push_back({message, wParam, lParam});
            m_posted.push_back({message, wParam, lParam});
        }
        m_hub->posted.notify_all();
        return true;
    }

    // Runs the queued events (and those their handlers post) here; how many ran.
    size_t Drain()
    {
        size_t ran = 0;
        for (;;) {
            Event event;
            IMessageProc* handler;
            {
                std::lock_guard lock(m_hub->mutex);
                if (m_queue.empty())
                    return ran;
                event = m_queue.front();
                m_queue.pop_front();
                handler = m_handler;
            }
            bool handled = true;
            handler->OnMessage(event.message, event.wParam, event.lParam, handled);
            ++ran;
        }
    }
    size_t Pending() const
    {
        std::lock_guard lock(m_hub->mutex);
        return m_queue.size();
    }
    // Everything posted so far, drained or not.
    std::vector<Event> Posted() const
    {
        std::lock_guard lock(m_hub->mutex);
        return m_posted;
    }

private:
    friend class ManualEventSinks;

    std::shared_ptr<ManualEventSinkHub> m_hub;
    IMessageProc* m_handler;
    std::deque<Event> m_queue;   // under the hub's mutex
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

    // Runs every queued event of every living sink, in posting order per sink; how many ran.
    size_t DrainAll()
    {
        size_t ran = 0;
        for (;;) {
            ManualEventSink* next = nullptr;
            {
                std::lock_guard lock(m_hub->mutex);
                for (ManualEventSink* sink : m_hub->sinks)
                    if (!sink->m_queue.empty()) {
                        next = sink;
                        break;
                    }
            }
            if (!next)
                return ran;
            ran += next->Drain();
        }
    }

    // Drains as events come until the condition holds (checked after each drain and every few
    // milliseconds); false when the time ran out first.
    template <class Condition>
    bool DrainUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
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
            m_hub->posted.wait_for(lock, std::chrono::milliseconds(5), [&] {
                for (ManualEventSink* sink : m_hub->sinks)
                    if (!sink->m_queue.empty())
                        return true;
                return false;
            });
        }
    }

    size_t SinkCount() const
    {
        std::lock_guard lock(m_hub->mutex);
        return m_hub->sinks.size();
    }

private:
    std::shared_ptr<ManualEventSinkHub> m_hub = std::make_shared<ManualEventSinkHub>();
};

} // namespace zirktest
