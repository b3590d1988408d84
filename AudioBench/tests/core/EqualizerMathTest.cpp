/*
 * Checks the arithmetic of an equalizer dialog without any window: gains to decibels and slider
 * positions and back, typed values, chart frequencies, and the bytes that hold the bands. The
 * functions are free of state, so the cases are independent and may run in any order. Slider
 * positions run against the decibels, position = -50 - dB, which puts 10 dB at -60 and -60 dB at
 * 10.
 */
#include "core/EqualizerMath.h"

#include <gtest/gtest.h>

namespace {

using namespace equalizer;

// A gain through the dialog and back: the dB its box shows, where its slider stands, and what
// OK writes when the slider was not moved.
TEST(EqualizerMathTest, GainsShowAndComeBack)
{
    struct Case {
        uint16_t gain;
        int shown;
        int position;
        uint16_t written;
    };
    // 16384 is 0 dB. 32768 is 6.02 dB, shown as 6 and placed at -56; back from there 16384 *
    // 10^(6/20) = 32690.4 is written as 32690, so an unmoved slider can still change the gain.
    const Case cases[] = {
        {16384, 0, -50, 16384},
        {32768, 6, -56, 32690},
        // 12 dB lies above the slider's top: it stops at 10 dB.
        {65535, 12, -60, 51810},
        // No finite dB: the lowest the slider reaches.
        {0, -60, 10, 16},
        {1, -84, 10, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(GainToDb(c.gain), c.shown);
        EXPECT_EQ(GainToPosition(c.gain), c.position);
        EXPECT_EQ(PositionToGain(GainToPosition(c.gain)), c.written);
    }
    EXPECT_EQ(MapValue(-60), 10);
    EXPECT_EQ(MapValue(10), -60);
    EXPECT_EQ(Round(-2.5), -3);
    EXPECT_EQ(Round(2.5), 3);
}

TEST(EqualizerMathTest, TypedValuesMoveTheSliderOrAreRefused)
{
    struct Case {
        const char* text;
        std::optional<int> position;
    };
    // An empty text and a lone minus, both met while typing, count as 0 dB.
    const Case cases[] = {
        {"-60", 10}, {"10", -60}, {"0", -50}, {"", -50}, {"-", -50}, {"11", std::nullopt}, {"-61", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TypedResult result = ParseTyped(c.text);
        EXPECT_EQ(result.position, c.position);
        EXPECT_EQ(result.message.empty(), c.position.has_value());
    }
    EXPECT_EQ(ParseTyped("11").message, "Invalid input value:11, min: -60, max:10");
}

TEST(EqualizerMathTest, OnlyDigitsBackspaceAndMinusAreTyped)
{
    for (char32_t c : {U'0', U'5', U'9', U'\b', U'-'})
        EXPECT_TRUE(AcceptsChar(c)) << static_cast<int>(c);
    for (char32_t c : {U'a', U'Z', U'+', U'.', U' ', U'\u00e9'})
        EXPECT_FALSE(AcceptsChar(c)) << static_cast<int>(c);
}

TEST(EqualizerMathTest, ChartPointsFollowTheHighestFrequency)
{
    // 32 points in equal steps up to the highest frequency: 4000 / 32 = 125 Hz apart, starting at
    // 125 and not at 0.
    const std::vector<double> nb = BandFrequencies(HighestFrequency(0x00000002));
    ASSERT_EQ(nb.size(), 32u);
    EXPECT_DOUBLE_EQ(nb.front(), 125.0);
    EXPECT_DOUBLE_EQ(nb[1], 250.0);
    EXPECT_DOUBLE_EQ(nb.back(), 4000.0);
    EXPECT_DOUBLE_EQ(AxisEnd(4000), 4500.0);
    EXPECT_DOUBLE_EQ(HighestFrequency(0x00010000), 8000.0);
    EXPECT_DOUBLE_EQ(HighestFrequency(0x00020003), 8000.0);
}

TEST(EqualizerMathTest, TheFieldMustHoldThirtyTwoBands)
{
    EXPECT_FALSE(BandsProblem(32));
    ASSERT_TRUE(BandsProblem(4));
    EXPECT_NE(BandsProblem(4)->find("holds 4"), std::string::npos);
    EXPECT_TRUE(BandsProblem(0));
    // An odd trailing byte is no band.
    EXPECT_EQ(GainsFromBytes({0x00, 0x40, 0xFF, 0xFF, 0x07}), (std::vector<uint16_t>{16384, 65535}));
    // Low byte first: 0x00, 0x40 is 0x4000 = 16384.
    EXPECT_EQ(BytesFromGains({16384, 65535}), (std::vector<uint8_t>{0x00, 0x40, 0xFF, 0xFF}));
}

} // namespace
