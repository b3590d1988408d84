#pragma once
#include "DumpRegion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The two layouts of a RAM dump file. Up to 3 regions: the regions' bytes in list order with
// the zero gap between one region's end and the next one's start. 4 or more: a 32-byte file
// header, then per region a 40-byte region header and its bytes. Little-endian throughout.
class CRamDumpLayout {
public:
    static constexpr uint32_t kFileMagic = 0x44554D50;
    static constexpr uint32_t kRegionMagic = 0x43454C4C;
    static constexpr size_t kFileHeaderSize = 32;
    static constexpr size_t kRegionHeaderSize = 40;
    static constexpr size_t kSmallLayoutMaxRegions = 3;

    // Bounds on what a device may ask us to store: a list beyond them is refused before the
    // file grows.
    static constexpr size_t kMaxRegions = 256;
    static constexpr uint64_t kMaxFileBytes = 2ull << 30;

    static bool IsLarge(size_t regionCount) { return regionCount > kSmallLayoutMaxRegions; }
    static std::vector<uint8_t> FileHeader(uint16_t regionCount, bool chip200);
    static std::vector<uint8_t> RegionHeader(const DumpRegion& region, bool chip200);
    // Zero bytes between a region's end and the next region's start (small layout); 0 when
    // the next one starts at or before the end.
    static uint64_t Gap(const DumpRegion& region, const DumpRegion& next);
    // The size of the whole file the regions give.
    static uint64_t FileSize(const std::vector<DumpRegion>& regions);
    // True when the list stays within the bounds above.
    static bool WithinBounds(const std::vector<DumpRegion>& regions);
};
