/*
 * Moves a SYSTEMTIME to and from an archive, a 16-byte buffer and a std::tm. The field order is
 * the stored format, so both Serialize forms must list the fields alike.
 */
#include "CSystemTime.h"

#include "CArchive.h"

#include <cstring>

void CSystemTime::Serialize(CArchive& ar)
{
    // One list of pointers serves both directions, so reading cannot drift from writing.
    uint16_t* fields[] = {&wYear, &wMonth, &wDayOfWeek, &wDay, &wHour, &wMinute, &wSecond, &wMilliseconds};
    for (uint16_t* f : fields) {
        if (ar.IsStoring())
            ar << *f;
        else
            ar >> *f;
    }
}

void CSystemTime::Serialize(void* out16) const
{
    const uint16_t fields[] = {wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds};
    std::memcpy(out16, fields, sizeof fields);
}

bool CSystemTime::operator==(const CSystemTime& o) const
{
    return wYear == o.wYear && wMonth == o.wMonth && wDayOfWeek == o.wDayOfWeek && wDay == o.wDay &&
           wHour == o.wHour && wMinute == o.wMinute && wSecond == o.wSecond && wMilliseconds == o.wMilliseconds;
}

// A tm_year of 124 and tm_mon of 0 become year 2024, month 1. The fields are converted one by one,
// with no range check or time zone shift.
SYSTEMTIME SystemTimeFromTm(const std::tm& t, unsigned milliseconds)
{
    SYSTEMTIME s;
    s.wYear = static_cast<uint16_t>(t.tm_year + 1900);
    s.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    s.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    s.wDay = static_cast<uint16_t>(t.tm_mday);
    s.wHour = static_cast<uint16_t>(t.tm_hour);
    s.wMinute = static_cast<uint16_t>(t.tm_min);
    s.wSecond = static_cast<uint16_t>(t.tm_sec);
    s.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return s;
}

// The reverse shift: year 2024, month 1 gives tm_year 124, tm_mon 0. tm_yday stays 0, as the
// record has no such field.
std::tm TmFromSystemTime(const SYSTEMTIME& s)
{
    std::tm t{};
    t.tm_year = s.wYear - 1900;
    t.tm_mon = s.wMonth - 1;
    t.tm_wday = s.wDayOfWeek;
    t.tm_mday = s.wDay;
    t.tm_hour = s.wHour;
    t.tm_min = s.wMinute;
    t.tm_sec = s.wSecond;
    t.tm_isdst = -1;
    return t;
}
