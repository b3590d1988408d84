#pragma once
// A RAM dump container written by the capture's own writer (CFileSaver): four regions, so the
// large layout. Region 1 holds one heap block (task "Saver", 18 bytes, caller 0x4001) with both
// guards and its trace node, region 2 a 1 x 2 control table whose second word is illegal, and
// the heap trace trailer ends the last region, as the device's memory holds it. Used by the heap
// analysis tests and as a fuzz seed.
#include "storage/CFileSaver.h"
#include "storage/CRamDumpLayout.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zirktest {

// Writes the container into the folder; its path, or empty when the writer failed.
inline std::string WriteSavedHeapContainer(const std::string& folder)
{
    const std::vector<DumpRegion> regions = {{0x10000000, 64}, {0x20000000, 1024}, {0x30000000, 32}, {0x40000000, 64}};
    std::vector<std::vector<uint8_t>> memory;
    for (const DumpRegion& r : regions)
        memory.emplace_back(r.length, 0);
    const auto put = [&](size_t region, uint32_t offset, uint32_t value) {
        std::memcpy(&memory[region][offset], &value, 4);
    };
    put(1, 0x100 - 12, 0xBEAFDEAD);
    put(1, 0x100 + 20, 0xDEADBEAF); // size 18 rounds up to 20
    put(1, 0x200, 0x20000100);      // node: block, caller, size, task
    put(1, 0x204, 0x4001);
    put(1, 0x208, 18);
    std::memcpy(&memory[1][0x20C], "Saver", 5);
    put(2, 0, 0x30000000); // the 1 x 2 control table
    put(2, 4, 0x2FFFFFFF);
    // The trailer: one record, its count, the trace memory flag.
    const uint32_t record[4] = {0x00000102, 0x30000000, 1, 0x20000200};
    std::memcpy(&memory[3][64 - 24], record, 16);
    put(3, 64 - 8, 1);
    put(3, 64 - 4, 0xECEEFA00);

    CFileSaver saver;
    bool queued = saver.New(folder);
    const std::vector<uint8_t> header = CRamDumpLayout::FileHeader(static_cast<uint16_t>(regions.size()), false);
    queued = queued && saver.Set(header.data(), static_cast<uint32_t>(header.size()));
    for (size_t i = 0; i < regions.size(); ++i) {
        const std::vector<uint8_t> cell = CRamDumpLayout::RegionHeader(regions[i], false);
        queued = queued && saver.Set(cell.data(), static_cast<uint32_t>(cell.size()));
        queued = queued && saver.Set(memory[i].data(), static_cast<uint32_t>(memory[i].size()));
    }
    saver.Finish();
    const bool written = saver.WaitWritten();
    return queued && written ? saver.GetPath() : std::string();
}

} // namespace zirktest
