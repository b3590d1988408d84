#pragma once
// The simulator program on a pseudo-terminal as a device slot of the process's configuration,
// for tests that open the device through the device-link library. Needs the devsim target.
#include "CDevsimProcess.h"

#include "core/CXMLAdapter.h"
#include "trace/road/CCommProfile.h"

#include <string>
#include <vector>

namespace zirktest {

class SimulatedDeviceSlot {
public:
    // Starts the simulator from the program folder with its arguments; error says why not.
    bool Start(const std::string& programFolder, int device, const std::vector<std::string>& args, std::string& error)
    {
        if (!m_sim.Start(CDevsimProcess::ProgramIn(programFolder), args, error))
            return false;
        if (m_sim.Ports().empty()) {
            error = "the simulator named no port";
            return false;
        }
        CXMLAdapter& config = CXMLAdapter::Instance();
        const std::string slot = CCommProfile::Section(device) + "\\";
        config.SetText(slot + "COMName", m_sim.Ports()[0].path);
        config.SetText(slot + "ProtocolType", "RawData");
        config.SetInt(slot + "BaudRate", 3000000);
        config.SetInt(slot + "Enabled", 0);
        config.Flush();
        return true;
    }

private:
    CDevsimProcess m_sim;
};

} // namespace zirktest
