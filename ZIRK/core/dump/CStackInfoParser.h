#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The call stack of a device crash from the exception record at the start of an
// exception-information dump: the exception address, then up to 15 likely return addresses
// from the saved stack. The record (first 1,024 bytes, little-endian): u16 presence mask
// whose highest set bit is bit 3; four slot headers {u16 id, u16 length} at 2, 6, 10, 14; the
// slots' data back to back from 18. Slot 0 starts with the key information (mode at 6,
// platform word at 8, exception address at 100); the stack is in slot 3 (128 bytes) or
// slot 1 (320 bytes) by the platform word, and must lie within the 1,024 bytes.
//
// Threading: pure functions; any thread.
class CStackInfoParser {
public:
    static constexpr size_t kRecordBytes = 1024;
    static constexpr size_t kMaxAddresses = 16;

    // The addresses of a record; empty when the record is not valid.
    static std::vector<uint32_t> Parse(std::span<const uint8_t> record);
    // Whether a stack word looks like a return address (odd, below 0x10000000, above 0x80 in
    // mode 1 or above 0x20 in mode 2).
    static bool IsReturnAddress(uint32_t word, uint8_t mode);

    struct FileAddresses {
        std::vector<uint32_t> addresses;
        std::string message; // the box when there are none
    };
    // The first 1,024 bytes of the file (a shorter file reads as zeros after its end).
    static FileAddresses ReadFile(const std::string& path);
};
