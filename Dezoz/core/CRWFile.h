#pragma once
#include "platform/CNamedLock.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Serialises reading and writing of one file across processes and threads: flock on a
// lock file beside it (the kernel drops the lock of a holder that dies, however it dies),
// plus a mutex, since flock does not exclude two threads that share one descriptor.
class CRWFile {
public:
    explicit CRWFile(std::string lockFilePath);
    CRWFile(const CRWFile&) = delete;
    CRWFile& operator=(const CRWFile&) = delete;

    // Waits without limit. When the lock file cannot be used, logs it and returns
    // without the cross-process lock (the caller goes on).
    void Lock();
    // Releases what Lock took; from a thread that does not hold it, only logs.
    void UnLock();
    const std::string& GetName() const { return m_lock.Path(); }

    // BasicLockable, for std::lock_guard.
    void lock() { Lock(); }
    void unlock() { UnLock(); }

private:
    std::mutex m_threads;
    CNamedLock m_lock;
    std::atomic<std::thread::id> m_owner{};
    bool m_fileHeld = false;
};
