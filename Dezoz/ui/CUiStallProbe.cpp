#include "CUiStallProbe.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;

CUiStallProbe::CUiStallProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kInterval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTick(); });
}

void CUiStallProbe::Start()
{
    if (IsRunning())
        return;
    m_lastTick = Clock::now();
    m_timer.start();
}

void CUiStallProbe::Stop()
{
    if (!IsRunning())
        return;
    m_worst = std::max(m_worst, LatenessNow());
    m_timer.stop();
}

void CUiStallProbe::Reset()
{
    m_worst = {};
    m_lastTick = Clock::now();
}

Clock::duration CUiStallProbe::LatenessNow() const
{
    return std::max(Clock::duration{}, Clock::now() - m_lastTick - kInterval);
}

void CUiStallProbe::OnTick()
{
    m_worst = std::max(m_worst, LatenessNow());
    m_lastTick = Clock::now();
}

double CUiStallProbe::WorstLatenessMs() const
{
    const Clock::duration worst = IsRunning() ? std::max(m_worst, LatenessNow()) : m_worst;
    return std::chrono::duration<double, std::milli>(worst).count();
}
