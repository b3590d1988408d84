#pragma once
#include <cstdint>
#include <string>

// The status bar's throughput text for one sample of the link (bytes in the last second):
// bytes times 8 in unsigned 32-bit arithmetic (a sample above 512 MB wraps, as the stored
// value does), divided by 1024 in single precision. "0.0 Kbps" for 0, "%0.2f Mbps" above
// 1024 kilobits, else "%0.2f Kbps". Any thread.
class CThroughputText {
public:
    static std::string Text(uint32_t bytes);
    // The text's colour as 0xRRGGBB: grey when the text reads 0, light blue otherwise.
    static uint32_t Colour(uint32_t bytes) { return bytes * 8u == 0 ? kIdleColour : kBusyColour; }

    static constexpr uint32_t kBusyColour = 0x8AB4F8; // RGB(138, 180, 248)
    static constexpr uint32_t kIdleColour = 0x8D8D8D; // RGB(141, 141, 141)
};
