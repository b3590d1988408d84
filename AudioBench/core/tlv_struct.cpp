/*
 * Keeps the cells in a vector for their order and a map from masked type to vector index for
 * lookup. Both grow together in AddOrReplace and no cell is removed singly, so stored indexes stay
 * valid. Parsing fills a separate list through the same path, and serializing walks the vector.
 */
#include "tlv_struct.h"

#include <cstring>

namespace tlv {

bool tlv_struct::AddCell(uint32_t type, uint32_t length, const uint8_t* value)
{
    if (length > tlv_cell::kMaxLength || (length > 0 && !value))
        return false;
    return AddOrReplace(std::make_shared<tlv_cell>(type, length, value));
}

bool tlv_struct::AddOrReplace(CellPtr cell)
{
    if (!cell || !cell->Storable())
        return false;
    const uint32_t key = cell->type & tlv_cell::kTypeMask;
    // try_emplace leaves a known type's index alone; a new type gets the index push_back is about
    // to fill.
    const auto [at, added] = m_positions.try_emplace(key, m_cells.size());
    if (added)
        m_cells.push_back(std::move(cell));
    else
        m_cells[at->second] = std::move(cell);
    return true;
}

tlv_struct::CellPtr tlv_struct::FindCell(uint32_t type) const
{
    const auto at = m_positions.find(type & tlv_cell::kTypeMask);
    return at == m_positions.end() ? nullptr : m_cells[at->second];
}

bool tlv_struct::ParseCells(const uint8_t* body, int32_t length)
{
    if (length < 0 || (length > 0 && !body))
        return false;
    tlv_struct parsed;
    const size_t end = static_cast<size_t>(length);
    size_t p = 0;
    while (p < end) {
        if (end - p < 4)
            return false;
        uint32_t word = 0;
        std::memcpy(&word, body + p, 4);
        // For example, the word 0x02000101 is type 0x000101 with 2 value bytes, so p moves on by
        // 6.
        const uint32_t valueLength = word >> 24;
        if (end - p - 4 < valueLength)
            return false;
        // When a type occurs twice in the body, the later value wins at the earlier one's place.
        parsed.AddCell(word & tlv_cell::kTypeMask, valueLength, body + p + 4);
        p += 4 + valueLength;
    }
    *this = std::move(parsed);
    return true;
}

bool tlv_struct::SerializeCells(uint8_t* output, uint32_t* written) const
{
    size_t p = 0;
    for (const CellPtr& cell : m_cells) {
        // The mask keeps high type bits out of the length byte.
        const uint32_t word = (cell->length << 24) | (cell->type & tlv_cell::kTypeMask);
        std::memcpy(output + p, &word, 4);
        p += 4;
        if (cell->length > 0)
            std::memcpy(output + p, cell->value.data(), cell->length);
        p += cell->length;
    }
    *written = static_cast<uint32_t>(p);
    return true;
}

size_t tlv_struct::SerializedSize() const
{
    size_t size = 0;
    for (const CellPtr& cell : m_cells)
        size += 4 + cell->length;
    return size;
}

void tlv_struct::Clear()
{
    // Both must be emptied together, or old indexes would point past the vector's end.
    m_cells.clear();
    m_positions.clear();
}

} // namespace tlv
