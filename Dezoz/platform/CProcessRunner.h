#pragma once
#include <chrono>
#include <string>
#include <vector>

struct ProcessRequest {
    // argv[0] is the program: a path, or a name looked up on PATH.
    std::vector<std::string> argv;
    std::string workingDir;   // empty: the caller's
    std::string stdinData;    // written to the child's standard input, then closed
    std::chrono::milliseconds timeout{30000};
    size_t maxOutputBytes = 256u << 20; // per stream; the rest is discarded
};

struct ProcessResult {
    bool started = false;   // false: the program could not be started (see error)
    bool timedOut = false;  // killed at the time-out
    bool signaled = false;  // ended by a signal
    int exitCode = -1;      // exit status, or the signal number when signaled
    std::string out;
    std::string err;
    std::string error;      // why it failed to start or run, for the user

    bool Succeeded() const { return started && !timedOut && !signaled && exitCode == 0; }
};

struct DetachedStart {
    bool started = false;
    int pid = -1;
    std::string error; // why it could not be started, for the user
};

// Starts a child program with an argument vector (never through a shell), reads its
// output while it runs, and kills and reaps it at the time-out.
//
// StartDetached starts one that runs on by itself (a debugger the user works in): its
// standard streams are /dev/null, it has a session of its own, and no one waits for it; the
// runner's reaper ("ChildReaper", process-wide, CChildReaper) collects its exit status when it
// ends, so no zombie stays.
class CProcessRunner {
public:
    static ProcessResult Run(const ProcessRequest& request);
    // argv[0]: a path, or a name looked up on PATH. workingDir empty: the caller's.
    static DetachedStart StartDetached(const std::vector<std::string>& argv, const std::string& workingDir = {});
    // Waits until a detached child has ended and been reaped (tests); false after the time-out.
    static bool WaitDetachedEnded(int pid, std::chrono::milliseconds timeout);
    // Full path of a program name found on PATH; empty when not found.
    static std::string FindOnPath(const std::string& name);
};
