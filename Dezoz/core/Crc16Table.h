#pragma once
#include <array>
#include <cstdint>

// CRC-16/MODBUS and /ARC (the reflected polynomial 0x8005) a byte at a time: the table of
// the core's CRC16 and of the device link's frames, which check every byte they carry.
namespace crc16 {

constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        table[i] = crc;
    }
    return table;
}

inline constexpr std::array<uint16_t, 256> kTable = MakeTable();

// The CRC after one more byte.
constexpr uint16_t Step(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
}

} // namespace crc16
