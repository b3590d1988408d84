#pragma once
#include <array>
#include <memory>

class CCommandChannel;
class CDeviceObserver;
class CMessageDispatcher;
class IClock;

// The command channels of devices 0, 1 and 2 over one observer and dispatcher, built
// together in device order. The process's set serves CCommandChannel::Instance; the version
// query and the log controller take a set, so that they can run on a road of their own.
class CCommandChannels {
public:
    static constexpr int kDevices = 3;

    // The process's channels, built on first use over the process's observer and dispatcher.
    static CCommandChannels& Process();

    CCommandChannels(CDeviceObserver& observer, CMessageDispatcher& dispatcher, IClock& clock);
    ~CCommandChannels();
    CCommandChannels(const CCommandChannels&) = delete;
    CCommandChannels& operator=(const CCommandChannels&) = delete;

    // The channel of the device; null for any number but 0, 1 and 2.
    CCommandChannel* Get(int device) const;
    CDeviceObserver& Observer() const { return m_observer; }
    CMessageDispatcher& Dispatcher() const { return m_dispatcher; }
    IClock& Clock() const { return m_clock; }

private:
    CDeviceObserver& m_observer;
    CMessageDispatcher& m_dispatcher;
    IClock& m_clock;
    std::array<std::unique_ptr<CCommandChannel>, kDevices> m_channels;
};
