#pragma once
#include <cstdint>
#include <string>

// What a load of a database text found beside its tables: whether it had a version, the lines
// it dropped, and where a text cut short ends. The load itself succeeds whatever this says;
// tools report it.
struct DbLoadReport {
    bool versionFound = false;      // a DbVersion section gave a version line
    uint32_t skippedLines = 0;      // EnumVals lines dropped (no 32-bit id or attribute)
    uint32_t undecipheredLines = 0; // enciphered lines whose plaintext is no line of their section
    std::string lastCompleteSection; // the last section closed by "<end>"; empty when none was
    std::string cutSection;          // a section the text ends in without its "<end>"; else empty
};
