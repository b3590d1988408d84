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

// Starts a child program with an argument vector (never through a shell), reads its
// output while it runs, and kills and reaps it at the time-out.
class CProcessRunner {
public:
    static ProcessResult Run(const ProcessRequest& request);
    // Full path of a program name found on PATH; empty when not found.
    static std::string FindOnPath(const std::string& name);
};
