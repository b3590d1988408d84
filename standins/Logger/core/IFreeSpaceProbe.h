#pragma once
#include <cstdint>
#include <string>

// How the Logger learns the free space of its log folder; tests replace it.
// Called from the Logger's writer thread and the user-interface thread.
class IFreeSpaceProbe {
public:
    virtual ~IFreeSpaceProbe() = default;
    // Bytes an unprivileged writer may still use on the folder's file system; false when the
    // folder cannot be looked at.
    virtual bool FreeBytes(const std::string& folder, uint64_t& bytes) = 0;
};
