#pragma once
// Builds packed device log streams from records, the way a device packs them.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace packtest {

using PackedBytes = std::vector<unsigned char>;

enum Origin : int { BP = 0, CP = 1, DP = 2, AP = 3, DUMP = 4 };

// Software-log bit stream, most significant bit first.
class BitWriter {
public:
    explicit BitWriter(bool v2) : m_v2(v2) {}

    void Put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            PutBit((value >> i) & 1);
    }
    void Raw(std::initializer_list<unsigned char> bytes)
    {
        for (unsigned char b : bytes)
            Put(b, 8);
    }
    // Ones up to the next byte, then the filler sequence.
    void Filler()
    {
        while (m_bits % 8)
            PutBit(1);
        Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFE});
    }

    void Open(int origin, int nest)
    {
        if (m_v2) {
            static const int prefix[] = {0x28, 0x2A, 0x2C, 0x2E, 0x18};
            Put(prefix[origin], 6);
            Put(nest, 3);
        } else {
            V1Mark(origin == BP ? 0x40 : 0x60, 0, nest);
        }
    }
    void Close(int origin, int nest, uint32_t returnValue = 0)
    {
        if (m_v2) {
            static const int prefix[] = {0x29, 0x2B, 0x2D, 0x2F, 0x19};
            Put(prefix[origin], 6);
            Put(nest, 3);
        } else {
            V1Mark(origin == BP ? 0x5E : 0x5F, returnValue, nest);
        }
    }
    void Data(int origin, uint32_t value)
    {
        if (m_v2) {
            static const int tag[] = {0b000, 0b100, 0b010, 0b110, 0b001};
            Put(tag[origin], 3);
        } else {
            Put(origin == BP ? 0b00 : 0b10, 2);
        }
        Put(value, 32);
    }
    // An entry: open, its first word (byte length in the low 11 bits), its words, close.
    void Entry(int origin, int nest, uint32_t firstWord, std::initializer_list<uint32_t> words)
    {
        Open(origin, nest);
        Data(origin, firstWord);
        for (uint32_t w : words)
            Data(origin, w);
        Close(origin, nest);
    }
    // V2 time-stamp parts.
    void TimeParts(unsigned p1, unsigned p2, unsigned p3, unsigned p4Bits)
    {
        Put(0x1A, 6);
        Put(p2, 10);
        Put(p1, 4);
        Put(0x1B, 6);
        Put(p3, 4);
        Put(p4Bits, 10);
    }

    // Ends with ones to the byte and a filler, so every record is taken before the end.
    PackedBytes Finish()
    {
        Filler();
        return m_bytes;
    }

private:
    void V1Mark(unsigned firstByte, uint32_t returnValue, int nest)
    {
        Put(firstByte, 8);
        Put(returnValue, 23);
        Put(nest, 3);
    }
    void PutBit(uint64_t bit)
    {
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() |= static_cast<unsigned char>(0x80 >> (m_bits % 8));
        ++m_bits;
    }

    bool m_v2;
    PackedBytes m_bytes;
    size_t m_bits = 0;
};

// One record of the character stream: five time-stamp characters, a header that carries
// the first six bits, then three raw bytes per marker; a marker's six bits complete one
// word and start the next. The last marker is a class-2 byte after 0xDF.
inline PackedBytes CharRecord(uint32_t stamp, const std::vector<uint32_t>& words)
{
    if (words.empty())
        throw std::invalid_argument("a record needs a word");
    PackedBytes out;
    for (int shift : {24, 18, 12, 6, 0})
        out.push_back(static_cast<unsigned char>((stamp >> shift) & 0x3F));
    const size_t total = words.size() * 32;
    size_t taken = 0;
    auto next = [&](int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++taken) {
            const unsigned bit = taken < total ? (words[taken / 32] >> (31 - taken % 32)) & 1 : 0;
            v = v << 1 | bit;
        }
        return v;
    };
    out.push_back(static_cast<unsigned char>(0x40 | next(6)));
    int inWord = 6;
    while (taken < total) {
        if (inWord > 0 && inWord < 26) {
            out.push_back(static_cast<unsigned char>(next(8)));
            inWord += 8;
        } else if (inWord == 0) {
            out.push_back(static_cast<unsigned char>(0x40 | next(6)));
            inWord = 6;
        } else {
            const int freeBits = 32 - inWord;
            const bool last = taken + freeBits >= total;
            if (last)
                out.push_back(0xDF);
            out.push_back(static_cast<unsigned char>((last ? 0x80 : 0x40) | next(6)));
            inWord = 6 - freeBits;
        }
    }
    return out;
}

inline void Append(PackedBytes& to, const PackedBytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace packtest
