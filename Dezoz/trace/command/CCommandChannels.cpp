/*
 * Builds one command channel per device number and hands them out by that number, with a
 * function-local static as the process-wide set.
 */
#include "CCommandChannels.h"

#include "CCommandChannel.h"
#include "platform/CSteadyClock.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

CCommandChannels& CCommandChannels::Process()
{
    static CCommandChannels channels(*CDeviceObserver::Instance(), *CMessageDispatcher::Instance(),
                                     CSteadyClock::Instance());
    return channels;
}

CCommandChannels::CCommandChannels(CDeviceObserver& observer, CMessageDispatcher& dispatcher, IClock& clock)
    : m_observer(observer), m_dispatcher(dispatcher), m_clock(clock)
{
    for (int device = 0; device < kDevices; ++device)
        m_channels[static_cast<size_t>(device)] = std::make_unique<CCommandChannel>(device, observer, dispatcher, clock);
}

CCommandChannels::~CCommandChannels() = default;

CCommandChannel* CCommandChannels::Get(int device) const
{
    // The cast folds both bounds into one test: -1 becomes 4294967295, which is not below 3, so
    // negative and too large numbers alike give null.
    const auto index = static_cast<unsigned>(device);
    return index < static_cast<unsigned>(kDevices) ? m_channels[index].get() : nullptr;
}
