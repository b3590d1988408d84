#pragma once
#include <string>

// Names the calling thread for the debugger and /proc (the kernel keeps 15 characters).
class CThreadName {
public:
    static void SetCurrent(const std::string& name);
    // The kernel's id of the calling thread.
    static unsigned CurrentId();
};
