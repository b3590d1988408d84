#pragma once
#include <cstdint>

// The Logger's configuration (keys of the Logger section), in bytes where the keys give MiB.
struct CLoggerSettings {
    static constexpr uint64_t kMiB = uint64_t{1} << 20;

    uint64_t maxLogBytes = 50 * kMiB;     // MaxFilesizeInMB: a log ends before a record passes it
    uint64_t minFreeBytes = 5000 * kMiB;  // MinFreeDiskSpace
    int diskFullOperation = 0;            // DiskFullOperation: 0 (and any other value) stops recording
    bool removeOldestWhenFull = true;     // RemoveOldestWhenDiskFull
};
