#pragma once
#include "IRamDumpLink.h"

class CDeviceObserver;

// The capture's link to a real device: commands through the device observer with the
// device's protocol type, the speed switch through the device-link library's export.
class CRamDumpDeviceLink final : public IRamDumpLink {
public:
    explicit CRamDumpDeviceLink(CDeviceObserver& observer) : m_observer(observer) {}

    int SendText(int device, const std::string& text) override;
    int SendRaw(int device, const uint8_t* data, int length) override;
    bool ChangeBaudrate(int device, int mode, bool usb) override;

private:
    CDeviceObserver& m_observer;
};
