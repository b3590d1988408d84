#pragma once
#include "IProcessSampler.h"

// The running process's processor use (averaged since the first sample) and resident size.
class CProcessSampler final : public IProcessSampler {
public:
    bool CpuUsage(uint32_t& percent) override;
    bool WorkingSetMiB(uint32_t& mebibytes) override;
};
