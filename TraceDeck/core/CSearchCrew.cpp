/*
 * Runs one piece of work on several long-lived threads at once. Run publishes the work under the
 * mutex as a new round, does member 0's share itself and waits for the busy count to reach zero;
 * Serve, the loop of each helper, waits for a round it has not seen, works unlocked and counts
 * itself off.
 */
#include "CSearchCrew.h"

#include "core/CLog.h"
#include "platform/CThreadName.h"

#include <system_error>

CSearchCrew::CSearchCrew(size_t helpers, const std::string& name)
{
    for (size_t member = 1; member <= helpers; ++member) {
        try {
            m_threads.emplace_back([this, member, name] {
                // The owner's priority: each batch waits for its slowest member, so one member
                // in a lower class than the rest would hold the whole crew on a busy machine.
                CThreadName::SetCurrent(name + std::to_string(member));
                Serve(member);
            });
        } catch (const std::system_error& e) {
            // Fewer helpers: the owner does their share.
            ZLOG_WARNING("cannot start thread %s%zu: %s", name.c_str(), member, e.what());
            break;
        }
    }
}

CSearchCrew::~CSearchCrew()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a helper about to sleep cannot miss the wake-up.
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void CSearchCrew::Run(const std::function<void(size_t)>& work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work = &work;
        m_busy = m_threads.size();
        m_error = nullptr;
        ++m_round;
    }
    m_start.notify_all();
    std::exception_ptr own;
    try {
        work(0);
    } catch (...) {
        // Held back until the helpers are done, as they still use the caller's work.
        own = std::current_exception();
    }
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_busy == 0; });
    m_work = nullptr;
    if (own)
        std::rethrow_exception(own);
    if (m_error)
        std::rethrow_exception(m_error);
}

void CSearchCrew::Serve(size_t member)
{
    // Matches m_round before the first Run, so a helper that gets here late still takes round 1 as
    // new.
    unsigned long seen = 0;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_start.wait(lock, [&] { return m_quit || m_round != seen; });
        if (m_quit)
            return;
        seen = m_round;
        const std::function<void(size_t)>& work = *m_work;
        lock.unlock();
        std::exception_ptr error;
        try {
            work(member);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        // Only the first helper error is kept, and Run prefers the owner's own.
        if (error && !m_error)
            m_error = error;
        if (--m_busy == 0)
            m_done.notify_one();
    }
}
