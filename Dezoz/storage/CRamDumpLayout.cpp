/*
 * Lays out the headers of a RAM dump file and works out its size beforehand, as plain computation
 * without any file access. FileSize mirrors the choice between the two layouts: with headers it
 * counts no gaps, without them it does. WithinBounds rests on that sum, so the limit applies to
 * the whole file and not just to the regions' bytes.
 */
#include "CRamDumpLayout.h"

namespace {
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> CRamDumpLayout::FileHeader(uint16_t regionCount, bool chip200)
{
    std::vector<uint8_t> out(kFileHeaderSize, 0);
    PutU32(out, 0, kFileMagic);
    PutU16(out, 4, 1);
    PutU16(out, 6, chip200 ? 2 : 1);
    PutU16(out, 8, regionCount);
    return out;
}

std::vector<uint8_t> CRamDumpLayout::RegionHeader(const DumpRegion& region, bool chip200)
{
    std::vector<uint8_t> out(kRegionHeaderSize, 0);
    PutU32(out, 0, kRegionMagic);
    PutU32(out, 4, region.address);
    PutU32(out, 8, region.length);
    if (chip200) {
        // word4 goes before word3; bytes 12 to 23 and 32 to 39 stay zero.
        PutU32(out, 24, region.word4);
        PutU32(out, 28, region.word3);
    }
    return out;
}

uint64_t CRamDumpLayout::Gap(const DumpRegion& region, const DumpRegion& next)
{
    // Added in 64 bits: address 0xFFFFF000 with length 0x1000 ends at 0x100000000, which 32 bits
    // would wrap to 0.
    const uint64_t end = static_cast<uint64_t>(region.address) + region.length;
    return next.address > end ? next.address - end : 0;
}

uint64_t CRamDumpLayout::FileSize(const std::vector<DumpRegion>& regions)
{
    uint64_t size = 0;
    const bool large = IsLarge(regions.size());
    if (large)
        size += kFileHeaderSize;
    for (size_t i = 0; i < regions.size(); ++i) {
        size += regions[i].length;
        if (large)
            size += kRegionHeaderSize;
        else if (i + 1 < regions.size())
            size += Gap(regions[i], regions[i + 1]);
    }
    return size;
}

bool CRamDumpLayout::WithinBounds(const std::vector<DumpRegion>& regions)
{
    return regions.size() <= kMaxRegions && FileSize(regions) <= kMaxFileBytes;
}
