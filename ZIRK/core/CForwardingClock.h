#pragma once
#include "platform/IClock.h"

#include <atomic>

// A clock that passes every call on: to the clock set, or to the fallback given at
// construction while none is. The automatic saving runs on the session's one, so that a
// module loaded at start-up can give it a time of its own (the end-to-end test moves it on
// by a period instead of waiting for one).
//
// Threads: Set on any thread, the calls on any thread; a call that began before a Set may
// still end on the clock it started with. A clock set must outlive every call that may reach
// it: Set(nullptr) returns to the fallback before it goes.
class CForwardingClock final : public IClock {
public:
    explicit CForwardingClock(IClock& fallback) : m_fallback(fallback) {}

    // The clock to forward to; null: the fallback.
    void Set(IClock* clock);
    bool IsSet() const;

    uint64_t NowMs() override;
    bool Sleep(uint32_t ms, CEvent* stop = nullptr) override;
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) override;

private:
    IClock& Target() const;

    IClock& m_fallback;
    std::atomic<IClock*> m_clock{nullptr};
};
