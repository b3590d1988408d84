#pragma once
#include "IAudioAtLink.h"

#include <functional>

class CCommandChannel;

// IAudioAtLink over a command channel. The channel and the liveness are asked for at each
// use: the module's Init passes the process's channel of slot 2, tests the channel of their
// own road.
class CAudioChannelLink : public IAudioAtLink {
public:
    using ChannelSource = std::function<CCommandChannel*()>;
    using AliveSource = std::function<bool()>;

    CAudioChannelLink(ChannelSource channel, AliveSource alive);

    bool IsAlive() override;
    int SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs,
                      LineEnd lineEnd) override;

private:
    ChannelSource m_channel;
    AliveSource m_alive;
};
