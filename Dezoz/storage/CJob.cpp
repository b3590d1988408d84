/*
 * Forwards a job's progress to the pool whose GetNextJob handed it out.
 */
#include "CJob.h"

#include "CJobManager.h"

CJob::~CJob() = default;

bool CJob::ReportProgress(int a, int b)
{
    CJobManager* manager = m_manager.load();
    return manager ? manager->ReportProgress(a, b, this) : false;
}
