#pragma once
#include <pthread.h>

// A mutex that spins briefly before sleeping: for locks held for a few hundred
// nanoseconds by many threads, where sleeping and waking cost far more than the wait.
// Meets Lockable, so std::lock_guard and std::condition_variable_any work with it.
class CAdaptiveMutex {
public:
    CAdaptiveMutex();
    ~CAdaptiveMutex();
    CAdaptiveMutex(const CAdaptiveMutex&) = delete;
    CAdaptiveMutex& operator=(const CAdaptiveMutex&) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};
