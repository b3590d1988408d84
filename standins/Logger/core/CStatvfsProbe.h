#pragma once
#include "IFreeSpaceProbe.h"

// The real probe: statvfs of the folder (blocks available to unprivileged users). Any thread.
class CStatvfsProbe : public IFreeSpaceProbe {
public:
    bool FreeBytes(const std::string& folder, uint64_t& bytes) override;
};
