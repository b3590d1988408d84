#pragma once
#include <pthread.h>

// A reader-writer lock over pthread_rwlock_t. Meets SharedMutex, so std::shared_lock and
// std::unique_lock work with it.
//
// Readers preferred (the default): a thread may take the shared side again while a writer
// waits (a writer-preferring lock would deadlock there), but writers may starve while
// readers keep arriving; it suits tables that rarely change and nested readers.
// Writers preferred: a waiting writer holds back new readers, so a busy stream of readers
// cannot starve it; no thread may take the shared side twice.
class CReaderWriterLock {
public:
    enum class Prefer { Readers, Writers };

    explicit CReaderWriterLock(Prefer prefer = Prefer::Readers);
    ~CReaderWriterLock();
    CReaderWriterLock(const CReaderWriterLock&) = delete;
    CReaderWriterLock& operator=(const CReaderWriterLock&) = delete;

    void lock() { pthread_rwlock_wrlock(&m_lock); }
    bool try_lock() { return pthread_rwlock_trywrlock(&m_lock) == 0; }
    void unlock() { pthread_rwlock_unlock(&m_lock); }

    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    bool try_lock_shared() { return pthread_rwlock_tryrdlock(&m_lock) == 0; }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};
