#pragma once
#include <atomic>

// A lock for critical sections of a few dozen nanoseconds taken by many threads at once:
// spins on a read (no cache-line traffic while held), then yields the processor.
// A sleeping mutex collapses into a convoy there, each hand-over costing a wake-up.
// Meets Lockable.
class CSpinLock {
public:
    void lock()
    {
        for (int spins = 0;; ++spins) {
            if (!m_locked.exchange(true, std::memory_order_acquire))
                return;
            while (m_locked.load(std::memory_order_relaxed)) {
                if (++spins < 256)
                    __builtin_ia32_pause();
                else
                    Yield();
            }
        }
    }
    bool try_lock() { return !m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire); }
    void unlock() { m_locked.store(false, std::memory_order_release); }

private:
    static void Yield();
    std::atomic<bool> m_locked{false};
};
