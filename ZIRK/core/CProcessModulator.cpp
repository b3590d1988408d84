/*
 * Samples processor and memory load on its own thread, turns it into a pause through a pure step
 * function, and broadcasts the pause when that function asks for it. The current pause is an
 * atomic, so other threads can read it while the loop runs.
 */
#include "CProcessModulator.h"

#include "IProcessSampler.h"

#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "platform/IClock.h"

#include <algorithm>
#include <cerrno>
#include <exception>

CProcessModulator::Step CProcessModulator::NextPause(uint32_t pause, uint32_t cpu, uint32_t mem)
{
    if (cpu > 80 || mem > 800) {
        // Clamping before doubling bounds the result: 1000, 2000, 4000, 8000, then 8000 again,
        // which is not sent because nothing changed.
        const uint32_t next = pause == 0 ? kFirstPauseMs : std::min(pause, kMaxPauseMs / 2) * 2;
        return {next, next != pause};
    }
    if ((cpu >= 30 && cpu <= 50) || (mem >= 200 && mem <= 500))
        return {pause == 0 ? kFirstPauseMs : pause / 2, true};
    // Reached with both values above their moderate ranges, such as 60 percent and 600 MiB: the
    // pause holds.
    if ((cpu >= 30 && mem >= 200) || pause == 0)
        return {pause, false};
    return {0, true};
}

CProcessModulator::CProcessModulator(IProcessSampler& sampler, IClock& clock)
    : CThread("ProcessModulator"), m_sampler(sampler), m_clock(clock)
{
}

CProcessModulator::~CProcessModulator()
{
    StopAndWait();
}

void CProcessModulator::Stop()
{
    StopAndWait();
}

void CProcessModulator::Process()
{
    while (!m_stop) {
        try {
            Cycle();
            m_clock.Sleep(kPeriodMs, &m_stopEvent);
        } catch (const std::exception& e) {
            ZLOG_WARNING("ProcessModulator error:%d (%s)", errno, e.what());
        } catch (...) {
            ZLOG_WARNING("ProcessModulator error:%d", errno);
        }
    }
}

void CProcessModulator::Cycle()
{
    uint32_t cpu = 0;
    uint32_t mem = 0;
    if (!m_sampler.CpuUsage(cpu) || !m_sampler.WorkingSetMiB(mem))
        return;
    const Step step = NextPause(m_pause.load(), cpu, mem);
    m_pause = step.pause;
    // A stop that arrives during sampling suppresses the broadcast.
    if (!step.send || m_stop)
        return;
    ZLOG_AS(LL_NOTICE, "CProcessModulator::Process", "cpu usage:%d, mem usage:%d", static_cast<int>(cpu),
            static_cast<int>(mem));
    auto* message = new CMsgOmnitraceSigIntervelTime;
    message->m_intervalMs = static_cast<int>(step.pause);
    message->Send();
    // Gives up the creator's reference once the send has returned.
    message->DecRef();
}
