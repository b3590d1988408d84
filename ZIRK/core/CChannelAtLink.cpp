/*
 * Forwards AT commands to a command channel obtained through a stored callback, with a second
 * callback answering whether it is alive. ForProcess binds both to one device number.
 */
#include "CChannelAtLink.h"

#include "trace/command/CCommandChannel.h"

#include <memory>

CChannelAtLink::CChannelAtLink(ChannelSource channel, AliveSource alive)
    : m_channel(std::move(channel)), m_alive(std::move(alive))
{
}

std::unique_ptr<CChannelAtLink> CChannelAtLink::ForProcess(int device)
{
    return std::make_unique<CChannelAtLink>([device] { return CCommandChannel::Instance(device); },
                                            [device] { return CCommandChannel::IsAlive(device) != 0; });
}

bool CChannelAtLink::IsAlive()
{
    return m_alive();
}

int CChannelAtLink::SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs)
{
    // Looked up for each command and not kept, so a source that returns null now may supply a
    // channel on the next call.
    CCommandChannel* channel = m_channel();
    if (!channel)
        return ZIRK_NO_CHANNEL;
    return channel->SendATAndWait(command, replies, timeoutMs, CCommandChannel::TERMINATOR_CR);
}
