#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One printf-style conversion of a database format line ("%-08x", "%+5d", "%lld"), rendered
// by our own rules rather than the C library's: the device hands every numeric argument over
// as 4 bytes, so length modifiers only narrow (h, hh) and never widen, there is no precision
// (a "." ends the conversion before it gets here), and "%p" is eight upper-case hex digits.
class CPrintfConversion {
public:
    // The widest padding honoured; a larger width in a format line is cut to this.
    static constexpr int kMaxWidth = 1024;

    // text runs from the "%" through the conversion letter; any mix of flags (- + blank # 0),
    // width digits and length modifiers (h l j z t L) may stand between them.
    explicit CPrintfConversion(std::string_view text);
    // A conversion built in code: width, minimum number of digits (-1 for none) and letter.
    CPrintfConversion(int width, int precision, char letter);

    char Letter() const { return m_letter; }
    // The width, cut to kMaxWidth; 0 when none is given.
    int Width() const { return m_width; }

    // d i o u x X p: the 32-bit value the device sent.
    void AppendInteger(uint32_t value, std::string& out) const;
    // c: one byte; a zero byte gives only the padding.
    void AppendChar(int8_t value, std::string& out) const;
    // f: the device's float, widened; six decimals.
    void AppendFloat(double value, std::string& out) const;

private:
    // Sign or prefix, then digits, padded to the width.
    void AppendPadded(std::string_view prefix, std::string_view digits, bool zeroPad, std::string& out) const;

    bool m_left = false;
    bool m_plus = false;
    bool m_blank = false;
    bool m_alternate = false;
    bool m_zero = false;
    int m_width = 0;
    int m_precision = -1;
    int m_shortCount = 0; // 1 for h, 2 or more for hh
    char m_letter = '\0';
};
