#pragma once
#include "IAtCommandLink.h"

#include <functional>
#include <memory>

class CCommandChannel;

// IAtCommandLink over a device's command channel (carriage return appended). The channel and
// the liveness are asked for at each use, so the process's channels are made only when a
// dialog first talks to the device.
class CChannelAtLink : public IAtCommandLink {
public:
    using ChannelSource = std::function<CCommandChannel*()>;
    using AliveSource = std::function<bool()>;

    CChannelAtLink(ChannelSource channel, AliveSource alive);
    // The process's channel of the slot and the link library's view of it.
    static std::unique_ptr<CChannelAtLink> ForProcess(int device);

    bool IsAlive() override;
    int SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs) override;

private:
    ChannelSource m_channel;
    AliveSource m_alive;
};
