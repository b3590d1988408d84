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
};
