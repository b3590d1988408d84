#pragma once
#include <string>

// A pseudo-terminal pair for one simulated device: the master side is the device's end,
// the slave side (its path) is the port the PC opens. The slave is set up as a raw line and
// held open here, so the line keeps its settings and the device's end never sees a hang-up
// while the PC closes and reopens the port.
class CPseudoTerminal {
public:
    CPseudoTerminal() = default;
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    bool Open(std::string& error);
    // The master side, non-blocking; the caller takes it over.
    int TakeMaster();
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};
