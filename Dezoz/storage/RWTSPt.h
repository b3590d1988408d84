#pragma once
#include "platform/CSystemTime.h"

#include <cstdint>

class CArchive;

// One throughput sample: a time, a value and a kind; 21 bytes in a throughput file (the time's
// eight 16-bit fields, the value 32-bit, the kind 8-bit, little-endian).
class RWTSPt : public CSystemTime {
public:
    static constexpr unsigned kSize = 21;

    RWTSPt() : CSystemTime(SYSTEMTIME{}) {}
    RWTSPt(const CSystemTime& time, unsigned value, unsigned char kind) : CSystemTime(time), m_value(value), m_kind(kind) {}
    RWTSPt(const RWTSPt&) = default;
    RWTSPt& operator=(const RWTSPt&) = default;

    // Stores or loads the sample by the archive's direction.
    void Serialize(CArchive& ar);
    bool operator==(const RWTSPt& o) const
    {
        return CSystemTime::operator==(o) && m_value == o.m_value && m_kind == o.m_kind;
    }

    uint32_t m_value = 0;
    uint8_t m_kind = 0;
};
