/*
 * Runs jobs one at a time, handing each back to the manager with its result before asking for
 * another.
 */
#include "CJobWorker.h"

#include "CJob.h"
#include "CJobManager.h"
#include "core/CLog.h"
#include "platform/CThreadName.h"

CJobWorker::CJobWorker(CJobManager& manager) : CThread("JobWorker"), m_manager(manager) {}

CJobWorker::~CJobWorker()
{
    // Wait here, while m_manager and m_threadId still exist for the running thread.
    StopAndWait();
}

void CJobWorker::BeforeProcess()
{
    m_threadId = CThreadName::CurrentId();
}

void CJobWorker::Process()
{
    while (CJob* job = m_manager.WaitForJob(*this)) {
        // Stays false if DoWork throws, so the manager still gets that job back, as failed.
        bool result = false;
        try {
            result = job->DoWork();
        } catch (...) {
            ZLOG_ERROR("error processing job %s", job->GetName());
        }
        m_manager.OnJobComplete(result, job);
    }
}
