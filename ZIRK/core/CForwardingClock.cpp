/*
 * Forwards each clock call to the clock that Target picks at that moment.
 */
#include "CForwardingClock.h"

void CForwardingClock::Set(IClock* clock)
{
    m_clock.store(clock);
}

bool CForwardingClock::IsSet() const
{
    return m_clock.load() != nullptr;
}

IClock& CForwardingClock::Target() const
{
    // Loaded once, so the null test and the use see the same pointer even if Set runs in between.
    IClock* clock = m_clock.load();
    return clock ? *clock : m_fallback;
}

uint64_t CForwardingClock::NowMs()
{
    return Target().NowMs();
}

bool CForwardingClock::Sleep(uint32_t ms, CEvent* stop)
{
    return Target().Sleep(ms, stop);
}

void CForwardingClock::Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs)
{
    Target().Wait(cond, lock, remainingMs);
}
