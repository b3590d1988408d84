/*
 * Measures how late a repeating timer fires, as a sign that its thread's event loop was held up.
 * Each tick records its lateness and how much of it the thread spent waiting for a processor, and
 * the worst case is kept until Reset. All calls belong on the timer's thread, because the wait is
 * read for the calling thread.
 */
#include "CUiStallProbe.h"

#include <algorithm>
#include <fstream>

using Clock = std::chrono::steady_clock;

CUiStallProbe::CUiStallProbe()
{
    // A coarse timer may drift by some percent, which would count as lateness.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kInterval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTick(); });
}

void CUiStallProbe::Start()
{
    if (IsRunning())
        return;
    m_lastTick = Clock::now();
    m_lastWait = RunQueueWait();
    m_timer.start();
}

void CUiStallProbe::Stop()
{
    if (!IsRunning())
        return;
    // Recorded before the timer stops, so a stall still going on is counted although no tick has
    // reported it.
    Record(LatenessNow());
    m_timer.stop();
}

void CUiStallProbe::Reset()
{
    m_worst = {};
    m_worstWaiting = {};
    m_lastTick = Clock::now();
    m_lastWait = RunQueueWait();
}

std::chrono::nanoseconds CUiStallProbe::RunQueueWait()
{
    // Time on a processor, then time runnable but waiting for one, in nanoseconds.
    std::ifstream stat("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    // Without this Linux file the wait is 0, and lateness is still measured.
    if (!(stat >> running >> waiting))
        return {};
    return std::chrono::nanoseconds(waiting);
}

void CUiStallProbe::Record(Clock::duration lateness)
{
    const std::chrono::nanoseconds wait = RunQueueWait();
    if (lateness > m_worst) {
        m_worst = lateness;
        // The counter is cumulative, so the share of this stall is its growth since the last
        // record, held between 0 and the lateness itself.
        m_worstWaiting = std::clamp(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - m_lastWait),
                                    std::chrono::nanoseconds{}, std::chrono::duration_cast<std::chrono::nanoseconds>(lateness));
    }
    m_lastWait = wait;
}

Clock::duration CUiStallProbe::LatenessNow() const
{
    // With an interval of 10 ms, a tick 130 ms after the last is 120 ms late; an early one counts
    // as 0.
    return std::max(Clock::duration{}, Clock::now() - m_lastTick - kInterval);
}

void CUiStallProbe::OnTick()
{
    Record(LatenessNow());
    // Taken after Record, so the time spent reading the file does not count towards the next tick.
    m_lastTick = Clock::now();
}

double CUiStallProbe::WorstWaitingMs() const
{
    return std::chrono::duration<double, std::milli>(m_worstWaiting).count();
}

double CUiStallProbe::WorstLatenessMs() const
{
    // While running, a stall not yet recorded counts too; WorstWaitingMs covers recorded ones
    // only.
    const Clock::duration worst = IsRunning() ? std::max(m_worst, LatenessNow()) : m_worst;
    return std::chrono::duration<double, std::milli>(worst).count();
}
