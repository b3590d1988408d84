#pragma once
// Index files built by hand and read back element by element.
#include "LogTestSupport.h"
#include "storage/CLogExtFile.h"

inline void PrintTo(const CLogExtFile::ExtElement& e, std::ostream* os)
{
    *os << "{" << e.number << ", " << e.offset << ", " << e.length << "}";
}

namespace indextest {

using tracetest::Bytes;

struct Element {
    uint64_t number;
    uint32_t offset;
    uint32_t length;
};

inline std::string IndexHeader(uint32_t tableEnd, const char* version = "2.0")
{
    return std::string("LIF\0", 4) + std::string(version, 3) + std::string(1, '\0') + Bytes().U32(0).U32(tableEnd).Str();
}

inline std::string Elements(const std::vector<Element>& elements)
{
    Bytes b;
    for (const Element& e : elements)
        b.U64(e.number).U32(e.offset).U32(e.length);
    return b.Str();
}

inline std::string Area(uint32_t start, uint32_t add, uint32_t length)
{
    return Bytes().U32(start).U32(add).U32(length).U32(0).Str();
}

inline std::string Tail(uint16_t areas, uint32_t tableEnd)
{
    return Bytes().U32(0).U16(areas).U16(1).U32(0).U32(tableEnd).U32(0x4C494654).Str();
}

// A finished index of the elements with one area that keeps their offsets.
inline std::string IndexBytes(const std::vector<Element>& elements)
{
    const auto tableEnd = static_cast<uint32_t>(16 + 16 * elements.size());
    return IndexHeader(tableEnd) + Elements(elements) + Area(16, 4, tableEnd - 16) + Tail(1, tableEnd);
}

// Every element of an open index, offsets read through their areas.
inline std::vector<CLogExtFile::ExtElement> ReadElements(CLogExtFile& index)
{
    std::vector<CLogExtFile::ExtElement> elements;
    for (uint64_t at = 16; at < index.GetTableEnd(); at += 16) {
        CLogExtFile::ExtElement e;
        EXPECT_EQ(index.ReadElement(at, e), 1) << "at " << at;
        elements.push_back(e);
    }
    return elements;
}

inline std::vector<CLogExtFile::ExtElement> ReadElements(const std::string& path)
{
    CLogExtFile index("test");
    EXPECT_EQ(index.Open(path, 0, 0), 1) << index.GetError();
    return ReadElements(index);
}

// Where each record of a log begins, its size and its number, walked from the log's bytes.
inline std::vector<CLogExtFile::ExtElement> RecordsIn(const std::string& logBytes)
{
    std::vector<CLogExtFile::ExtElement> records;
    uint32_t end = 0;
    std::memcpy(&end, logBytes.data(), 4);
    for (uint32_t at = 4; at < end;) {
        uint32_t n = 0;
        std::memcpy(&n, logBytes.data() + at + 24, 4);
        const uint32_t size = 49 + CZIRKMessage::StoredDataBytes(n);
        uint64_t number = 0;
        std::memcpy(&number, logBytes.data() + at + size - 17, 8);
        records.push_back({number, at, size});
        at += size;
    }
    return records;
}

} // namespace indextest
