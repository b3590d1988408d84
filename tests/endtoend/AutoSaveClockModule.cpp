// A module file the auto-save end-to-end driver puts into a scratch program folder beside the
// capture peer: it gives the auto-save timer its clock through the export AutoSaveClock. The
// clock is the steady one plus an offset that grows by the timer's period each time the driver
// creates the tick file that the environment's ZIRK_AUTOSAVE_TICK_FILE names; the clock takes
// the file away as it moves on, so the driver sees that the tick was taken. The timer's waits
// last at most 50 ms on this clock, so that it looks at the time again soon after a tick.
#include "CAutoSave.h"

#include "core/CLog.h"
#include "platform/CSteadyClock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class CTickFileClock final : public IClock {
public:
    CTickFileClock()
    {
        if (const char* path = std::getenv("ZIRK_AUTOSAVE_TICK_FILE"))
            m_tickFile = path;
    }

    uint64_t NowMs() override
    {
        TakeTick();
        return m_steady.NowMs() + m_offset.load();
    }
    bool Sleep(uint32_t ms, CEvent* stop) override { return m_steady.Sleep(ms, stop); }
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) override
    {
        m_steady.Wait(cond, lock, std::min(remainingMs, kLongestWaitMs));
    }

private:
    static constexpr uint64_t kLongestWaitMs = 50;

    // Whoever removes the file moves the time on: one tick, however many threads look.
    void TakeTick()
    {
        if (m_tickFile.empty() || unlink(m_tickFile.c_str()) != 0)
            return;
        const uint64_t offset = m_offset.fetch_add(CAutoSave::kPeriodMs) + CAutoSave::kPeriodMs;
        ZLOG_NOTICE("end-to-end clock: a tick taken, %llu ms ahead", static_cast<unsigned long long>(offset));
    }

    CSteadyClock& m_steady = CSteadyClock::Instance();
    std::string m_tickFile;
    std::atomic<uint64_t> m_offset{0};
};

CTickFileClock g_clock;

} // namespace

extern "C" __attribute__((visibility("default"))) IClock* AutoSaveClock()
{
    return &g_clock;
}
