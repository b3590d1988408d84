#pragma once
// The simulator program with one AT port on a pseudo-terminal, for tests that open it through
// the device-link library themselves. Needs the devsim target.
#include "CDevsimProcess.h"

#include <string>

namespace zirktest {

class SimulatedAtPort {
public:
    // Starts the simulator from the program folder; error says why not.
    bool Start(const std::string& programFolder, std::string& error)
    {
        if (!m_sim.Start(CDevsimProcess::ProgramIn(programFolder), {"--rate", "5", "--at-ports", "1"}, error))
            return false;
        if (m_sim.Ports().empty() || !m_sim.Ports().back().at) {
            error = "the simulator reported no AT port";
            return false;
        }
        return true;
    }
    void Stop() { m_sim.Stop(); }
    // "/dev/pts/<n>".
    const std::string& Path() const { return m_sim.Ports().back().path; }
    // As the device-link library lists it: "(COM<1000 + n>) - /dev/pts/<n>".
    std::string PortText() const
    {
        const std::string& path = Path();
        return "(COM" + std::to_string(1000 + std::stoi(path.substr(path.rfind('/') + 1))) + ") - " + path;
    }

private:
    CDevsimProcess m_sim;
};

} // namespace zirktest
