/*
 * Checks how a byte count becomes a throughput text and colour, up to the switch from kilobits to
 * megabits.
 */
#include "CThroughputText.h"

#include <gtest/gtest.h>

namespace {

TEST(ThroughputText, KilobitsAndMegabitsAtTheLimit)
{
    // 128 bytes are 1024 bits, so 1.00 Kbps. 131200 bytes are 1025 kilobits, just above the limit,
    // and show as 1.00 Mbps.
    const struct {
        uint32_t bytes;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {0, "0.0 Kbps", CThroughputText::kIdleColour},
        {128, "1.00 Kbps", CThroughputText::kBusyColour},
        {131072, "1024.00 Kbps", CThroughputText::kBusyColour}, // exactly 1024 kilobits is not above
        {131200, "1.00 Mbps", CThroughputText::kBusyColour},
        {0x20000000u, "0.0 Kbps", CThroughputText::kIdleColour}, // times 8 wraps to 0 in 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CThroughputText::Text(c.bytes), c.text);
        EXPECT_EQ(CThroughputText::Colour(c.bytes), c.colour);
    }
}

} // namespace
