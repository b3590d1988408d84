#pragma once
#include <cstdint>
#include <string>

// What the dump analyses need of the firmware's debug information: the description of one
// code address. The program gives them CCodeAddressLookup; tests and fuzz targets a stub.
//
// Threading: one thread uses an object at a time.
class ICodeAddressNames {
public:
    virtual ~ICodeAddressNames() = default;
    // withLine: "<file>[:line][:column][ (discriminator n)]\n" (or "UNKNOWN\n") first, then
    // the names of the functions holding the address, innermost first, with nothing between
    // them. Empty when no unit holds the address. Throws on debug data it cannot read.
    virtual std::string Describe(uint64_t pc, bool withLine) = 0;
};
