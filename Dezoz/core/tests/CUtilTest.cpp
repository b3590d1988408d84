/*
 * Checks checksum, byte search, text, calendar and time helpers against known values or a second,
 * simpler calculation. The CRC tests compare with a bitwise version over generated bytes, and the
 * time tests compare with timegm and with a round trip under several time zones. ScopedTz changes
 * the zone of the whole process, so it puts the old one back before the next zone or test.
 */
#include "core/CUtil.h"
#include "platform/CSystemTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

TEST(CUtilTest, Crc16CheckValues)
{
    const char* digits = "123456789";
    EXPECT_EQ(CUtil::CRC16(0xFFFF, Bytes(digits), 9), 0x4B37); // CRC-16/MODBUS
    EXPECT_EQ(CUtil::CRC16(0x0000, Bytes(digits), 9), 0xBB3D); // CRC-16/ARC
    EXPECT_EQ(CUtil::CRC16(0x1234, Bytes(digits), 0), 0x1234);
    // Feeding in two pieces gives the same CRC as one call.
    uint16_t part = CUtil::CRC16(0xFFFF, Bytes(digits), 4);
    // The result of the first 4 digits is the start value for the other 5.
    EXPECT_EQ(CUtil::CRC16(part, Bytes(digits + 4), 5), 0x4B37);
}

