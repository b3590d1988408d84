#pragma once
#include <cstdint>

// What the load monitor measures of the process, once a cycle, on its thread.
class IProcessSampler {
public:
    virtual ~IProcessSampler() = default;

    // Processor use in percent; false when there is no sample this time.
    virtual bool CpuUsage(uint32_t& percent) = 0;
    // Resident size in whole mebibytes; false when it cannot be read.
    virtual bool WorkingSetMiB(uint32_t& mebibytes) = 0;
};
