#pragma once
#include "LogOpenProgress.h"

#include <cstdint>
#include <string>

// Turns a raw stream file of the device link (RecvDump "<title>.bin": frames as the link's
// README describes them) into a log with its index: every message frame becomes one record,
// numbered from 0 in stream order, for the device the file's title names ("UE<n>_...", else
// device 0). Control frames, damaged frames and bytes between frames are skipped and counted.
//
// Stateless; any thread.
class CRawLogConverter {
public:
    struct Result {
        uint64_t messages = 0;
        uint64_t damagedFrames = 0;
        uint64_t skippedBytes = 0;
    };

    // Writes log (which must not exist yet) and its index. False, with error naming the file
    // and the reason, when the raw file cannot be read (it must be a regular file), holds no
    // message frame, or the log cannot be written; nothing is left behind then. The log is
    // written beside its name (CReplacingFile) and takes it only when whole, so an import
    // that is killed leaves at most a temporary file, not a log a second try refuses.
    // progress hears the percentage of the raw file read (Converting), then of the log
    // indexed (Indexing).
    static bool Convert(const std::string& raw, const std::string& log, std::string& error, Result* result = nullptr,
                        const LogOpenProgress::Hook& progress = {});
    // The device a raw file's title names: n of "UE<n>_...", else 0.
    static int DeviceOfTitle(const std::string& title);
};
