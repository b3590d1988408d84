#pragma once
#include "CJob.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CJobWorker;
class IJob;

// What the pool keeps for each job.
struct JobInfo {
    std::unique_ptr<CJob> job;
    int id = 0;
    IJob* listener = nullptr; // may be null
    int priority = 0;
};

// A priority job pool. Jobs are queued at priority 0 (lowest) to 4 (highest); workers
// start on demand and retire when they find no work. A job of priority p starts only
// while fewer jobs run (all priorities together) than the limit of p.
//
// Each deliverable that uses the pool has its own instance (Instance()).
class CJobManager {
public:
    static constexpr int kPriorityCount = 5;
    // How long a worker that found nothing waits before its last look.
    static constexpr std::chrono::milliseconds kIdleWait{3000};
    // Replaces the idle wait (tests); called without the pool's lock held.
    using IdleWait = std::function<void(std::chrono::milliseconds)>;

    static CJobManager* Instance();

    explicit CJobManager(IdleWait idleWait = {});
    // Cancels what waits without telling listeners (they may be gone at exit) and
    // waits for the running jobs to finish.
    ~CJobManager();
    CJobManager(const CJobManager&) = delete;
    CJobManager& operator=(const CJobManager&) = delete;

    // Queues the job and returns its id (never 0). Returns 0 and deletes the job when
    // the pool has been stopped or the priority is not 0 to 4.
    int AddJob(std::unique_ptr<CJob> job, IJob* listener, int priority);
    // Stops accepting, cancels waiting jobs, detaches the listeners of running jobs
    // (they complete unobserved) and waits up to a second for the workers to end.
    void Stop();
    // Moves every waiting priority 1 job to the caller's queue; the caller owns them.
    void TakeQueuedJobs(std::deque<JobInfo>& out);

    size_t GetQueueLength(int priority) const;
    size_t GetRunningCount() const;
    size_t GetWorkerCount() const;

    // Running jobs below which a job of this priority may start.
    static int Limit(int priority);
    // The id after lastId: wraps through the negative range and skips 0.
    static int NextId(int lastId);

    // For workers and jobs.
    CJob* WaitForJob(CJobWorker& worker); // null: the worker has been removed and must end
    void OnJobComplete(bool result, CJob* job);
    bool ReportProgress(int a, int b, CJob* job);

private:
    using Lock = std::unique_lock<std::mutex>;

    void StartWorkers(int priority);
    CJob* GetNextJob();
    void RemoveWorker(CJobWorker& worker);
    void IdleSleep(Lock& lock);
    void ReapRetiredWorkers();
    static void TellCancelled(const JobInfo& info);
    std::vector<JobInfo>::iterator FindRunning(const CJob* job);

    mutable std::mutex m_mutex;
    int m_lastId = 0;
    std::deque<JobInfo> m_queues[kPriorityCount];
    std::vector<JobInfo> m_running; // in start order
    std::vector<std::unique_ptr<CJobWorker>> m_workers;
    // Workers that have removed themselves; joined once their thread has ended.
    std::vector<std::unique_ptr<CJobWorker>> m_retired;
    bool m_accepting = true;
    std::condition_variable m_wake;       // idle workers wait on it
    unsigned m_wakeCount = 0;             // raised by AddJob and Stop
    std::condition_variable m_workerGone; // a worker removed itself
    IdleWait m_idleWait;
};
