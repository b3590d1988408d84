/*
 * Converts band gains between three scales: the stored 16-bit value, whole dB, and the slider
 * position. Opening goes from bytes through GainsFromBytes and GainToPosition, and saving goes
 * back through PositionToGain and BytesFromGains. Whole-dB rounding sits in the middle, so a gain
 * can come back slightly changed. ParseTyped joins the same path from text, and the remaining
 * functions place the bands on the chart.
 */
#include "EqualizerMath.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace equalizer {

int Round(double x)
{
    return static_cast<int>(std::lround(x));
}

int MapValue(double x)
{
    // With these constants the mapping is its own inverse: position -60 gives 10 dB, and 10 dB
    // gives position -60.
    return Round(kA * x + kB);
}

int PositionOfTyped(double value)
{
    return Round((value - kB) / kA);
}

int GainToDb(uint16_t gain)
{
    if (gain == 0)
        return kZeroGainDb;
    // The factor is 1/16384, so a gain of 8192 becomes 0.5, about -6.02 dB, and shows as -6.
    const float g = static_cast<float>(gain) * 0.00006103515625f;
    return static_cast<int>(std::lround(20.0f * std::log10(g)));
}

int GainToPosition(uint16_t gain)
{
    // The clamp matters at both ends: a gain of 1 is -84 dB, which maps to 34 and is held at 10,
    // while 65535 is 12 dB, which maps to -62 and is held at -60.
    return std::clamp(MapValue(GainToDb(gain)), kMinPosition, kMaxPosition);
}

uint16_t PositionToGain(int position)
{
    const int db = MapValue(position);
    const double gain = std::pow(10.0, db / 20.0) * kUnityGain;
    // Slider positions give 16 (at 10) to 51810 (at -60), so the mask changes nothing within the
    // range.
    return static_cast<uint16_t>(static_cast<int64_t>(gain) & 0xFFFF);
}

bool AcceptsChar(char32_t c)
{
    return (c >= U'0' && c <= U'9') || c == U'\b' || c == U'-';
}

TypedResult ParseTyped(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not skip leading blanks itself. It stops at the first character that does
    // not fit, so "5-" reads as 5.
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    long long value = 0;
    const std::errc error = std::from_chars(first, last, value).ec;
    // Digits beyond any integer are as far outside the slider as a number gets.
    const bool tooLong = error == std::errc::result_out_of_range;
    if (error == std::errc::invalid_argument)
        value = 0;
    // On overflow from_chars leaves value at 0, which would pass as position -50, so a number far
    // outside the range stands in to force the message.
    const double position = tooLong ? 1e18 : static_cast<double>(PositionOfTyped(static_cast<double>(value)));
    if (tooLong || position < kMinPosition || position > kMaxPosition)
        return {std::nullopt,
                fmt::sprintf("Invalid input value:%s, min: %d, max:%d", text.c_str(), kMinPosition, kMaxPosition)};
    return {static_cast<int>(position), {}};
}

std::vector<double> BandFrequencies(double highest)
{
    std::vector<double> x;
    // Counting from 1 keeps x above zero for the logarithmic axis: for 8000 the points run from
    // 250 to 8000.
    for (int i = 1; i <= kBands; ++i)
        x.push_back(i * highest * 0.03125);
    return x;
}

double AxisEnd(double highest)
{
    return highest + kAxisMargin;
}

double HighestFrequency(uint32_t modeValue)
{
    return (modeValue >> 16) == 0 ? 4000.0 : 8000.0;
}

std::vector<uint16_t> GainsFromBytes(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> gains;
    // Comparing i + 1 rather than size() - 1 avoids unsigned wrap-around on an empty vector. Bytes
    // 00 40 give 0x4000, which is 16384.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        gains.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return gains;
}

std::vector<uint8_t> BytesFromGains(const std::vector<uint16_t>& gains)
{
    std::vector<uint8_t> bytes;
    for (uint16_t g : gains) {
        // Low byte first, to match GainsFromBytes.
        bytes.push_back(static_cast<uint8_t>(g));
        bytes.push_back(static_cast<uint8_t>(g >> 8));
    }
    return bytes;
}

std::optional<std::string> BandsProblem(size_t count)
{
    if (count == static_cast<size_t>(kBands))
        return std::nullopt;
    return fmt::format("The graphic equalizer needs {} band values, but the field eqBand of AnsConfig_t holds {}!",
                       kBands, count);
}

} // namespace equalizer
