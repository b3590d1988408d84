#pragma once
// The real road to the simulator's AT port for core tests: the simulator with one AT port,
// slot 2 connected to it through the program folder's device-link library, and slot 2's
// command channel over it. Needs the devsim and Communications targets.
#include "CDevsimProcess.h"
#include "ZirkTestSupport.h"
#include "platform/CSteadyClock.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zirktest {

class DevsimAtChannelRoad {
public:
    // extra: further simulator options.
    bool Start(const std::vector<std::string>& extra, std::string& error)
    {
        std::vector<std::string> args = {"--rate", "5", "--at-ports", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!m_sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR), args, error))
            return false;
        m_observer = std::make_unique<CDeviceObserver>(ZIRK_PROGRAM_DIR "/libCommunications.so", m_dispatcher);
        if (!m_observer->GetLibraryHandle()) {
            error = "the device-link library did not load";
            return false;
        }
        m_channels = std::make_unique<CCommandChannels>(*m_observer, m_dispatcher, CSteadyClock::Instance());
        CCommProfile profile;
        profile.device = 2;
        profile.protocolType = CCommProfile::PROTOCOL_AT;
        profile.baudRate = 115200;
        profile.SetComName(m_sim.Ports().back().path);
        using SetCommSettingsFn = int (*)(CCommProfile);
        auto setSettings = reinterpret_cast<SetCommSettingsFn>(m_observer->FindFunction("global_comm_SetCommSettings"));
        if (!setSettings || setSettings(profile) != 0 || !m_observer->OpenDevice(2)) {
            error = "slot 2 did not open " + m_sim.Ports().back().path;
            return false;
        }
        if (!Eventually([&] { return m_observer->GetDeviceCS(2) == 1; })) {
            error = "slot 2 did not connect";
            return false;
        }
        return true;
    }
    ~DevsimAtChannelRoad()
    {
        if (m_observer)
            m_observer->CloseDevice(2);
        m_channels.reset();
        m_observer.reset();
        m_sim.Stop();
        // The program's own data folder again once this one goes (no library threads now).
        if (m_previousData)
            setenv("ZIRK_DATA_DIR", m_previousData->c_str(), 1);
        else
            unsetenv("ZIRK_DATA_DIR");
    }
    // Slot 2's command channel.
    CCommandChannel& Channel() { return *m_channels->Get(2); }
    // Slot 2 closed: the channel is no longer alive.
    void CloseSlot() { m_observer->CloseDevice(2); }

private:
    static std::optional<std::string> DataDir()
    {
        const char* dir = std::getenv("ZIRK_DATA_DIR");
        return dir ? std::optional<std::string>(dir) : std::nullopt;
    }

    std::optional<std::string> m_previousData = DataDir();
    DataFolder m_data{ZIRK_SOURCE_DIR "/samples/db/dbkey"};
    CDevsimProcess m_sim;
    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CDeviceObserver> m_observer;
    std::unique_ptr<CCommandChannels> m_channels;
};

} // namespace zirktest
