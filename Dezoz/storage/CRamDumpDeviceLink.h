#pragma once
#include "IRamDumpLink.h"

class CCommandChannels;

// The capture's link to a real device: texts and raw command bytes through the device's AT
// command channel, the speed switch through the device-link library's export; the replies
// straight from the library's receive callback.
class CRamDumpDeviceLink final : public IRamDumpLink {
public:
    explicit CRamDumpDeviceLink(CCommandChannels& channels) : m_channels(channels) {}

    int SendText(int device, const std::string& text) override;
    int SendRaw(int device, const uint8_t* data, int length) override;
    bool ChangeBaudrate(int device, int mode, bool usb) override;
    // The device observer's tap on the receive callback.
    CReplyTap* Replies() override;

private:
    CCommandChannels& m_channels;
};
