/*
 * Turns the dialog's choices into a format record; the rate text is parsed and checked before the
 * first field is written, so a refusal never leaves a half-changed format.
 */
#include "PcmFormatRule.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace PcmFormatRule {

int64_t RateFromText(const std::string& text)
{
    int64_t rate = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        rate = rate * 10 + (c - '0');
        // Tested after each digit, so rate never passes 21474836479 and the 64-bit value cannot
        // overflow, however long the text is.
        if (rate > std::numeric_limits<int32_t>::max())
            return -1;
    }
    return rate;
}

bool Apply(const Choice& choice, CPCMTarget& target, std::string& error)
{
    const int64_t rate = RateFromText(choice.rate);
    if (rate <= 0) {
        char text[160];
        std::snprintf(text, sizeof text, kBadRate, choice.rate.substr(0, 40).c_str());
        error = text;
        return false;
    }
    target.m_sampleRate = static_cast<int32_t>(rate);
    target.m_channels = choice.mono ? 1 : 2;
    target.m_bits = choice.eightBit ? 8 : choice.sixteenBit ? 16 : 32;
    target.m_byteOrder = choice.littleEndian ? 0 : 1;
    error.clear();
    return true;
}

} // namespace PcmFormatRule
