#pragma once
#include <cstdint>
#include <string>

// The value texts of the structure tree: how a value text is read back as a number, how many
// bytes a value of a C type takes in the tree, and how a value shows in decimal or
// hexadecimal. The forms are those of the device's Windows tools, where "long" is 32-bit: a
// negative 4-byte value shows eight hexadecimal digits, never sixteen. Stateless.
class CSueValueFormat {
public:
    // Reads a value text as a 64-bit number with automatic base ("0x" hexadecimal, a leading
    // "0" octal, else decimal; leading blanks and a sign accepted, reading stops at the first
    // character that does not fit). A hexadecimal text of a signed value is its bit pattern,
    // so that the text the hexadecimal display made reads back. False, with the reason in
    // error, when the text holds no number or the number is out of range.
    static bool ParseValue(const std::string& text, bool isSigned, uint64_t& bits, std::string& error);
    // Reads a typed text for a value of width bytes: unsigned 64-bit for width 8, else
    // unsigned 32-bit (a minus sign wraps, as strtoul does), of which the caller writes the
    // low bytes.
    static bool ParseTyped(const std::string& text, int width, uint64_t& bits, std::string& error);
    // Bytes of a value of that C type text in the tree: 8, 4, 2, 1, or 0 for a type it cannot
    // show or write (float, double, unknown names); the sizes the decoder reads.
    static int ValueWidth(const std::string& type);
    // The low width bytes of bits as the tree shows them; empty for a width it does not know.
    // A signed byte shows its code and a blank, then the character when it is printable.
    static std::string Format(uint64_t bits, int width, bool isSigned, bool hex);
    // A byte as the character it stands for, in UTF-8: itself when printable, the Latin-1
    // letter for the upper half, a dot for a control character (it would break the line).
    static std::string ByteCharacter(uint8_t byte);
};
