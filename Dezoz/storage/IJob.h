#pragma once

class CJob;

// Told what became of a queued job. Calls come from a pool worker, except
// OnJobCancelled, which comes from CJobManager::Stop with the pool's lock held:
// an implementation must not call back into the pool from there.
class IJob {
public:
    virtual ~IJob() = default;
    // DoWork returned result (false also when it threw); the job is deleted right after.
    virtual void OnJobComplete(int id, bool result, CJob* job) = 0;
    // The pool was stopped before the job ran, or while it ran.
    virtual void OnJobCancelled(int /*id*/, CJob* /*job*/) {}
    // The job reported progress; a and b mean what the job says they mean.
    virtual void OnJobProgress(int /*id*/, int /*a*/, int /*b*/, CJob* /*job*/) {}
};
