#include "CSystemTime.h"

#include "CArchive.h"

#include <cstring>

void CSystemTime::Serialize(CArchive& ar)
{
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
