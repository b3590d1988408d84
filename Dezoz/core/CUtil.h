#pragma once
#include "platform/PlatformTypes.h"

#include <cstdint>
#include <string>

struct MonthDay {
    int month = 0; // 1 to 12, 0 when not found
    int day = 0;
};

// Small stateless helpers shared by several subsystems.
class CUtil {
public:
    virtual ~CUtil() = default;

    static const char* memstr(const char* bytes, int length, const char* pattern);
    static const char* strnchr(const char* bytes, int value, int count);
    // CRC-16, reflected polynomial 0xA001, no final xor (0xFFFF start gives CRC-16/MODBUS).
    static uint16_t CRC16(uint16_t initial, const uint8_t* bytes, uint16_t length);
    // Whether device text is UTF-8 rather than local 8-bit text.
    static bool HasCHSCharUTF8(const char* bytes, unsigned length);
    // Wall-clock time as milliseconds from 1970-01-01 00:00 of the same clock; exact inverse of Int64ToSystemTime.
    static uint64_t SystemTimeToInt64(const SYSTEMTIME& time);
    static void Int64ToSystemTime(uint64_t milliseconds, SYSTEMTIME& time);
    static MonthDay convertToMonthDay(int year, int dayOfYear);
    // Bytes to add to value to reach the next multiple of alignment (alignment must not be 0).
    static uint32_t Align(uint32_t value, uint32_t alignment);
    // Value of a hexadecimal digit in either case; -1 for any other character.
    static int HexDigitValue(char c);
};

// Three characters per byte: two upper-case hex digits and a space. Nothing for count <= 0.
void FormatHexBytes(const uint8_t* bytes, int count, std::string& out);