// The reflected polynomial bit by bit: no table involved.
uint16_t BitwiseCrc16(uint16_t crc, const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        crc = static_cast<uint16_t>(crc ^ bytes[i]);
        // The lowest bit goes out first, which is why the polynomial 0x8005 appears mirrored as
        // 0xA001. From crc 0 and the byte 0x01, the steps give 0xA001, 0xF001, 0xD801, 0xCC01,
        // 0xC601, 0xC301, 0xC181 and finally 0xC0C1.
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// Long runs are taken many bytes at a time: every length around the step, every start
// value's byte mattering, and a whole RAM dump block fed in odd pieces.
TEST(CUtilTest, Crc16OfLongRunsMatchesBitwise)
{
    std::vector<uint8_t> bytes(10240 + 12);
    uint32_t seed = 99;
    for (auto& b : bytes) {
        // A linear congruential generator with a fixed seed gives the same bytes in each run. It
        // wraps at 32 bits; bits 16 to 23 are used because the lowest bits repeat after short
        // periods.
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    for (size_t length = 0; length <= 70; ++length)
        for (uint16_t initial : {uint16_t{0xFFFF}, uint16_t{0x0000}, uint16_t{0x12F0}})
            ASSERT_EQ(CUtil::CRC16(initial, bytes.data() + 3, static_cast<uint16_t>(length)),
                      BitwiseCrc16(initial, bytes, 3, 3 + length))
                << "length " << length << ", start " << initial;
    const uint16_t whole = BitwiseCrc16(0xFFFF, bytes, 0, bytes.size());
    EXPECT_EQ(CUtil::CRC16(0xFFFF, bytes.data(), static_cast<uint16_t>(bytes.size())), whole);
    uint16_t pieces = 0xFFFF;
    for (size_t at = 0; at < bytes.size();) {
        // Pieces are 1 to 37 bytes long, starting 1, 2, 4, 8, 16, 32, 27; min cuts the last one to
        // what is left.
        const size_t piece = std::min<size_t>(bytes.size() - at, 1 + at % 37);
        pieces = CUtil::CRC16(pieces, bytes.data() + at, static_cast<uint16_t>(piece));
        at += piece;
    }
    EXPECT_EQ(pieces, whole);
}

// Runs of whole 16-byte blocks go another way than short ones, four blocks at a time once
// there are eight: every length up to several rounds of four, at an unaligned start.
TEST(CUtilTest, Crc16OfFoldedRunsMatchesBitwise)
{
    std::vector<uint8_t> bytes(700);
    uint32_t seed = 7;
    for (auto& b : bytes) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // The data starts at index 1, so the longest run is 699 of the 700 bytes.
    for (size_t length = 0; length + 1 <= bytes.size(); ++length)
        for (uint16_t initial : {uint16_t{0xFFFF}, uint16_t{0x8001}})
            ASSERT_EQ(CUtil::CRC16(initial, bytes.data() + 1, static_cast<uint16_t>(length)),
                      BitwiseCrc16(initial, bytes, 1, 1 + length))
                << "length " << length << ", start " << initial;
}

TEST(CUtilTest, MemstrAndStrnchr)
{
    const char data[] = {'a', 'b', '\0', 'H', 'e', 'a', 'd'};
    EXPECT_EQ(CUtil::memstr(data, 7, "Head"), data + 3); // ends at the last byte, across a NUL
    // One byte less leaves out the d at index 6, so no full match fits.
    EXPECT_EQ(CUtil::memstr(data, 6, "Head"), nullptr);
    EXPECT_EQ(CUtil::memstr("abc", 3, "abcd"), nullptr);
    EXPECT_EQ(CUtil::memstr("abc", 3, ""), nullptr);
    EXPECT_EQ(CUtil::memstr(nullptr, 3, "a"), nullptr);
    EXPECT_EQ(CUtil::memstr("abc", 0, "a"), nullptr);
    const char* s = "abc";
    EXPECT_EQ(CUtil::strnchr(s, 'c', 3), s + 2);
    EXPECT_EQ(CUtil::strnchr(s, 'c', 2), nullptr);
    EXPECT_EQ(CUtil::strnchr(s, 'a', 0), nullptr);
    EXPECT_EQ(CUtil::strnchr(nullptr, 'a', 3), nullptr);
}

TEST(CUtilTest, HasChsCharUtf8)
{
    struct Case { std::string text; bool expected; } cases[] = {
        {"plain ascii text", false},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},   // CJK
        {"caf\xC3\xA9 \xE2\x82\xAC", true},  // a euro sign is three bytes: true though not CJK
        {"caf\xC3\xA9", false},              // two-byte sequence outside the CJK block
        {"\xE4\xB8", false},                 // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUtil::HasCHSCharUTF8(c.text.data(), static_cast<unsigned>(c.text.size())), c.expected) << c.text;
    std::string big(2049, 'a');
    big.replace(0, 3, "\xE4\xB8\xAD");
    // The same text, with its Chinese character in front, is found at 2048 bytes and refused at
    // 2049, so here the length alone decides.
    EXPECT_FALSE(CUtil::HasCHSCharUTF8(big.data(), 2049));
    EXPECT_TRUE(CUtil::HasCHSCharUTF8(big.data(), 2048));
}

TEST(CUtilTest, MonthDayAndAlign)
{
    // January and a February of 29 days make 60, so day 60 is 29 February in 2024 and 1 March in
    // 2023. 2100 is divisible by 100 but not by 400 and has no leap day. Day 366 of a common year
    // gives 0/0.
    struct Case { int year, day, month, mday; } cases[] = {
        {2024, 60, 2, 29}, {2023, 60, 3, 1}, {2100, 60, 3, 1}, {2000, 366, 12, 31}, {2023, 366, 0, 0}, {2023, 1, 1, 1},
    };
    for (const auto& c : cases) {
        MonthDay md = CUtil::convertToMonthDay(c.year, c.day);
        EXPECT_EQ(md.month, c.month) << c.year << "/" << c.day;
        EXPECT_EQ(md.day, c.mday) << c.year << "/" << c.day;
    }
    EXPECT_EQ(CUtil::Align(8, 4), 0u);
    // The result is the padding, not the rounded value: 9 needs 3 more to reach 12.
    EXPECT_EQ(CUtil::Align(9, 4), 3u);
    EXPECT_EQ(CUtil::Align(0, 16), 0u);
}

TEST(CUtilTest, FormatHexBytes)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    std::string out = "x:";
    FormatHexBytes(bytes, 3, out);
    EXPECT_EQ(out, "x:00 AB 7F ");
    FormatHexBytes(bytes, 0, out);
    FormatHexBytes(bytes, -1, out);
    EXPECT_EQ(out, "x:00 AB 7F ");
}

class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        // The value is copied because setenv may invalidate what getenv returned. m_had tells a TZ
        // that was unset from one that was set but empty.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (m_had) setenv("TZ", m_old.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
private:
    std::string m_old;
    bool m_had = false;
};

