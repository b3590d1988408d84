#pragma once
#include "IStructLines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

// Decodes an exception-information dump (little-endian): the platform section at offset 0,
// the PHY, PS and CUST sections where the key-information record says. A section is a u16
// presence mask, one 4-byte slot header {u16 id and flags, u16 length} per bit from bit 0 to
// the highest set bit, then the data of the slots whose bit is set, back to back. A record
// whose id has either low bit set is shown as hexadecimal bytes; else id >> 2 is a type
// number of the database enumeration FlashDumpEnums_e, whose member name less "ZIRK_" names
// the structure that decodes it (IStructLines). The key information is the first 40 bytes of
// the PLAT_MvExcepKeyInfoStore record: omnitrace flag at 7, the omnitrace area's start (u32 at
// 12), write position (u16 at 16) and length (u16 at 18), and the sections' offset and length
// (u16 pairs at 24, 28 and 36).
//
// Every length and offset is checked against the file before it is read: a file that is cut
// or names data beyond its end is decoded up to what is whole, with a FAILED block saying
// where and why. Nothing is written.
//
// Threading: pure functions; any thread (IStructLines on the caller's).
class CExceptInfoDecoder {
public:
    using Enums = std::map<std::string, uint32_t>; // member name -> value, in name order

    static constexpr const char* kEnumName = "FlashDumpEnums_e";
    static constexpr const char* kKeyInfoStruct = "PLAT_MvExcepKeyInfoStore";
    static constexpr size_t kKeyInfoSize = 40;

    struct KeyInfo {
        std::array<uint8_t, kKeyInfoSize> bytes{};

        bool HasOmnitrace() const { return bytes[7] == 1; }
        uint32_t OmnitraceStart() const;
        uint16_t OmnitraceWritePos() const;
        uint16_t OmnitraceLength() const;
        // The section's offset and length; present when both are non-zero.
        bool Section(size_t at, uint16_t& offset, uint16_t& length) const;
    };

    struct Result {
        std::string message;        // the box that ended the decode; text is then empty
        std::string text;           // the output view's text
        std::string failure;        // the FAILED block's reason (also in text), logged
        KeyInfo key;
        bool askOmnitrace = false;  // the dump holds omnitrace data: ask to save it
    };

    static Result Decode(std::span<const uint8_t> file, const Enums& enums, IStructLines& lines);
    // One record's text (raw or typed); keeps the key information when the record is it.
    static std::string RecordText(uint16_t idFlags, std::span<const uint8_t> data, const Enums& enums,
                                  IStructLines& lines, KeyInfo& key);
    // Hexadecimal pairs, 16 to a line.
    static std::string RawText(std::span<const uint8_t> data);

    // The bytes of the omnitrace area as saved: from the write position to the area's end,
    // then (after a u16 mask and a u32 per set bit at the area's start) the bytes before the
    // write position. False with the reason when a part lies beyond the end of the file.
    static bool OmnitraceBytes(std::span<const uint8_t> file, const KeyInfo& key, std::string& bytes,
                               std::string& error);
};
