/*
 * Hand queues objects under a mutex and Process swaps the whole queue out and empties it unlocked,
 * so long destructors hold up neither the callers nor the queue.
 */
#include "CDeferredRelease.h"

#include "core/CLog.h"

#include <exception>
#include <utility>

CDeferredRelease::CDeferredRelease() : CThread(kName)
{
    try {
        Create();
        m_running = true;
    } catch (const std::exception& e) {
        ZLOG_WARNING("the release thread did not start, rows are freed where they go: %s", e.what());
    }
}

CDeferredRelease::~CDeferredRelease()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    StopAndWait();
}

void CDeferredRelease::Hand(std::shared_ptr<void> object)
{
    std::unique_lock lock(m_mutex);
    if (!m_running || m_closing) {
        // Unlocked first, so a destructor that hands over something itself cannot deadlock.
        lock.unlock();
        object.reset();
        return;
    }
    m_handed.push_back(std::move(object));
    lock.unlock();
    m_wake.notify_one();
}

void CDeferredRelease::Process()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_handed.empty() || m_closing; });
        // Awake with nothing queued means closing; whatever was queued before that is freed first.
        if (m_handed.empty())
            return;
        std::deque<std::shared_ptr<void>> handed = std::exchange(m_handed, {});
        lock.unlock();
        while (!handed.empty())
            handed.pop_front();
        lock.lock();
    }
}
