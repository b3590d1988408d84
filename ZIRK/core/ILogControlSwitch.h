#pragma once

// What a log-control run switches: the session's log controller, or a test's.
// Both calls come from the run's owner thread or its tick thread, never at once.
class ILogControlSwitch {
public:
    // intervalMs: the pause between two sends; value: 2 switches logging on, 0 off.
    virtual void StartLogControl(int intervalMs, int value) = 0;
    virtual void StopLogControl() = 0;

protected:
    ~ILogControlSwitch() = default;
};
