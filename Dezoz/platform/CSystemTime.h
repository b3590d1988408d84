#pragma once
#include "PlatformTypes.h"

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
    // The time held in 16 bytes as Serialize lays them out.
    static CSystemTime FromBytes(const void* in16);
    bool operator==(const CSystemTime& o) const;
};
