#pragma once
#include <string>

// A lock shared between processes: flock on a lock file. The kernel drops it when
// its holder dies, so a killed holder never blocks the others.
// Meets BasicLockable, so std::lock_guard and std::unique_lock work with it.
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

private:
    bool OpenFile();

    std::string m_path;
    int m_fd = -1;
};
