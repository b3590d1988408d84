#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The graphic equaliser's numbers: 32 band gains (unsigned 16-bit, 16384 is 1.0 or 0 dB),
// each set on a slider whose positions -60 .. 10 show R(A * p + B) dB (A = -1, B = -50: the
// top shows +10 dB, the bottom -60 dB), R rounding halves away from zero. The chart puts
// band i - 1 at i * highest / 32 Hz on a logarithmic axis from 100 to highest + 500.
//
// Plain functions, no state; any thread.
namespace equalizer {

constexpr int kBands = 32;
constexpr int kMinPosition = -60;
constexpr int kMaxPosition = 10;
constexpr int kTickStep = 5;
constexpr double kA = -1.0;
constexpr double kB = -50.0;
constexpr double kUnityGain = 16384.0;
// What a gain of 0, which has no finite dB value, shows: the lowest value a slider reaches.
constexpr int kZeroGainDb = -60;
constexpr double kAxisStart = 100.0;
constexpr double kAxisMargin = 500.0;
constexpr int kLineRgb[3] = {102, 255, 255};

// x to the nearest integer, halves away from zero.
int Round(double x);
// R(A * x + B): a slider position as dB, and a dB value as the position that shows it.
int MapValue(double x);
// The position a typed dB value asks for: R((v - B) / A); may lie outside the slider.
int PositionOfTyped(double value);
// A gain as the dB value its edit box shows: R(20 * log10(gain / 16384)) in single precision.
int GainToDb(uint16_t gain);
// Where the slider of a gain stands: the position of its dB value, held to the slider's range.
int GainToPosition(uint16_t gain);
// OK's gain of a slider position: 10 ^ (dB / 20) * 16384, truncated, its low 16 bits.
uint16_t PositionToGain(int position);

// The characters an edit box takes: the digits, backspace and "-".
bool AcceptsChar(char32_t c);

// A typed text on leaving its box: the slider position, or the message for a value outside
// the slider. Text that is no number counts as 0.
struct TypedResult {
    std::optional<int> position;
    std::string message;
};
TypedResult ParseTyped(const std::string& text);

// The x of the 32 chart points and the bottom axis's range.
std::vector<double> BandFrequencies(double highest);
double AxisEnd(double highest);
// 4000 Hz for the mode NB (0 in the mode value's high 16 bits), 8000 for the others.
double HighestFrequency(uint32_t modeValue);

// The field's bytes (little-endian 16-bit values) as band gains; a trailing odd byte is dropped.
std::vector<uint16_t> GainsFromBytes(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesFromGains(const std::vector<uint16_t>& gains);
// Why these gains cannot open the dialog (the field must hold exactly 32), or none.
std::optional<std::string> BandsProblem(size_t count);

} // namespace equalizer
