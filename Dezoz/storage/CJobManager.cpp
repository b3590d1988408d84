/*
 * Runs queued jobs on worker threads that are started on demand. AddJob queues a job and may start
 * a worker; WaitForJob hands a worker its next job through GetNextJob, which moves the entry to
 * m_running, and OnJobComplete tells the listener and removes it. One non-recursive mutex guards
 * queues, running jobs and workers. Completion and progress listeners are called without it, but
 * cancellation listeners are called with it held. Stop and the destructor close the pool to new
 * jobs, empty the queues and wait for workers to remove themselves.
 */
#include "CJobManager.h"

#include "CJobWorker.h"
#include "IJob.h"
#include "core/CLog.h"

#include <algorithm>
#include <system_error>

namespace {
// The pool whose worker runs on this thread, if any.
thread_local const CJobManager* tWorkerPool = nullptr;
} // namespace

CJobManager* CJobManager::Instance()
{
    static CJobManager instance;
    return &instance;
}

CJobManager::CJobManager(IdleWait idleWait) : m_idleWait(std::move(idleWait)) {}

CJobManager::~CJobManager()
{
    std::vector<JobInfo> dropped;
    std::vector<std::unique_ptr<CJobWorker>> retired;
    {
        Lock lock(m_mutex);
        m_accepting = false;
        for (auto& queue : m_queues) {
            std::move(queue.begin(), queue.end(), std::back_inserter(dropped));
            queue.clear();
        }
        // The entries themselves stay, since workers still use these jobs; only the listeners are
        // cut off.
        for (auto& info : m_running)
            info.listener = nullptr;
        ++m_wakeCount;
        m_wake.notify_all();
        // A worker never touches the pool after it has removed itself.
        m_workerGone.wait(lock, [this] { return m_workers.empty(); });
        retired.swap(m_retired);
    }
    // Dropped jobs and joined workers go outside the lock.
}

// Gives 2, 3, 4, 5 and 10 for priorities 0 to 4. With three jobs running, priorities 0 and 1 must
// wait while 2 may still start, so low priorities cannot fill the pool.
int CJobManager::Limit(int priority)
{
    return priority == kPriorityCount - 1 ? 10 : priority + 2;
}

// Counts in unsigned because signed overflow is undefined: the largest int is followed by the
// smallest, and -1 by 1, as 0 means failure in AddJob.
int CJobManager::NextId(int lastId)
{
    const int next = static_cast<int>(static_cast<unsigned>(lastId) + 1u);
    return next == 0 ? 1 : next;
}

// A worker may take and even finish the job before this returns, so the listener can hear of an id
// the caller does not have yet, and the caller must not keep using a pointer to the job.
int CJobManager::AddJob(std::unique_ptr<CJob> job, IJob* listener, int priority)
{
    if (!job)
        return 0;
    int id = 0;
    {
        Lock lock(m_mutex);
        if (!m_accepting)
            return 0; // the job goes with the unique_ptr, outside the lock
        if (priority < 0 || priority >= kPriorityCount) {
            ZLOG_ERROR("job %s has no priority %d", job->GetName(), priority);
            return 0;
        }
        id = m_lastId = NextId(m_lastId);
        m_queues[priority].push_back(JobInfo{std::move(job), id, listener, priority});
        ++m_wakeCount;
        m_wake.notify_all();
    }
    // Called after the lock is released, because StartWorkers takes the same mutex.
    StartWorkers(priority);
    return id;
}

void CJobManager::StartWorkers(int priority)
{
    Lock lock(m_mutex);
    ReapRetiredWorkers();
    // At the limit the job simply stays queued until a worker asks for work and the limit allows
    // it.
    if (static_cast<int>(m_running.size()) >= Limit(priority))
        return;
    // More workers than running jobs means that one is idle or between jobs; it will look at the
    // queues again, so no thread is added.
    if (m_running.size() < m_workers.size()) {
        ZLOG_WARNING("Have sleeping threads, process size:%d, workers size:%d", static_cast<int>(m_running.size()),
                     static_cast<int>(m_workers.size()));
        for (const auto& worker : m_workers)
            ZLOG_WARNING("Worker id:0x%8x", worker->GetThreadId());
        return;
    }
    auto worker = std::make_unique<CJobWorker>(*this);
    try {
        worker->Create(); // its first look waits for the lock held here
    } catch (const std::system_error& e) {
        ZLOG_ERROR("cannot start a job worker: %s", e.what());
        return;
    }
    m_workers.push_back(std::move(worker));
}

void CJobManager::ReapRetiredWorkers()
{
    // Only workers whose thread has ended are destroyed, so the caller does not wait for one while
    // holding the lock.
    std::erase_if(m_retired, [](const std::unique_ptr<CJobWorker>& w) { return !w->IsRunning(); });
}

// Needs the lock. Takes the oldest job of the highest priority that may start. The job enters
// m_running under the same hold, so the next caller already counts it against the limits.
CJob* CJobManager::GetNextJob()
{
    for (int p = kPriorityCount - 1; p >= 0; --p) {
        auto& queue = m_queues[p];
        if (queue.empty() || static_cast<int>(m_running.size()) >= Limit(p))
            continue;
        m_running.push_back(std::move(queue.front()));
        queue.pop_front();
        // The pointer stays valid when m_running grows or shrinks, because moving a unique_ptr
        // does not move the job.
        CJob* job = m_running.back().job.get();
        job->m_manager = this;
        return job;
    }
    return nullptr;
}

