#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CEvent;

// What timed waits read and how they let time pass. The process uses the steady clock
// (CSteadyClock); tests hand a component a clock of their own, so that waits of seconds
// take none.
class IClock {
public:
    virtual ~IClock() = default;

    // Milliseconds of a monotonic clock.
    virtual uint64_t NowMs() = 0;
    // Lets ms milliseconds of this clock pass, or fewer when `stop` is set first; true when
    // `stop` is set.
    virtual bool Sleep(uint32_t ms, CEvent* stop = nullptr) = 0;
    // Blocks on `cond` (its mutex held through `lock`) until notified or until at most
    // remainingMs of this clock have passed. It may return early: callers loop on their own
    // condition and on NowMs.
    virtual void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) = 0;
};
