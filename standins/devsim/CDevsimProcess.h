#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The simulator program run as a child: started with an argument vector, its ports read
// from what it prints, commands written to its standard input, and stopped and reaped by
// the destructor at the latest. For tests, benchmarks and the run script's helpers.
class CDevsimProcess {
public:
    struct Port {
        int index = 0;
        bool at = false;
        std::string path;
    };

    CDevsimProcess() = default;
    ~CDevsimProcess();
    CDevsimProcess(const CDevsimProcess&) = delete;
    CDevsimProcess& operator=(const CDevsimProcess&) = delete;

    // Starts the program and waits until it has printed its ports; false with the reason
    // (and the child reaped) when it fails or takes longer than the time given.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::vector<Port>& Ports() const { return m_ports; }

    // One command line ("corrupt 0 5"); false when the program is gone.
    bool Send(const std::string& command);
    // Asks it to end and waits; its exit code, or -1 when it had to be killed. Everything it
    // printed after its ports is in Output().
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    const std::string& Output() const { return m_output; }

    // The simulator beside the given program folder's executables.
    static std::string ProgramIn(const std::string& folder) { return folder + "/devsim"; }

private:
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    void Drain(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_output;
    std::vector<Port> m_ports;
};
