#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// A Windows-style event: a flag with waiters. Manual-reset events stay set until Reset;
// auto-reset events release one waiter and clear themselves.
class CEvent {
public:
    explicit CEvent(bool manualReset = true, bool initiallySet = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set; false on time-out. A negative timeout waits without bound.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
    const bool m_manualReset;
};
