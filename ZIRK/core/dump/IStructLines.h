#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the exception-information decoder needs of the structure library: the bytes of a
// record decoded as a named structure of the loaded database, as the structure pane's tree
// text (one line per element in pre-order, level - 1 tabs, the four column texts joined by
// ", "). The program gives it CSueStructLines; the fuzz target one that only counts.
//
// Threading: one thread uses an object at a time.
class IStructLines {
public:
    virtual ~IStructLines() = default;
    // Empty when the structure does not decode.
    virtual std::vector<std::string> Lines(const std::string& structName, std::span<const uint8_t> data) = 0;
};
