/*
 * Parses one printf conversion into flags, a width and a letter, then renders integers, single
 * bytes and floats from that state. The Append methods are const, so one object can render many
 * values. Integers and floats become digits in a stack buffer and go through AppendPadded, which
 * places prefix, fill and digits; characters are padded on their own. Output is added to the
 * caller's string, which is not cleared first.
 */
#include "CPrintfConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits of value in the base, into the end of buf; returns where they start.
char* Digits(uint64_t value, unsigned base, bool upper, char* end)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    if (base == 10) {
        // Most arguments are decimal: the library writes them two digits a step.
        char digits[24];
        const auto n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        p -= n;
        std::memcpy(p, digits, n);
        return p;
    }
    const unsigned shift = base == 16 ? 4 : 3;
    // Runs at least once, so 0 gives "0" and not an empty text.
    do {
        *--p = set[value & (base - 1)];
        value >>= shift;
    } while (value != 0);
    return p;
}

} // namespace

CPrintfConversion::CPrintfConversion(std::string_view text)
{
    if (text.empty())
        return;
    m_letter = text.size() > 1 ? text.back() : '\0';
    const std::string_view body = text.size() > 2 ? text.substr(1, text.size() - 2) : std::string_view{};
    bool inWidth = false;
    bool widthDone = false;
    for (const char c : body) {
        // A 0 before the width is the zero flag, inside it a digit: "%08x" gives m_zero and width
        // 8, "%80x" gives width 80.
        if (IsDigit(c) && !widthDone && (inWidth || c != '0')) {
            inWidth = true;
            // Cutting at each digit keeps the product small, so a long run of digits cannot
            // overflow the int.
            m_width = std::min(m_width * 10 + (c - '0'), kMaxWidth);
            continue;
        }
        if (inWidth) {
            // Digits after a modifier or a flag belong to no field the device meant.
            inWidth = false;
            widthDone = true;
        }
        switch (c) {
        case '-': m_left = true; break;
        case '+': m_plus = true; break;
        case ' ': m_blank = true; break;
        case '#': m_alternate = true; break;
        // Once the width is over, a 0 changes nothing: "%5-0d" keeps width 5 without zero padding.
        case '0': m_zero = !widthDone || m_zero; break;
        case 'h': ++m_shortCount; break;
        default: break; // l j z t L: the argument is 4 bytes whatever the format says
        }
    }
}

CPrintfConversion::CPrintfConversion(int width, int precision, char letter)
    : m_width(std::clamp(width, 0, kMaxWidth)), m_precision(std::min(precision, kMaxWidth)), m_letter(letter)
{
}

void CPrintfConversion::AppendPadded(std::string_view prefix, std::string_view digits, bool zeroPad,
                                   std::string& out) const
{
    const size_t used = prefix.size() + digits.size();
    const size_t fill = static_cast<size_t>(m_width) > used ? static_cast<size_t>(m_width) - used : 0;
    if (fill == 0) {
        // The common case: no padding, most often no prefix.
        if (!prefix.empty())
            out.append(prefix);
        out.append(digits);
        return;
    }
    // With "-" and "42" at width 8 the fill is 5: zeros go between sign and digits, giving
    // "-0000042", while blanks go before the sign. Left alignment wins over zeros.
    if (m_left) {
        out.append(prefix).append(digits).append(fill, ' ');
    } else if (zeroPad) {
        out.append(prefix).append(fill, '0').append(digits);
    } else {
        out.append(fill, ' ').append(prefix).append(digits);
    }
}

void CPrintfConversion::AppendInteger(uint32_t value, std::string& out) const
{
    bool negative = false;
    uint64_t magnitude = value;
    unsigned base = 10;
    bool upper = false;
    int precision = m_precision;
    std::string_view prefix;
    switch (m_letter) {
    case 'd':
    case 'i': {
        // Held in 64 bits so that negating the lowest value, -2147483648, does not overflow. With
        // hh, 0xFF becomes -1.
        int64_t v = static_cast<int32_t>(value);
        if (m_shortCount == 1)
            v = static_cast<int16_t>(value);
        else if (m_shortCount > 1)
            v = static_cast<int8_t>(value);
        negative = v < 0;
        magnitude = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
        prefix = negative ? "-" : m_plus ? "+" : m_blank ? " " : "";
        break;
    }
    case 'o':
        base = 8;
        break;
    case 'x':
    case 'X':
        base = 16;
        upper = m_letter == 'X';
        break;
    case 'p':
        // The device's addresses are 32 bits wide: always eight digits.
        base = 16;
        upper = true;
        precision = 8;
        break;
    case 'u':
        break;
    default:
        return;
    }
    // The unsigned letters narrow without sign extension: 0x1FF prints as 255 for "%hhu".
    if (m_letter != 'd' && m_letter != 'i' && m_letter != 'p') {
        if (m_shortCount == 1)
            magnitude = static_cast<uint16_t>(value);
        else if (m_shortCount > 1)
            magnitude = static_cast<uint8_t>(value);
    }

    char buf[32];
    char* end = buf + sizeof buf;
    char* start = Digits(magnitude, base, upper, end);
    const auto count = static_cast<size_t>(end - start);
    // Octal # asks for a leading 0, which the value 0 already has: 8 gives "010", 0 stays "0".
    const bool zerosAhead = (precision >= 0 && count < static_cast<size_t>(precision)) ||
                            (m_alternate && base == 8 && *start != '0');
    if (m_alternate && base == 16 && m_letter != 'p' && magnitude != 0)
        prefix = upper ? "0X" : "0x";
    if (!zerosAhead) {
        // The common case: the digits as they are, without a string of their own.
        AppendPadded(prefix, std::string_view(start, count), m_zero && !m_left && precision < 0, out);
        return;
    }
    std::string digits(start, end);
    // For p, 31 leaves Digits as "1F" and is filled to "0000001F". A precision also turns off zero
    // padding, so a larger width is filled with blanks.
    if (precision >= 0 && digits.size() < static_cast<size_t>(precision))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    if (m_alternate && base == 8 && digits.front() != '0')
        digits.insert(0, 1, '0');
    AppendPadded(prefix, digits, m_zero && !m_left && precision < 0, out);
}

void CPrintfConversion::AppendChar(int8_t value, std::string& out) const
{
    const char c = static_cast<char>(value);
    const std::string_view text = c == '\0' ? std::string_view{} : std::string_view(&c, 1);
    // The character's place is counted even for a zero byte, so "%5c" then gives four blanks.
    const size_t fill = m_width > 1 ? static_cast<size_t>(m_width) - 1 : 0;
    if (m_left)
        out.append(text).append(fill, ' ');
    else
        out.append(fill, ' ').append(text);
}

void CPrintfConversion::AppendFloat(double value, std::string& out) const
{
    // The largest double needs 309 digits, a point and 6 decimals, so 512 bytes hold it.
    char buf[512];
    const bool finite = std::isfinite(value);
    // The sign is taken off and comes back as a prefix, so -0.0 keeps its minus; a NaN shows none.
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);
    std::to_chars_result r{};
    if (finite)
        r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 6);
    else
        r = std::to_chars(buf, buf + sizeof buf, std::isnan(value) ? std::fabs(value) : magnitude);
    if (r.ec != std::errc{})
        return;
    const std::string_view prefix = negative ? "-" : m_plus ? "+" : m_blank ? " " : "";
    // Infinity and NaN are padded with blanks even with the zero flag.
    AppendPadded(prefix, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), m_zero && !m_left && finite, out);
}