TEST(CUtilTest, TimePairIsExactInverseInEveryZone)
{
    for (const char* tz : {"UTC", "Asia/Shanghai", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe"}) {
        ScopedTz scoped(tz);
        SYSTEMTIME eight{1970, 1, 4, 1, 8, 0, 0, 0};
        // Eight hours are 28800 s in each zone: the fields are counted as they stand, with no
        // offset of the zone applied.
        EXPECT_EQ(CUtil::SystemTimeToInt64(eight), 28800u * 1000u) << tz;
        // A time that falls into a daylight-saving gap or overlap in some zones.
        for (SYSTEMTIME t : {SYSTEMTIME{2024, 3, 0, 10, 2, 30, 15, 999}, SYSTEMTIME{2024, 10, 0, 27, 2, 30, 0, 1},
                             SYSTEMTIME{2026, 12, 1, 14, 23, 59, 59, 500}}) {
            SYSTEMTIME back{};
            // 7 is no weekday in the range 0 to 6, so a write to the field would show.
            back.wDayOfWeek = 7;
            CUtil::Int64ToSystemTime(CUtil::SystemTimeToInt64(t), back);
            EXPECT_EQ(back.wYear, t.wYear) << tz;
            EXPECT_EQ(back.wMonth, t.wMonth) << tz;
            EXPECT_EQ(back.wDay, t.wDay) << tz;
            EXPECT_EQ(back.wHour, t.wHour) << tz;
            EXPECT_EQ(back.wMinute, t.wMinute) << tz;
            EXPECT_EQ(back.wSecond, t.wSecond) << tz;
            EXPECT_EQ(back.wMilliseconds, t.wMilliseconds) << tz;
            EXPECT_EQ(back.wDayOfWeek, 7) << "day of week is left as it was";
        }
    }
}

TEST(CUtilTest, TimeCountsTheFieldsAsTimegmDoes)
{
    // year, month, day, hour, minute, second, milliseconds
    const SYSTEMTIME cases[] = {
        {1970, 1, 0, 1, 0, 0, 0, 0},       {2024, 2, 0, 29, 12, 0, 0, 1},   {2000, 2, 0, 29, 23, 59, 59, 999},
        {1900, 3, 0, 1, 0, 0, 0, 0},       {2100, 3, 0, 1, 0, 0, 0, 0},     {1969, 12, 0, 31, 23, 59, 59, 0},
        {1601, 1, 0, 1, 0, 0, 0, 0},       {2026, 12, 0, 17, 3, 12, 17, 5}, {2023, 2, 0, 31, 0, 0, 0, 0},
        {2024, 3, 0, 0, 0, 0, 0, 0},       {2024, 6, 0, 30, 24, 60, 60, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 0, 0, 1, 0, 0, 0, 0},       {9999, 12, 0, 31, 23, 59, 59, 999},
    };
    for (const SYSTEMTIME& t : cases) {
        std::tm fields = TmFromSystemTime(t);
        // timegm carries fields out of range: 31 February 2023 counts as 3 March, and 24:60:60 on
        // 30 June 2024 as 01:01:00 on 1 July. Before 1970 it is negative, and the cast wraps it:
        // one second before the epoch gives 2^64 - 1000.
        const uint64_t expected = static_cast<uint64_t>(timegm(&fields)) * 1000u + t.wMilliseconds;
        EXPECT_EQ(CUtil::SystemTimeToInt64(t), expected)
            << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute << ":" << t.wSecond;
    }
}

} // namespace
