#pragma once
#include <cstdint>
#include <vector>

namespace tlv {

// One cell of an audio NVM image: a type (only its low 24 bits are stored) and a value of at
// most 255 bytes, which the cell owns a copy of. Stored as one little-endian word,
// (length << 24) | type, followed at once by the value bytes.
// Cells are shared (std::shared_ptr) and never changed once in an image: a holder keeps its
// cell after the image replaced it. No lock of its own.
class tlv_cell {
public:
    static constexpr uint32_t kTypeMask = 0xFFFFFF;
    static constexpr uint32_t kMaxLength = 255;

    // Copies length bytes from value; a null value or length 0 gives a cell without value bytes.
    tlv_cell(uint32_t type, uint32_t length, const uint8_t* value);
    virtual ~tlv_cell() = default;
    tlv_cell(const tlv_cell&) = default;
    tlv_cell& operator=(const tlv_cell&) = default;

    // The value bytes, or null when there are none.
    const uint8_t* Data() const { return value.empty() ? nullptr : value.data(); }
    // The stored form is whole: the value holds length bytes, and length fits its 8 bits.
    bool Storable() const { return length <= kMaxLength && value.size() == length; }

    uint32_t type;
    uint32_t length;
    std::vector<uint8_t> value;
};

} // namespace tlv
