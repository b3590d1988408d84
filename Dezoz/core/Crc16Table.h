#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// CRC-16/MODBUS and /ARC (the reflected polynomial 0x8005): the core's CRC16 and the device
// link's frames, which check every byte they carry. A RAM dump block is checked four times on
// its way (the device's reply and its frame, the link's frame check, the capture's reply
// check), so runs are taken 16 bytes at a time through 16 tables ("slicing"); a byte at a
// time is a chain of dependent table loads, about four times slower.
namespace crc16 {

constexpr size_t kSlices = 16;
using Tables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr Tables MakeTables()
{
    Tables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        tables[0][i] = crc;
    }
    // tables[k][b]: the CRC of byte b followed by k zero bytes, starting from 0.
    for (size_t k = 1; k < kSlices; ++k)
        for (unsigned i = 0; i < 256; ++i)
            tables[k][i] = static_cast<uint16_t>((tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF]);
    return tables;
}

inline constexpr Tables kTables = MakeTables();

// The CRC after one more byte.
constexpr uint16_t Step(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF]);
}

// The CRC after the bytes; the same as Step over each of them.
inline uint16_t Update(uint16_t crc, const uint8_t* bytes, size_t length)
{
    while (length >= kSlices) {
        uint8_t b[kSlices];
        std::memcpy(b, bytes, kSlices);
        b[0] = static_cast<uint8_t>(b[0] ^ (crc & 0xFF));
        b[1] = static_cast<uint8_t>(b[1] ^ (crc >> 8));
        uint16_t next = 0;
        for (size_t k = 0; k < kSlices; ++k)
            next = static_cast<uint16_t>(next ^ kTables[kSlices - 1 - k][b[k]]);
        crc = next;
        bytes += kSlices;
        length -= kSlices;
    }
    for (size_t i = 0; i < length; ++i)
        crc = Step(crc, bytes[i]);
    return crc;
}

} // namespace crc16
