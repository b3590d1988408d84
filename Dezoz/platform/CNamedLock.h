#pragma once
#include <string>

// A lock shared between processes: flock on a lock file. The kernel drops it when
// its holder dies, so a killed holder never blocks the others.
// Meets BasicLockable, so std::lock_guard and std::unique_lock work with it.
//
// A lock file may be removed (RemoveIfFree) while others have it open: a holder checks after
// each lock that its descriptor is still the file at the path, and opens it again if not, so
// two holders never lock two different files of one name.
class CNamedLock {
public:
    explicit CNamedLock(std::string lockFilePath);
    ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    // Blocks until held. Throws std::system_error when the lock file cannot be opened.
    void lock();
    bool try_lock();
    void unlock();
    const std::string& Path() const { return m_path; }

    // Removes the lock file when no one holds its lock (taken and released here); true when
    // it is gone. A missing file counts as removed.
    static bool RemoveIfFree(const std::string& lockFilePath);

private:
    bool OpenFile();
    // After a lock: true when the descriptor is the file at the path; else it is closed.
    bool StillAtPath();

    std::string m_path;
    int m_fd = -1;
};
