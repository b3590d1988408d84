/*
 * Translates between the texts of the structure tree and raw value bits. ValueWidth gives the byte
 * count for a C type, Format cuts the bits to that width and prints them, and the two parsers turn
 * a text back into bits, leaving it to the caller to keep the low bytes. Parse failures come back
 * as false with a reason, not as exceptions.
 */
#include "CSueValueFormat.h"

#include "platform/CTextCodec.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

bool TypeHas(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

size_t SkipBlanks(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

bool HexPrefix(const std::string& text)
{
    const size_t at = SkipBlanks(text);
    return text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// strtoull with the errors told apart; the magnitude when negative is set (a leading minus).
bool ReadUnsigned(const std::string& text, uint64_t& value, bool& negative, bool& outOfRange)
{
    const size_t at = SkipBlanks(text);
    negative = at < text.size() && text[at] == '-';
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(begin, &end, 0);
    outOfRange = errno == ERANGE;
    return end != begin;
}

} // namespace

bool CSueValueFormat::ParseValue(const std::string& text, bool isSigned, uint64_t& bits, std::string& error)
{
    // Hexadecimal texts skip strtoll because a bit pattern such as 0xffffffffffffffff is beyond
    // its range. In "-0x10" the sign comes first, so it is not taken as a prefix and reads as -16.
    if (isSigned && !HexPrefix(text)) {
        const char* begin = text.c_str();
        char* end = nullptr;
        // strtoll sets errno on failure but does not clear it, so an old ERANGE would look like a
        // new one.
        errno = 0;
        const long long value = std::strtoll(begin, &end, 0);
        if (end == begin) {
            error = "invalid stoll argument";
            return false;
        }
        if (errno == ERANGE) {
            error = "stoll argument out of range";
            return false;
        }
        bits = static_cast<uint64_t>(value);
        return true;
    }
    bool negative = false;
    bool outOfRange = false;
    if (!ReadUnsigned(text, bits, negative, outOfRange)) {
        error = "invalid stoull argument";
        return false;
    }
    if (outOfRange) {
        error = "stoull argument out of range";
        return false;
    }
    return true;
}

bool CSueValueFormat::ParseTyped(const std::string& text, int width, uint64_t& bits, std::string& error)
{
    if (width == 8)
        return ParseValue(text, false, bits, error);
    bool negative = false;
    bool outOfRange = false;
    uint64_t value = 0;
    if (!ReadUnsigned(text, value, negative, outOfRange)) {
        error = "invalid stoul argument";
        return false;
    }
    // strtoull has negated a minus already; the magnitude must fit 32 bits, as with a 32-bit
    // strtoul, which then wraps it.
    const uint64_t magnitude = negative ? 0 - value : value;
    // outOfRange needs its own test: on overflow strtoull returns the largest 64-bit value even
    // after a minus, and negating that would give a harmless-looking magnitude of 1.
    if (outOfRange || magnitude > UINT32_MAX) {
        error = "stoul argument out of range";
        return false;
    }
    // "-1" has magnitude 1 and becomes 0xFFFFFFFF; "300" for a 1-byte value passes as 0x12C, whose
    // low byte is 0x2C.
    bits = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

int CSueValueFormat::ValueWidth(const std::string& type)
{
    // The order decides: "long long" must be met before "long", and "short int" before "int", or
    // both would come out as 4.
    if (TypeHas(type, "long64") || TypeHas(type, "long long"))
        return 8;
    if (TypeHas(type, "*"))
        return 4;
    if (TypeHas(type, "short"))
        return 2;
    if (TypeHas(type, "long") || TypeHas(type, "int"))
        return 4;
    if (TypeHas(type, "char"))
        return 1;
    return 0;
}

std::string CSueValueFormat::Format(uint64_t bits, int width, bool isSigned, bool hex)
{
    // Also keeps the shift below 64, since width 0 would make it 64, which is undefined.
    if (width != 1 && width != 2 && width != 4 && width != 8)
        return {};
    // Shifting up and back drops the bytes above the width: for width 1 the shift is 56. The
    // signed branch shifts back as int64_t and so extends the sign, making 0xFF show as -1.
    const int shift = 64 - 8 * width;
    const uint64_t low = bits << shift >> shift;
    char text[48];
    if (hex)
        std::snprintf(text, sizeof text, "0x%0*" PRIx64, 2 * width, low);
    else if (isSigned)
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(bits << shift) >> shift);
    else
        std::snprintf(text, sizeof text, "%" PRIu64, low);
    std::string result = text;
    // A signed byte is a character too: its code, a blank, and the character if printable.
    if (width == 1 && isSigned) {
        // The blank is added even without a printable character: 65 shows as "65 A", 10 as "10 ".
        // Parsing stops at the blank, so both read back.
        result += ' ';
        const int code = static_cast<int8_t>(low);
        if (code >= 33 && code <= 126)
            result += static_cast<char>(code);
    }
    return result;
}

std::string CSueValueFormat::ByteCharacter(uint8_t byte)
{
    if (byte >= 0x20 && byte < 0x7F)
        return std::string(1, static_cast<char>(byte));
    // Latin-1 codes equal their Unicode code points, so the byte can be encoded directly; 0x7F to
    // 0x9F fall through to the dot.
    if (byte >= 0xA0) { // Latin-1
        std::string text;
        CTextCodec::AppendUtf8(byte, text);
        return text;
    }
    return ".";
}
