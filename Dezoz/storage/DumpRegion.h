#pragma once
#include <cstdint>

// One memory region of a device's RAM dump, as the device lists it. Chip type 200 lists five
// words; the others give address and length only, and their entries carry 0, 1 and 0 in the
// last three words.
struct DumpRegion {
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t word3 = 0; // chip type 200: copied into the region header
    uint32_t word4 = 1; // chip type 200: copied into the region header
    uint32_t word5 = 0; // unused
};
