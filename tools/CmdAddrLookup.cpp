/*
 * Resolves addresses, given as hexadecimal text, to function names and source places through a
 * CCodeAddressLookup built on the ELF file in args[0]. The addresses are all parsed before that
 * file is touched, so a bad one ends the run with code 2 and nothing on stdout. Exceptions during
 * loading or lookup end it with code 1; lines printed before one stay printed.
 */
#include "ToolCommands.h"

#include "dump/CCodeAddressLookup.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Base 16 accepts the digits with or without "0x": "1a2" and "0x1a2" both give 418. "12g" stops at
// the g, so end is not at the terminator and the text is refused.
bool ParseHexAddress(const std::string& text, uint64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale value would
    // refuse a good address.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 16);
    return errno == 0 && end && *end == '\0';
}

std::string JoinedFunctions(const std::vector<std::string>& names)
{
    if (names.empty())
        return "??";
    std::string text = names.front();
    for (size_t i = 1; i < names.size(); ++i)
        text += " <- " + names[i];
    return text;
}

std::string PlaceText(const CCodeAddressLookup::Place& place)
{
    if (!place.hasLine)
        return "??:0";
    return place.file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

} // namespace

// One line per address: "<functions> <file>:<line>:<column>", as the dump dialogs look it up.
int CmdAddrLookup(const ToolArgs& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zirk-tool addr-lookup <elf> <hex address>...\n");
        return 2;
    }
    std::vector<uint64_t> addresses;
    for (size_t i = 1; i < args.size(); ++i) {
        uint64_t pc = 0;
        if (!ParseHexAddress(args[i], pc)) {
            std::fprintf(stderr, "zirk-tool addr-lookup: not a hexadecimal address: %s\n", args[i].c_str());
            return 2;
        }
        addresses.push_back(pc);
    }
    try {
        CCodeAddressLookup lookup(args[0]);
        for (uint64_t pc : addresses) {
            const CCodeAddressLookup::Place& place = lookup.Find(pc);
            std::printf("%s %s\n", JoinedFunctions(place.functions).c_str(), PlaceText(place).c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zirk-tool addr-lookup: %s\n", e.what());
        return 1;
    }
    return 0;
}
