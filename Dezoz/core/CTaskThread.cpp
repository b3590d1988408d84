/*
 * Runs queued tasks one after another on a worker thread and passes each finish step to the task's
 * poster. Run adds to the queue and Loop takes from its front; the mutex guards the queue and both
 * flags, and one condition variable tells the worker of new work and WaitIdle of progress.
 */
#include "CTaskThread.h"

#include "core/CLog.h"
#include "platform/CThreadName.h"

#include <exception>

CTaskThread::CTaskThread(std::string name, Poster poster, CThreadPriority::Role role)
    : m_name(std::move(name)), m_poster(std::move(poster)), m_role(role)
{
}

CTaskThread::~CTaskThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_tasks.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CTaskThread::Run(Work work)
{
    Run(std::move(work), m_poster);
}

void CTaskThread::Run(Work work, Poster poster)
{
    std::lock_guard lock(m_mutex);
    if (m_quit)
        return;
    m_tasks.push_back({std::move(work), std::move(poster)});
    // Checked under the mutex, so two first calls cannot start two threads.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); });
    m_changed.notify_all();
}

size_t CTaskThread::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size() + (m_running ? 1 : 0);
}

bool CTaskThread::WaitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_tasks.empty() && !m_running; });
}

void CTaskThread::Loop()
{
    CThreadName::SetCurrent(m_name);
    CThreadPriority::SetCurrent(m_role);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
        if (m_quit)
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        lock.unlock();
        Finish finish;
        try {
            finish = task.work();
        } catch (const std::exception& e) {
            ZLOG_ERROR("%s: a task failed: %s", m_name.c_str(), e.what());
        }
        // Posted while m_running is still true, so once WaitIdle succeeds, the finish steps have
        // been handed over, though not necessarily run.
        if (finish && task.poster)
            task.poster(std::move(finish));
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}
