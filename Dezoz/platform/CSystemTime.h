#pragma once
#include "PlatformTypes.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>

class CArchive;

// A SYSTEMTIME that stores itself as eight little-endian 16-bit fields (16 bytes).
class CSystemTime : public SYSTEMTIME {
public:
    CSystemTime() = default;
    CSystemTime(const SYSTEMTIME& t) : SYSTEMTIME(t) {}
    virtual ~CSystemTime() = default;
    CSystemTime(const CSystemTime&) = default;
    CSystemTime& operator=(const CSystemTime&) = default;

    void Reset() { static_cast<SYSTEMTIME&>(*this) = SYSTEMTIME{}; }
    void Serialize(CArchive& ar);
    // Copies the eight fields into a caller's 16-byte buffer.
    void Serialize(void* out16) const;
    // Takes the time held in 16 bytes as Serialize lays them out. Inline: every record read
    // has one. The fields are 16-bit little-endian words in their declared order, as on the
    // hosts we build for.
    void Load(const void* in16)
    {
        static_assert(std::endian::native == std::endian::little && sizeof(SYSTEMTIME) == 16);
        std::memcpy(static_cast<SYSTEMTIME*>(this), in16, sizeof(SYSTEMTIME));
    }
    bool operator==(const CSystemTime& o) const;
};

// The one translation between a broken-down time and the record: the same wall-clock fields,
// months 1-12 against 0-11, years from 0 against from 1900, wDayOfWeek and tm_wday alike.
// A tm carries no milliseconds; one made here has tm_isdst -1 (mktime decides).
SYSTEMTIME SystemTimeFromTm(const std::tm& t, unsigned milliseconds);
std::tm TmFromSystemTime(const SYSTEMTIME& s);
