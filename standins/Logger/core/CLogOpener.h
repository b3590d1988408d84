#pragma once
#include "LogOpenProgress.h"

#include <string>
#include <utility>
#include <vector>

class CLogFolder;

// Makes a file a user opens offline ready for the viewers: a raw stream file (".bin") is
// converted into a new log of the folder first; a missing or unreadable index is built.
// A finished log is opened read-only and is never changed: its devices are those of its
// header (the default device added in memory when it names none). Only a log whose writer
// never finished it (header offset below 4) is opened with write access, which repairs it
// once, and that is logged. A file that is not a log is left as it is.
//
// Stateless beyond the folder; one call at a time per object.
class CLogOpener {
public:
    struct Opened {
        std::string path;            // the log to announce
        std::vector<int> devices;    // from its header
        std::vector<int> protocols;  // one per device
    };

    explicit CLogOpener(const CLogFolder& folder) : m_folder(folder) {}
    // Who hears how far a conversion or an index build has come; set before the first open.
    void SetProgress(LogOpenProgress::Hook progress) { m_progress = std::move(progress); }

    // False, with error naming the file and the reason, when the file cannot be made a log.
    bool Open(const std::string& path, Opened& opened, std::string& error) const;

private:
    bool PrepareLog(const std::string& path, Opened& opened, std::string& error) const;

    const CLogFolder& m_folder;
    LogOpenProgress::Hook m_progress;
};
