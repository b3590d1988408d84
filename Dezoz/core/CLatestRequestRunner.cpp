/*
 * A single worker thread runs the newest submitted task and reports its text, with m_mutex
 * guarding the one waiting slot, the counters and the quit flag. Submit overwrites the slot and
 * wakes the worker; Process takes the task out through TakeNext, runs it unlocked and compares its
 * number with m_latest before calling back. Cancel raises m_latest without a task, so a request
 * already running fails that comparison.
 */
#include "CLatestRequestRunner.h"

#include "CLog.h"

#include <exception>

CLatestRequestRunner::CLatestRequestRunner(std::string threadName, ResultCallback onResult)
    : CThread(std::move(threadName)), m_onResult(std::move(onResult))
{
    Create();
}

CLatestRequestRunner::~CLatestRequestRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_waiting = nullptr;
    }
    // The worker may be asleep in TakeNext; without this wake the join below would not return.
    m_wake.notify_all();
    StopAndWait();
}

uint64_t CLatestRequestRunner::Submit(Task task)
{
    uint64_t request;
    {
        std::lock_guard lock(m_mutex);
        // With 3 running and 4 waiting, a new request becomes 5, 4 counts as dropped and 3 is
        // discarded when it finishes.
        request = ++m_latest;
        if (m_waiting)
            ++m_dropped;
        m_waiting = std::move(task);
        m_waitingRequest = request;
    }
    m_wake.notify_one();
    return request;
}

void CLatestRequestRunner::Cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_waiting)
        ++m_dropped;
    m_waiting = nullptr;
    ++m_latest;
}

bool CLatestRequestRunner::IsLatest(uint64_t request) const
{
    std::lock_guard lock(m_mutex);
    return request == m_latest;
}

uint64_t CLatestRequestRunner::DroppedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

uint64_t CLatestRequestRunner::DiscardedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_discarded;
}

bool CLatestRequestRunner::TakeNext(uint64_t& request, Task& task)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_quit || m_waiting; });
    if (m_quit)
        return false;
    request = m_waitingRequest;
    task = std::move(m_waiting);
    // A moved-from std::function may still test as set, so the slot is emptied explicitly.
    m_waiting = nullptr;
    return true;
}

void CLatestRequestRunner::Process()
{
    uint64_t request = 0;
    Task task;
    while (TakeNext(request, task)) {
        std::string result;
        try {
            result = task();
        } catch (const std::exception& e) {
            ZLOG_WARNING("request %llu failed: %s", static_cast<unsigned long long>(request), e.what());
            // A failed request gets no callback and enters neither counter.
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            if (request != m_latest) {
                ++m_discarded;
                continue;
            }
        }
        // The lock is released by now, so the callback may call Submit or IsLatest.
        if (m_onResult)
            m_onResult(request, result);
    }
}