void CJobManager::IdleSleep(Lock& lock)
{
    if (m_idleWait) {
        lock.unlock();
        // The replacement wait may call into the pool, which would deadlock if the lock were still
        // held.
        m_idleWait(kIdleWait);
        lock.lock();
        return;
    }
    // A new job or Stop ends the wait early.
    const unsigned seen = m_wakeCount;
    // A counter rather than a flag lets each idle worker notice the same event without anyone
    // having to reset it, and a spurious wake-up changes nothing.
    m_wake.wait_for(lock, kIdleWait, [&] { return m_wakeCount != seen; });
}

// Looks for a job, sleeps once if there is none, and looks again before retiring the worker. After
// a stop the sleep is skipped.
CJob* CJobManager::WaitForJob(CJobWorker& worker)
{
    // Lets Stop recognise that it was called from inside one of this pool's jobs.
    tWorkerPool = this;
    Lock lock(m_mutex);
    if (m_accepting) {
        if (CJob* job = GetNextJob())
            return job;
        IdleSleep(lock);
    }
    // The last look and the removal share one hold of the lock, so a job queued
    // meanwhile either is taken here or sees no idle worker and starts a new one.
    if (CJob* job = GetNextJob())
        return job;
    RemoveWorker(worker);
    return nullptr;
}

void CJobManager::RemoveWorker(CJobWorker& worker)
{
    auto it = std::find_if(m_workers.begin(), m_workers.end(), [&](const auto& w) { return w.get() == &worker; });
    if (it == m_workers.end())
        return;
    // Kept instead of destroyed, because this runs on the worker's own thread and a thread cannot
    // join itself.
    m_retired.push_back(std::move(*it));
    m_workers.erase(it);
    m_workerGone.notify_all();
}

std::vector<JobInfo>::iterator CJobManager::FindRunning(const CJob* job)
{
    return std::find_if(m_running.begin(), m_running.end(), [&](const JobInfo& info) { return info.job.get() == job; });
}

void CJobManager::OnJobComplete(bool result, CJob* job)
{
    int id = 0;
    IJob* listener = nullptr;
    {
        Lock lock(m_mutex);
        auto it = FindRunning(job);
        if (it == m_running.end())
            return;
        id = it->id;
        listener = it->listener;
    }
    if (listener) {
        // An exception must not get past this point, or the job would stay in m_running and use up
        // a place for good.
        try {
            listener->OnJobComplete(id, result, job);
        } catch (...) {
            ZLOG_ERROR("error processing job %s", job->GetName());
        }
    }
    // The job counts against the limits until here.
    std::unique_ptr<CJob> finished;
    {
        Lock lock(m_mutex);
        // Searched anew, because other jobs may have been added or removed while the lock was
        // released, which makes the earlier iterator invalid.
        auto it = FindRunning(job);
        if (it != m_running.end()) {
            // Moved to a variable outside the lock's scope, so the job's destructor runs unlocked
            // and may use the pool.
            finished = std::move(it->job);
            m_running.erase(it);
        }
    }
}

// False means that the listener was called, true that there was nobody to tell. Unlike in
// OnJobComplete, an exception from the listener travels on to the job.
bool CJobManager::ReportProgress(int a, int b, CJob* job)
{
    int id = 0;
    IJob* listener = nullptr;
    {
        Lock lock(m_mutex);
        auto it = FindRunning(job);
        if (it == m_running.end())
            return true;
        id = it->id;
        listener = it->listener;
    }
    if (!listener)
        return true;
    listener->OnJobProgress(id, a, b, job);
    return false;
}

void CJobManager::Stop()
{
    std::vector<JobInfo> cancelled;
    Lock lock(m_mutex);
    m_accepting = false;
    for (auto& queue : m_queues) {
        for (auto& info : queue) {
            // The listener runs with the mutex held here, so its OnJobCancelled must not call back
            // into this pool.
            TellCancelled(info);
            cancelled.push_back(std::move(info));
        }
        queue.clear();
    }
    for (auto& info : m_running) {
        // Running jobs are reported as cancelled too, although their work goes on to its end.
        TellCancelled(info);
        info.listener = nullptr; // its completion tells nobody
    }
    ++m_wakeCount;
    m_wake.notify_all();
    // Idle workers leave at once; busy ones finish their job first. Waiting releases the
    // lock so that they can. A stop from inside a job does not wait for its own worker.
    const size_t remaining = tWorkerPool == this ? 1 : 0;
    // The wait is limited, so a long job may still be running when Stop returns; the destructor
    // waits without a limit.
    m_workerGone.wait_for(lock, std::chrono::milliseconds(CThread::kStopWaitMs),
                          [&] { return m_workers.size() <= remaining; });
    lock.unlock();
    // The cancelled jobs are destroyed after the unlock, so their destructors can call the pool.
    cancelled.clear();
}

void CJobManager::TellCancelled(const JobInfo& info)
{
    if (!info.listener)
        return;
    try {
        info.listener->OnJobCancelled(info.id, info.job.get());
    } catch (...) {
        ZLOG_ERROR("error cancelling job %s", info.job->GetName());
    }
}

// Ids and listeners move along with the jobs, and no listener is told. Jobs already running are
// not affected.
void CJobManager::TakeQueuedJobs(std::deque<JobInfo>& out)
{
    Lock lock(m_mutex);
    auto& queue = m_queues[1];
    std::move(queue.begin(), queue.end(), std::back_inserter(out));
    queue.clear();
}

size_t CJobManager::GetQueueLength(int priority) const
{
    Lock lock(m_mutex);
    // A priority outside the range counts as an empty queue.
    return priority >= 0 && priority < kPriorityCount ? m_queues[priority].size() : 0;
}

size_t CJobManager::GetRunningCount() const
{
    Lock lock(m_mutex);
    return m_running.size();
}

size_t CJobManager::GetWorkerCount() const
{
    Lock lock(m_mutex);
    return m_workers.size();
}
