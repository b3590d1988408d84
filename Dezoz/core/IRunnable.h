#pragma once

// A thread body for classes that cannot derive from CThread.
class IRunnable {
public:
    virtual void Run() = 0;
    virtual ~IRunnable() = default;
};
