#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Small text helpers of the main program, without state; any thread.
//
// ToUtf8 / FromUtf8: UTF-16 <-> UTF-8. Malformed input (a lone surrogate, a bad or overlong
// byte sequence, a code point above U+10FFFF) throws std::range_error("bad conversion").
// SplitText: tokens between runs of delimiter characters, each trimmed of white space (never
// of a character with bit 0x80 set); runs of delimiters give no empty tokens.
// TrimBlanks: the text without the spaces, tabs, CRs and LFs at its ends.
// HexTextToBytes: pairs of hexadecimal digits, high half first; a character that is no digit
// counts as -1 in 8-bit wrapping arithmetic; an odd last character is ignored. out holds at
// least count / 2 bytes.
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
std::vector<std::u16string> SplitText(const std::u16string& text, const std::u16string& delimiters);
std::string TrimBlanks(const std::string& text);
void HexTextToBytes(const char16_t* text, size_t count, uint8_t* out);
