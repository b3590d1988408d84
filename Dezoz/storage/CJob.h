#pragma once
#include <atomic>

class CJobManager;

// A unit of work for the job pool. The pool owns a job from CJobManager::AddJob on
// and deletes it when it has completed or been cancelled.
class CJob {
public:
    CJob() = default;
    virtual ~CJob();
    CJob(const CJob&) = delete;
    CJob& operator=(const CJob&) = delete;

    // The work; true on success.
    virtual bool DoWork() = 0;
    // Names the kind of job in error logs.
    virtual const char* GetName() const = 0;
    // Tells the job's listener; false when the job has not been handed to a worker yet.
    virtual bool ReportProgress(int a, int b);

    CJobManager* GetManager() const { return m_manager.load(); }

private:
    friend class CJobManager;
    std::atomic<CJobManager*> m_manager{nullptr}; // set when a worker takes the job
};
