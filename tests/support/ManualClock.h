#pragma once
// A clock for tests: its time moves only when the test advances it or a component sleeps on
// it (a sleep passes at once, unless sleeps are held). Timed waits poll it every real
// millisecond, so a wait ends soon after the test moves the time past its end.
#include "platform/CEvent.h"
#include "platform/IClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace zirktest {

class ManualClock final : public IClock {
public:
    explicit ManualClock(uint64_t start = 1000) : m_now(start) {}

    void Advance(uint64_t ms) { m_now.fetch_add(ms); }
    // While held, a sleep waits until it is released or its stop event is set: a thread
    // stays inside its pause for as long as the test needs it there.
    void HoldSleeps(bool hold) { m_hold = hold; }
    // Sleeps that are waiting now.
    size_t Sleeping() const { return m_sleeping.load(); }
    // Milliseconds that components slept on this clock.
    uint64_t Slept() const { return m_slept.load(); }
    size_t Sleeps() const { return m_sleeps.load(); }
    // Calls of Wait so far: a component that waits has noted its start time.
    size_t Waits() const { return m_waits.load(); }

    uint64_t NowMs() override { return m_now.load(); }
    bool Sleep(uint32_t ms, CEvent* stop) override
    {
        if (stop && stop->IsSet())
            return true;
        m_sleeping.fetch_add(1);
        while (m_hold && !(stop && stop->IsSet()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_sleeping.fetch_sub(1);
        if (stop && stop->IsSet())
            return true;
        m_now.fetch_add(ms);
        m_slept.fetch_add(ms);
        m_sleeps.fetch_add(1);
        // Lets the other threads of the test run, as a real sleep would.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return stop && stop->IsSet();
    }
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) override
    {
        m_waits.fetch_add(1);
        if (remainingMs > 0)
            cond.wait_for(lock, std::chrono::milliseconds(1));
    }

private:
    std::atomic<uint64_t> m_now;
    std::atomic<uint64_t> m_slept{0};
    std::atomic<size_t> m_sleeps{0};
    std::atomic<size_t> m_sleeping{0};
    std::atomic<size_t> m_waits{0};
    std::atomic<bool> m_hold{false};
};

} // namespace zirktest
