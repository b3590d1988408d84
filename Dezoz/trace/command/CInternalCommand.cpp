/*
 * Sends one device's version query in rounds on a thread of its own. StartGetVersionThread creates
 * the thread unless a check forbids it, Process runs the rounds and keeps their final result, and
 * a stop ends them between sends. An OK result means only that the last send succeeded, not that
 * the device answered.
 */
#include "CInternalCommand.h"

#include "CCommandChannel.h"
#include "CCommandChannels.h"
#include "core/CLog.h"
#include "platform/IClock.h"

#include <cerrno>

CInternalCommand::CInternalCommand(CCommandChannels& channels, IClock& clock, std::function<bool()> isDumping)
    : CThread("CInternalCommand"), m_channels(channels), m_clock(clock), m_isDumping(std::move(isDumping))
{
}

CInternalCommand::~CInternalCommand()
{
    ZLOG_WARNING("Exit get ver proc.");
    // An exception leaving the destructor would end the process, so a failing stop is only logged.
    try {
        StopThread(true);
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CInternalCommand");
    }
    // The thread runs this class's Process, so it has to end before the members are destroyed.
    StopAndWait();
}

ZIRK_ERROR CInternalCommand::SendInternalCommand(unsigned char command)
{
    CCommandChannel* channel = m_channels.Get(m_device);
    return channel ? channel->SendInternalCommand(command) : ZIRK_NO_CHANNEL;
}

ZIRK_ERROR CInternalCommand::SendInternalCommandAndWait(unsigned char command, unsigned short, unsigned char*, int,
                                                        const unsigned long&)
{
    ZIRK_ERROR result = ZIRK_TIMEOUT;
    try {
        for (int round = 0; round < kRounds && !m_stop; ++round) {
            result = SendInternalCommand(command);
            if (result != ZIRK_OK) {
                ZLOG_ERROR("Send IS Command failed, UE_errCode:%d", static_cast<int>(result));
                continue;
            }
            // The pause is tied to the stop event, so a stop need not wait out the 200 ms. With
            // every send accepted, an undisturbed run lasts about 6 x 200 = 1200 ms.
            if (m_clock.Sleep(kPauseMs, &m_stopEvent))
                break;
        }
    } catch (...) {
        ZLOG_ERROR("Exception from send internal commmand, %d", errno);
        result = ZIRK_NO_LINK_FUNCTION;
    }
    return result;
}

void CInternalCommand::Process()
{
    m_lastResult = SendInternalCommandAndWait(CCommandChannel::INTERNAL_GET_VERSION, 0, nullptr, 0, 0);
}

void CInternalCommand::StartGetVersionThread(bool)
{
    if (IsRunning()) {
        ZLOG_WARNING("GetVersionThread(Device%d) is running, return.", m_device.load());
        return;
    }
    // Calling an empty function would throw, so it is tested first; without one, no dump is
    // assumed.
    if (m_isDumping && m_isDumping()) {
        ZLOG_WARNING("ramdump proc is running, skip get version.");
        return;
    }
    Create();
}

void CInternalCommand::StopGetVersionThread()
{
    StopThread(true);
}

void CInternalCommand::SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CInternalCommand*>(userData)->SyncMessage(std::move(message));
}

void CInternalCommand::SyncMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(message));
}
