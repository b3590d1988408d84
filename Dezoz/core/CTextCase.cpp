/*
 * Changes the case of UTF-8 text one code point at a time. Upper and Lower hand Map a pair of
 * mappings, one for ASCII and one for the rest; IsAscii decides whether Map can go byte by byte
 * without asking for the locale.
 */
#include "CTextCase.h"

#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <wctype.h>

namespace {

// The UTF-8 locale the mappings come from; made once, only read afterwards.
locale_t CaseLocale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (made)
            return made;
        ZLOG_WARNING("No C.UTF-8 locale: only ASCII letters change case");
        // newlocale gives null on failure; if this one fails too, Map keeps non-ASCII code points
        // as they are.
        return newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

template <class AsciiMap, class WideMap>
std::string Map(std::string_view text, AsciiMap ascii, WideMap wide)
{
    std::string out;
    out.reserve(text.size());
    if (CTextCase::IsAscii(text)) {
        for (const char c : text)
            out += ascii(c);
        return out;
    }
    const locale_t locale = CaseLocale();
    for (size_t i = 0; i < text.size();) {
        // Moves i past what it read. For Upper, a lone byte 0xE9 comes back as U+00E9, maps to
        // U+00C9 and is written as two bytes, C3 89.
        const char32_t c = CTextCodec::NextCodePointOrByte(text, i);
        if (c < 0x80)
            out += ascii(static_cast<char>(c));
        else
            CTextCodec::AppendUtf8(locale ? static_cast<char32_t>(wide(static_cast<wint_t>(c), locale)) : c, out);
    }
    return out;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool CTextCase::IsAscii(std::string_view text)
{
    // Eight bytes at a time: every searched row is asked.
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    uint64_t high = 0;
    size_t at = 0;
    for (; at + sizeof high <= text.size(); at += sizeof high) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        // Bits are gathered and tested once at the end; the mask has the same byte throughout, so
        // byte order does not matter.
        high |= word;
    }
    for (; at < text.size(); ++at)
        high |= static_cast<unsigned char>(text[at]);
    return (high & kHighBits) == 0;
}

std::string CTextCase::Upper(std::string_view text)
{
    return Map(text, AsciiUpper, towupper_l);
}

std::string CTextCase::Lower(std::string_view text)
{
    return Map(text, AsciiLower, towlower_l);
}
