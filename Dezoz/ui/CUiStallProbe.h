#pragma once
#include <QTimer>

#include <chrono>

// How late the user-interface thread runs: a 5 ms timer on the thread that owns the probe
// records the worst lateness of its ticks over a run (the gap between two ticks beyond the
// interval; a stall still going on counts up to the moment it is read or the run stops).
// Interactive benchmarks run one beside the work they measure and report the worst lateness
// against kAimMs. Owner's thread only.
class CUiStallProbe {
public:
    static constexpr std::chrono::milliseconds kInterval{5};
    static constexpr double kAimMs = 65.0;

    CUiStallProbe();

    // Starts a run, or goes on with it after Stop; the worst so far stays until Reset.
    void Start();
    void Stop();
    // Forgets the worst; a running probe measures on from now.
    void Reset();

    bool IsRunning() const { return m_timer.isActive(); }
    double WorstLatenessMs() const;
    // Of the worst lateness, the part the thread spent ready to run without a processor (the
    // machine's load, not the thread's own work or waits), as the system counts it
    // (/proc/thread-self/schedstat); 0 where it does not say.
    double WorstWaitingMs() const;

private:
    static std::chrono::nanoseconds RunQueueWait();
    std::chrono::steady_clock::duration LatenessNow() const;
    void Record(std::chrono::steady_clock::duration lateness);
    void OnTick();

    QTimer m_timer;
    std::chrono::steady_clock::time_point m_lastTick;
    std::chrono::steady_clock::duration m_worst{};
    std::chrono::nanoseconds m_lastWait{};
    std::chrono::nanoseconds m_worstWaiting{};
};
