#pragma once
#include <string>
#include <string_view>

// Conversions between our UTF-8 text and the UTF-16LE some file formats store.
class CTextCodec {
public:
    // Invalid UTF-8 bytes become U+FFFD.
    static std::u16string Utf8ToUtf16(std::string_view utf8);
    // Appends the UTF-16LE bytes of the text to out.
    static void AppendUtf16LE(std::string_view utf8, std::string& out);
    // Unpaired surrogates become U+FFFD.
    static std::string Utf16ToUtf8(std::u16string_view utf16);
    // Bytes of UTF-16LE text (odd trailing byte ignored).
    static std::string Utf16LEBytesToUtf8(std::string_view bytes);
    static bool IsValidUtf8(std::string_view text);

    // Appends the UTF-8 bytes of one code point (up to 0x1FFFFF; nothing is checked).
    static void AppendUtf8(char32_t codePoint, std::string& out);
    // Reads one code point at text[i] and moves i past it. A byte that begins no whole
    // sequence (a stray continuation byte, a lead without its continuations, 0xF8 to 0xFF)
    // reads as the code point of its own value, as in Latin-1, and moves i by one. Overlong
    // forms and surrogates are taken as they are.
    static char32_t NextCodePointOrByte(std::string_view text, size_t& i);
};
