/*
 * Runs a log-control session as a countdown on its own thread beside the caller's. Start launches
 * TickLoop and then the controller; TickLoop raises the elapsed count once a second and either
 * reports it or, at the limit, stops the controller itself. Stop and Close end the loop through a
 * flag and a condition variable and join it before they change the shared state. Both the tick
 * thread and the message thread reach the window through ToView, which checks the pointer under a
 * mutex.
 */
#include "CLogControlRun.h"

#include "ILogControlSwitch.h"
#include "ILogControlView.h"

#include "core/ImcMessages.h"
#include "platform/CThreadName.h"
#include "platform/IClock.h"

CLogControlRun::CLogControlRun(ILogControlSwitch& controller, IClock& clock) : m_controller(controller), m_clock(clock)
{
    m_endpoint.Listen(IMC_LOG_CONTROL);
}

CLogControlRun::~CLogControlRun()
{
    Close();
}

void CLogControlRun::Open(ILogControlView& view)
{
    {
        std::lock_guard lock(m_viewMutex);
        m_view = &view;
    }
    if (!m_registered) {
        m_endpoint.Register(this);
        m_registered = true;
    }
}

bool CLogControlRun::Start(int intervalMs, int timeoutSeconds, int value)
{
    if (intervalMs <= 0 || timeoutSeconds <= 0)
        return false;
    // Joins the thread of an earlier run, including one that timed out by itself; assigning to a
    // std::thread that is still joinable would terminate the process.
    StopTicks();
    m_elapsed = 0;
    m_running = true;
    {
        std::lock_guard lock(m_tickMutex);
        m_tickStop = false;
    }
    // The seconds count from the click, not from when the thread gets to run.
    const uint64_t start = m_clock.NowMs();
    m_ticks = std::thread([this, start, timeoutSeconds] { TickLoop(start, timeoutSeconds); });
    m_controller.StartLogControl(intervalMs, value);
    return true;
}

void CLogControlRun::Stop()
{
    StopTicks();
    m_controller.StopLogControl();
    m_running = false;
    m_elapsed = 0;
}

void CLogControlRun::Close()
{
    if (m_running)
        Stop();
    // A timed-out run has already cleared m_running, so Stop was skipped, yet its finished thread
    // still has to be joined.
    StopTicks();
    // After Unregister no delivery is under way, so none can reach the window below.
    if (m_registered) {
        m_endpoint.Unregister();
        m_registered = false;
    }
    std::lock_guard lock(m_viewMutex);
    m_view = nullptr;
}

long CLogControlRun::OnMsgReceived(CMessage* message)
{
    if (message->GetMsgId() != IMC_LOG_CONTROL)
        return 0;
    const int value = static_cast<CMsgLogControl*>(message)->m_state;
    ToView([value](ILogControlView& view) { view.PostConfirmed(value); });
    return 0;
}

template <class Call>
void CLogControlRun::ToView(Call call)
{
    // The lock is held during the call, so Close cannot detach the window until a call in progress
    // has returned.
    std::lock_guard lock(m_viewMutex);
    if (m_view)
        call(*m_view);
}

void CLogControlRun::StopTicks()
{
    {
        std::lock_guard lock(m_tickMutex);
        m_tickStop = true;
    }
    m_tickCond.notify_all();
    if (m_ticks.joinable())
        m_ticks.join();
}

void CLogControlRun::TickLoop(uint64_t start, int timeoutSeconds)
{
    CThreadName::SetCurrent("LogControlTimer");
    std::unique_lock lock(m_tickMutex);
    uint64_t next = start + kTickMs;
    while (!m_tickStop) {
        const uint64_t now = m_clock.NowMs();
        if (now < next) {
            m_clock.Wait(m_tickCond, lock, next - now);
            continue;
        }
        // Advancing from the planned time, not from now, keeps late wake-ups from adding up: with
        // start 0 and a wake at 3500, ticks 1, 2 and 3 follow at once and the next is due at 4000.
        next += kTickMs;
        const int elapsed = m_elapsed.fetch_add(1) + 1;
        // Released for the calls out, so that StopTicks can set the flag meanwhile; the loop
        // condition sees it after the relock.
        lock.unlock();
        if (elapsed >= timeoutSeconds) {
            m_controller.StopLogControl();
            m_elapsed = 0;
            m_running = false;
            ToView([](ILogControlView& view) { view.PostTimedOut(); });
            return;
        }
        ToView([elapsed](ILogControlView& view) { view.PostElapsed(elapsed); });
        lock.lock();
    }
}
