#pragma once
#include "tlv_cell.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tlv {

// The cells of an audio NVM image in file order, at most one cell per type (the low 24
// bits): a cell of a type already present takes that cell's place, a new type is appended.
// Body format: the cells back to back, no alignment (see tlv_cell).
// No lock of its own: the image that owns it guards it with its reader-writer lock.
class tlv_struct {
public:
    using CellPtr = std::shared_ptr<tlv_cell>;

    tlv_struct() = default;
    virtual ~tlv_struct() = default;
    tlv_struct(const tlv_struct&) = default;
    tlv_struct& operator=(const tlv_struct&) = default;

    // A new cell of the three. False, and the list unchanged, when the value does not fit the
    // cell word (more than 255 bytes) or a length was given without its bytes.
    bool AddCell(uint32_t type, uint32_t length, const uint8_t* value);
    bool AddOrReplace(CellPtr cell);
    // The cell of the type, or null.
    CellPtr FindCell(uint32_t type) const;

    // Replaces the list by the cells of a body. False, and the list as it was, when the body
    // ends inside a cell word or a value, or length is negative.
    bool ParseCells(const uint8_t* body, int32_t length);
    // Writes every cell in list order; output holds SerializedSize() bytes. Always true.
    bool SerializeCells(uint8_t* output, uint32_t* written) const;
    size_t SerializedSize() const;

    const std::vector<CellPtr>& Cells() const { return m_cells; }
    void Clear();

private:
    std::vector<CellPtr> m_cells;
    std::unordered_map<uint32_t, size_t> m_positions; // type -> index in m_cells
};

} // namespace tlv
