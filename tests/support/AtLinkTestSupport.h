#pragma once
// The AT filter dialogs' channel for tests: a scripted stand-in that records what was sent,
// and the real road to the simulator's AT port (the device-link library on a pseudo-terminal,
// slot 2 on the simulator's AT port, the command channel over it).
#include "CChannelAtLink.h"
#include "DevsimAtChannelRoad.h"
#include "IAtCommandLink.h"
#include "trace/command/CCommandChannel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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

// The simulator's AT port on slot 2 (DevsimAtChannelRoad) as the filter dialogs' link.
class DevsimAtRoad {
public:
    bool Start(const std::vector<std::string>& extra, std::string& error)
    {
        if (!m_road.Start(extra, error))
            return false;
        CCommandChannel* channel = &m_road.Channel();
        m_link = std::make_unique<CChannelAtLink>([channel] { return channel; },
                                                  [channel] { return channel->IsConnected(); });
        return true;
    }
    IAtCommandLink& Link() { return *m_link; }
    // Slot 2 closed: the channel is no longer alive.
    void CloseSlot() { m_road.CloseSlot(); }

private:
    DevsimAtChannelRoad m_road;
    std::unique_ptr<CChannelAtLink> m_link; // goes before the road
};

} // namespace zirktest
