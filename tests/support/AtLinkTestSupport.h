#pragma once
// The AT filter dialogs' channel for tests: a scripted stand-in that records what was sent,
// and the real road to the simulator's AT port (the device-link library on a pseudo-terminal,
// slot 2 on the simulator's AT port, the command channel over it).
#include "CChannelAtLink.h"
#include "CDevsimProcess.h"
#include "IAtCommandLink.h"
#include "ZirkTestSupport.h"
#include "platform/CSteadyClock.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zirktest {

class FakeAtLink : public IAtCommandLink {
public:
    // The reply lines and result of one command; without a script every command gets "OK".
    using Script = std::function<int(const std::string& command, std::vector<std::string>& replies)>;

    void SetScript(Script script)
    {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }
    void SetAlive(bool alive) { m_alive = alive; }
    std::vector<std::string> Commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    void ClearCommands()
    {
        std::lock_guard lock(m_mutex);
        m_commands.clear();
    }

    bool IsAlive() override { return m_alive; }
    int SendATAndWait(const std::string& command, std::vector<std::string>& replies, int) override
    {
        Script script;
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(command);
            script = m_script;
        }
        return script ? script(command, replies) : 0;
    }

private:
    mutable std::mutex m_mutex;
    Script m_script;
    std::vector<std::string> m_commands;
    std::atomic<bool> m_alive{true};
};

// The simulator with one AT port, slot 2 connected to it through the program folder's
// device-link library; Link() is the command channel of slot 2.
class DevsimAtRoad {
public:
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
        CCommandChannel* channel = m_channels->Get(2);
        m_link = std::make_unique<CChannelAtLink>([channel] { return channel; },
                                                  [channel] { return channel->IsConnected(); });
        return true;
    }
    ~DevsimAtRoad()
    {
        if (m_observer)
            m_observer->CloseDevice(2);
        m_link.reset();
        m_channels.reset();
        m_observer.reset();
        m_sim.Stop();
        // The program's own data folder again once this one goes (no library threads now).
        if (m_previousData)
            setenv("ZIRK_DATA_DIR", m_previousData->c_str(), 1);
        else
            unsetenv("ZIRK_DATA_DIR");
    }
    IAtCommandLink& Link() { return *m_link; }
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
    std::unique_ptr<CChannelAtLink> m_link;
};

} // namespace zirktest
