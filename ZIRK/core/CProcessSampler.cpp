/*
 * Adapts the system readers to the sampler interface, shifting resident bytes down to whole
 * mebibytes, fraction dropped.
 */
#include "CProcessSampler.h"

#include "CSystemInfo.h"

bool CProcessSampler::CpuUsage(uint32_t& percent)
{
    return GetProcessCpuUsage(percent);
}

bool CProcessSampler::WorkingSetMiB(uint32_t& mebibytes)
{
    uint64_t bytes = 0;
    if (!GetProcessWorkingSet(bytes))
        return false;
    mebibytes = static_cast<uint32_t>(bytes >> 20);
    return true;
}
