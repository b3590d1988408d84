/*
 * Sends AT commands over whichever command channel the source names at the moment of the call,
 * turning the caller's line end into the channel's terminator.
 */
#include "CAudioChannelLink.h"

#include "trace/command/CCommandChannel.h"

CAudioChannelLink::CAudioChannelLink(ChannelSource channel, AliveSource alive)
    : m_channel(std::move(channel)), m_alive(std::move(alive))
{
}

bool CAudioChannelLink::IsAlive()
{
    return m_alive && m_alive();
}

int CAudioChannelLink::SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs,
                                     LineEnd lineEnd)
{
    // Without a source, or with one that answers null, nothing is sent.
    CCommandChannel* channel = m_channel ? m_channel() : nullptr;
    if (!channel)
        return ZIRK_NO_CHANNEL;
    const unsigned terminator =
        lineEnd == lineEndCr ? CCommandChannel::TERMINATOR_CR : CCommandChannel::TERMINATOR_NONE;
    return channel->SendATAndWait(command, replies, timeoutMs, terminator);
}
