#include "CUtil.h"

#include "Crc16Table.h"
#include "platform/CSystemTime.h"

#include <cmath>
#include <cstring>
#include <ctime>

const char* CUtil::memstr(const char* bytes, int length, const char* pattern)
{
    if (!bytes || !pattern || length <= 0 || *pattern == '\0')
        return nullptr;
    const size_t plen = std::strlen(pattern);
    if (plen > static_cast<size_t>(length))
        return nullptr;
    const void* hit = memmem(bytes, static_cast<size_t>(length), pattern, plen);
    return static_cast<const char*>(hit);
}

const char* CUtil::strnchr(const char* bytes, int value, int count)
{
    if (!bytes || count <= 0)
        return nullptr;
    return static_cast<const char*>(std::memchr(bytes, static_cast<unsigned char>(value), static_cast<size_t>(count)));
}

uint16_t CUtil::CRC16(uint16_t initial, const uint8_t* bytes, uint16_t length)
{
    return crc16::Update(initial, bytes, length);
}

bool CUtil::HasCHSCharUTF8(const char* bytes, unsigned length)
{
    if (!bytes || length >= 2049)
        return false;
    auto at = [&](unsigned i) { return static_cast<unsigned char>(bytes[i]); };
    auto isCont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char b = at(i);
        if ((b & 0xF0) == 0xE0) {
            if (i + 2 < length && isCont(at(i + 1)) && isCont(at(i + 2)))
                return true;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < length && isCont(at(i + 1))) {
            const unsigned third = i + 2 < length ? at(i + 2) : 0;
            const unsigned value = ((b & 0x0Fu) << 12) | ((at(i + 1) & 0x3Fu) << 6) | (third & 0x3Fu);
            if (value >= 0x4E00 && value <= 0x9FFF)
                return true;
        }
    }
    return false;
}

namespace {
// Days from 1970-01-01 to the first of the month of the proleptic Gregorian calendar; month 1 to 12.
int64_t DaysToMonth(int64_t year, unsigned month)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
} // namespace

uint64_t CUtil::SystemTimeToInt64(const SYSTEMTIME& time)
{
    // The wall-clock fields are counted as they stand, whatever the time zone, so that
    // Int64ToSystemTime gives the same fields back everywhere. Day and time of day count on
    // linearly (a day 0 or a second 60 included), as timegm counts them; timegm is asked only
    // for a month out of range, which it carries into the year. Loading a log calls this once a
    // message, and the calendar sum costs a fraction of timegm.
    if (time.wMonth < 1 || time.wMonth > 12) {
        std::tm t = TmFromSystemTime(time);
        const time_t seconds = timegm(&t);
        return static_cast<uint64_t>(seconds) * 1000u + time.wMilliseconds;
    }
    const int64_t days = DaysToMonth(time.wYear, time.wMonth) + time.wDay - 1;
    const int64_t seconds = days * 86400 + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
    return static_cast<uint64_t>(seconds) * 1000u + time.wMilliseconds;
}

void CUtil::Int64ToSystemTime(uint64_t milliseconds, SYSTEMTIME& time)
{
    const time_t seconds = static_cast<time_t>(milliseconds / 1000u);
    std::tm t{};
    gmtime_r(&seconds, &t);
    const uint16_t dayOfWeek = time.wDayOfWeek; // left as it was
    time = SystemTimeFromTm(t, static_cast<unsigned>(milliseconds % 1000u));
    time.wDayOfWeek = dayOfWeek;
}

MonthDay CUtil::convertToMonthDay(int year, int dayOfYear)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int left = dayOfYear;
    for (int m = 0; m < 12; ++m) {
        const int len = kDays[m] + (m == 1 && leap ? 1 : 0);
        if (len >= left)
            return {m + 1, left};
        left -= len;
    }
    return {};
}

uint32_t CUtil::Align(uint32_t value, uint32_t alignment)
{
    const uint32_t rest = value % alignment;
    return rest == 0 ? 0 : alignment - rest;
}

int CUtil::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void FormatHexBytes(const uint8_t* bytes, int count, std::string& out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (count <= 0)
        return;
    // Written in place: appending a character at a time costs a live capture most of its time.
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(count) * 3);
    char* p = out.data() + start;
    for (int i = 0; i < count; ++i) {
        *p++ = kDigits[bytes[i] >> 4];
        *p++ = kDigits[bytes[i] & 0xF];
        *p++ = ' ';
    }
}
