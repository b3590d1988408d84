#pragma once
#include "EnumValsRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Puts the record numbers of the category tree in key order: by core, then module, then name,
// each text compared byte by byte (as string_view compares). A database has few cores and
// modules, so those are ranked once and the numbers bucketed by them; only names are
// compared, one bucket at a time, which keeps the texts a comparison reads near each other.
// The buckets (and the parts of a bucket too large for one thread) are sorted on up to
// `threads` threads, which Sort starts and joins. The keys must be distinct.
class CCategoryOrder {
public:
    static void Sort(const std::vector<EnumValsRecord>& records, std::vector<uint32_t>& numbers, size_t threads);
};
