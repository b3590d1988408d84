/*
 * Converts text between UTF-16 and UTF-8 and offers small trimming, splitting and hexadecimal
 * helpers. Both conversions work one code point at a time and leave through BadConversion on
 * malformed input, so a caller gets a whole result or an exception. FromUtf8 leaves the checking
 * of byte sequences to NextCodePoint, while ToUtf8 checks surrogate pairs itself.
 */
#include "TextConversion.h"

#include "core/CUtil.h"
#include "platform/CTextCodec.h"

#include <cwctype>
#include <stdexcept>

namespace {

[[noreturn]] void BadConversion()
{
    throw std::range_error("bad conversion");
}

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// One code point from UTF-8 at text[i], moving i past it.
char32_t NextCodePoint(const std::string& text, size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    int more = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length; the check after the loop uses it to
    // refuse overlong forms, such as C0 80, which decodes to 0 although two bytes must give at
    // least 0x80.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, c = lead & 0x07, least = 0x10000;
    } else {
        BadConversion();
    }
    for (; more > 0; --more) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            BadConversion();
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || IsSurrogate(c))
        BadConversion();
    return c;
}

bool Trimmable(char16_t c)
{
    // U+00A0 has bit 0x80 set and so stays in the text; for the others iswspace decides by the
    // current C locale.
    return (c & 0x80) == 0 && std::iswspace(static_cast<wint_t>(c));
}

int HexValue(char16_t c)
{
    return CUtil::HexDigitValue(static_cast<char>(c & 0xFF));
}

} // namespace

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                BadConversion();
            // Joins a surrogate pair and steps over its low half: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsSurrogate(c)) {
            BadConversion();
        }
        CTextCodec::AppendUtf8(c, out);
    }
    return out;
}

std::u16string FromUtf8(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // The reverse of the joining in ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper
            // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::vector<std::u16string> SplitText(const std::u16string& text, const std::u16string& delimiters)
{
    std::vector<std::u16string> tokens;
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::u16string::npos) {
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::u16string::npos)
            end = text.size();
        size_t first = start;
        size_t last = end;
        while (first < last && Trimmable(text[first]))
            ++first;
        while (last > first && Trimmable(text[last - 1]))
            --last;
        // A token of nothing but white space is kept as an empty one: "a; ;b" split at ";" gives
        // "a", "" and "b".
        tokens.push_back(text.substr(first, last - first));
        start = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

void HexTextToBytes(const char16_t* text, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count / 2; ++i)
        out[i] = static_cast<uint8_t>(16 * HexValue(text[2 * i]) + HexValue(text[2 * i + 1]));
}
