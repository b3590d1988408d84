/*
 * Supplies monotonic milliseconds, a sleep that an event can cut short, and a bounded wait on a
 * condition variable.
 */
#include "CSteadyClock.h"

#include "CEvent.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
// A wait without bound (a remaining time near 2^64) is done in slices the duration type holds.
constexpr uint64_t kLongestSliceMs = 24ull * 3600 * 1000;
} // namespace

CSteadyClock& CSteadyClock::Instance()
{
    static CSteadyClock clock;
    return clock;
}

uint64_t CSteadyClock::NowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool CSteadyClock::Sleep(uint32_t ms, CEvent* stop)
{
    // With an event the result is whatever its Wait returns; a plain sleep gives false.
    if (stop)
        return stop->Wait(std::chrono::milliseconds(ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

// May return early, on a spurious wake-up or after one 24-hour slice (86,400,000 ms), so the
// caller must check its condition and remaining time again.
void CSteadyClock::Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs)
{
    cond.wait_for(lock, std::chrono::milliseconds(std::min(remainingMs, kLongestSliceMs)));
}
