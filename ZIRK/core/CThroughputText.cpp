/*
 * Turns a byte count into a rate text in Kbps or Mbps.
 */
#include "CThroughputText.h"

#include <cstdio>

std::string CThroughputText::Text(uint32_t bytes)
{
    const uint32_t bits = bytes * 8u;
    const float kilobits = static_cast<float>(bits) / 1024.0f;
    if (kilobits == 0.0f)
        return "0.0 Kbps";
    char text[48];
    // Exactly 1024 kilobits (131072 bytes) still prints as "1024.00 Kbps".
    if (kilobits > 1024.0f)
        std::snprintf(text, sizeof text, "%0.2f Mbps", static_cast<double>(kilobits / 1024.0f));
    else
        std::snprintf(text, sizeof text, "%0.2f Kbps", static_cast<double>(kilobits));
    return text;
}
