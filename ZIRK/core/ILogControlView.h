#pragma once

// The window of a log-control run (CLogControlRun). Each call comes on one of the run's
// threads and only posts to the window: it must neither block nor call back into the run.
class ILogControlView {
public:
    // Tick thread: another second passed while the run goes.
    virtual void PostElapsed(int seconds) = 0;
    // Tick thread: the time-out was reached; the controller is already stopped.
    virtual void PostTimedOut() = 0;
    // IMC hub thread: the device confirmed the value (WM_USER+221).
    virtual void PostConfirmed(int value) = 0;

protected:
    ~ILogControlView() = default;
};
