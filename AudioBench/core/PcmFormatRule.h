#pragma once
#include "CPCMTarget.h"

#include <cstdint>
#include <string>

// The "PCM Data Format" dialog's rule, apart from the dialog: what its choices store into the
// format record. The rate is the leading decimal digits of the edit text; a rate of 0 (an
// empty text, no leading digit) or one past the 32-bit range is refused, since the player
// divides by it.
namespace PcmFormatRule {

// The list box's entries, in order.
inline constexpr const char* kRates[] = {"8000", "11025", "16000", "22050", "32000", "44100"};
inline constexpr const char* kBadRate = "The sample rate must be a whole number from 1 to 2147483647, not \"%s\".";

// What the dialog's controls hold when OK is pressed.
struct Choice {
    std::string rate;
    bool mono = true;
    bool eightBit = false;
    bool sixteenBit = true;
    bool littleEndian = true;
};

// The leading digits as a number: 0 without any, -1 past the 32-bit range.
int64_t RateFromText(const std::string& text);

// Stores the choice (channels 1 for mono else 2; bits 8, else 16, else 32; byte order 0 for
// little endian else 1) and returns true; with a refused rate stores nothing, returns false
// and says why in error.
bool Apply(const Choice& choice, CPCMTarget& target, std::string& error);

} // namespace PcmFormatRule
