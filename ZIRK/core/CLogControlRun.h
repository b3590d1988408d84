#pragma once
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class IClock;
class ILogControlSwitch;
class ILogControlView;

// What the "Log Control" dialog drives: it starts the log controller with an interval and a
// value, counts the seconds of the run on the clock and stops the controller at the time-out,
// and hands the device's confirmation (IMC 6063) to the window.
//
// Open registers the 6063 endpoint and attaches the window; Close (the dialog closing, also
// the destructor) stops the controller and the ticks, unregisters the endpoint and detaches
// the window, so that nothing reaches a window that is gone.
//
// Threads: Open, Start, Stop, Confirmed and Close on one thread (the window's). The ticks run
// on the thread "LogControlTimer", owned and joined here; 6063 arrives on the IMC hub's thread.
// The window hears of both only through ILogControlView.
class CLogControlRun final : public ImcListener {
public:
    static constexpr int kOnValue = 2;
    static constexpr int kOffValue = 0;
    static constexpr uint64_t kTickMs = 1000;
    static constexpr const char* kBadValuesText = "Timeout and interval must be greater than 0!";
    static constexpr const char* kTimedOutText = "TIMEOUT! PLEASE RESET UE !";
    static constexpr const char* kSucceededText = "Sending log control command succeeded!";

    CLogControlRun(ILogControlSwitch& controller, IClock& clock);
    ~CLogControlRun();
    CLogControlRun(const CLogControlRun&) = delete;
    CLogControlRun& operator=(const CLogControlRun&) = delete;

    void Open(ILogControlView& view);
    // Starts the controller and the ticks from 0; false, and nothing started, when the
    // interval or the time-out is not above 0 (the window shows kBadValuesText).
    bool Start(int intervalMs, int timeoutSeconds, int value);
    // Stops the controller and the ticks; the elapsed count goes back to 0.
    void Stop();
    // The window got the confirmation (WM_USER+221): the run ends as by Stop.
    void Confirmed() { Stop(); }
    void Close();

    bool IsRunning() const { return m_running.load(); }
    int Elapsed() const { return m_elapsed.load(); }

    long OnMsgReceived(CMessage* message) override;

private:
    void TickLoop(uint64_t start, int timeoutSeconds);
    void StopTicks();
    template <class Call>
    void ToView(Call call);

    ILogControlSwitch& m_controller;
    IClock& m_clock;
    CMessageTransfer m_endpoint;
    bool m_registered = false;
    std::mutex m_viewMutex;
    ILogControlView* m_view = nullptr; // under m_viewMutex
    std::atomic<bool> m_running{false};
    std::atomic<int> m_elapsed{0};
    std::mutex m_tickMutex;
    std::condition_variable m_tickCond;
    bool m_tickStop = false; // under m_tickMutex
    std::thread m_ticks;
};
