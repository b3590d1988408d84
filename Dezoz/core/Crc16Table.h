#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// CRC-16/MODBUS and /ARC (the reflected polynomial 0x8005): the core's CRC16 and the device
// link's frames, which check every byte they carry. A RAM dump block is checked four times on
// its way (the device's reply and its frame, the link's frame check, the capture's reply
// check), so long runs are folded with carry-less multiplication where the processor has it,
// else taken 16 bytes at a time through 16 tables ("slicing"); a byte at a time is a chain of
// dependent table loads, about four times slower than the tables.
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

// The CRC after the bytes through the tables alone.
inline uint16_t UpdateByTables(uint16_t crc, const uint8_t* bytes, size_t length)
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

#if defined(__x86_64__)
// Runs of 16-byte blocks folded with carry-less multiplication: several times the tables'
// speed. A running remainder is kept as 128 bits that are congruent to the message so far
// (modulo the polynomial). A fold over d bits multiplies its two 64-bit halves by x^(d+64)
// and x^d modulo the polynomial (bit-reflected, and one degree lower for the reflection of
// the product) and adds the block d bits further on. Four remainders 64 bytes apart keep the
// multiplier busy; they are folded into one at the end, and the tables take the 16 bytes of
// that one from a start of 0, which is the CRC of the message so far, and then the rest.
constexpr size_t kFoldFrom = 32;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i constants, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) inline uint16_t UpdateByFolding(uint16_t crc, const uint8_t* bytes,
                                                                        size_t length)
{
    const auto load = [bytes](size_t block) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    };
    // Low half: x^(d+63), high half: x^(d-1), for d = 128 and d = 512.
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(0xc100000000000000ull),
                                         static_cast<long long>(0xccd0000000000000ull));
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(0x8101000000000000ull),
                                         static_cast<long long>(0xc450000000000000ull));
    const size_t blocks = length / 16;
    __m128i x = _mm_xor_si128(load(0), _mm_cvtsi32_si128(crc));
    size_t block = 1;
    if (blocks >= 8) {
        __m128i x1 = load(1), x2 = load(2), x3 = load(3);
        for (block = 4; block + 4 <= blocks; block += 4) {
            x = Fold(x, by512, load(block));
            x1 = Fold(x1, by512, load(block + 1));
            x2 = Fold(x2, by512, load(block + 2));
            x3 = Fold(x3, by512, load(block + 3));
        }
        x = Fold(Fold(Fold(x, by128, x1), by128, x2), by128, x3);
    }
    for (; block < blocks; ++block)
        x = Fold(x, by128, load(block));
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    const uint16_t folded = UpdateByTables(0, rest, sizeof rest);
    return UpdateByTables(folded, bytes + 16 * blocks, length - 16 * blocks);
}

inline bool CanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return can;
}
#endif

// The CRC after the bytes; the same as Step over each of them.
inline uint16_t Update(uint16_t crc, const uint8_t* bytes, size_t length)
{
#if defined(__x86_64__)
    if (length >= kFoldFrom && CanFold())
        return UpdateByFolding(crc, bytes, length);
#endif
    return UpdateByTables(crc, bytes, length);
}

} // namespace crc16
