#pragma once
#include <cstdint>
#include <string>

class CReplyTap;

// How a capture reaches its device: the AT command channel for texts and raw command bytes,
// the device-link library for the link speed. Results are the channel's codes (0 = sent).
class IRamDumpLink {
public:
    virtual ~IRamDumpLink() = default;
    // The text as an AT command ended by CR LF.
    virtual int SendText(int device, const std::string& text) = 0;
    virtual int SendRaw(int device, const uint8_t* data, int length) = 0;
    // Mode 1: dump speed, 0: back. True when switched.
    virtual bool ChangeBaudrate(int device, int mode, bool usb) = 0;
    // Where the device's replies can be taken as the link receives them; null when they come
    // only along the message road.
    virtual CReplyTap* Replies() { return nullptr; }
};
