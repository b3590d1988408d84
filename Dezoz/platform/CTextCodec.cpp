/*
 * Converts text between UTF-8 and UTF-16. The strict decoder NextCodePoint feeds both UTF-16
 * outputs and the validity check, turning bad input into U+FFFD; NextCodePointOrByte is a
 * separate, lenient decoder that hands back the raw byte instead. In the other direction surrogate
 * pairs are joined and each code point goes through AppendUtf8.
 */
#include "CTextCodec.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; invalid sequences give U+FFFD and advance one byte.
char32_t NextCodePoint(std::string_view text, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else { ++i; return kReplacement; }
    // A sequence cut off by the end of the text counts as invalid; advancing one byte lets
    // decoding pick up again at the next byte.
    if (i + len > text.size()) { ++i; return kReplacement; }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by len. It rejects overlong forms: C0
    // 80 decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused as well.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += len;
    return cp;
}

template <typename Sink>
void ForEachUtf16Unit(std::string_view utf8, Sink sink)
{
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) { // fast path for ASCII
            sink(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            sink(static_cast<char16_t>(0xD800 + (cp >> 10)));
            sink(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            sink(static_cast<char16_t>(cp));
        }
    }
}

} // namespace

std::u16string CTextCodec::Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](char16_t u) { out += u; });
    return out;
}

void CTextCodec::AppendUtf16LE(std::string_view utf8, std::string& out)
{
    // UTF-16 never takes more than two bytes per UTF-8 byte.
    const size_t start = out.size();
    out.resize(start + utf8.size() * 2);
    char* p = out.data() + start;
    ForEachUtf16Unit(utf8, [&p](char16_t u) {
        *p++ = static_cast<char>(u & 0xFF);
        *p++ = static_cast<char>(u >> 8);
    });
    // Cuts the unused room: a two-byte "é" reserved four bytes and filled two.
    out.resize(static_cast<size_t>(p - out.data()));
}

std::string CTextCodec::Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // A high surrogate counts only with a low one right after it, and the pair uses two units.
        // One standing alone becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        AppendUtf8(u, out);
    }
    return out;
}

std::string CTextCodec::Utf16LEBytesToUtf8(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Bytes are paired low byte first; an odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(units);
}

void CTextCodec::AppendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// i must be inside text. A broken or cut-off sequence yields its lead byte as the value and
// advances one byte, so such a result looks the same as a real code point below 0x100. Overlong
// forms and surrogates are decoded as they come, unlike in NextCodePoint.
char32_t CTextCodec::NextCodePointOrByte(std::string_view text, size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t more = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t cp = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : lead & 0x1F;
    if (more == 0 || text.size() - i <= more) {
        ++i;
        return lead;
    }
    for (size_t k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    i += more + 1;
    return cp;
}

bool CTextCodec::IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t before = i;
        char32_t cp = NextCodePoint(text, i);
        // U+FFFD may also be real text: EF BF BD advances three bytes, while an error advances
        // one, and that tells them apart.
        if (cp == kReplacement && !(b == 0xEF && i - before == 3))
            return false;
    }
    return true;
}
