#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One row of the search results as CFoundRowStore keeps it: the hit's message number and
// where its texts lie. The texts are one block: the number of cells, where each cell's text
// ends, then the texts back to back. A plain view, cheap to copy; valid while the storage
// that holds its block lives.
//
// Threading: immutable; any thread may read a row whose storage it keeps alive.
class CFoundRow {
public:
    CFoundRow() = default;
    CFoundRow(uint64_t number, const char* block) : m_number(number), m_block(block) {}

    uint64_t Number() const { return m_number; }
    size_t CellCount() const;
    // The text of a cell; empty past the last one.
    std::string_view Cell(size_t column) const;

    // The bytes a block of these texts takes; throws std::length_error past 4 GiB.
    static size_t BlockSize(const std::vector<std::string_view>& cells);
    // Writes the block of these texts at to (BlockSize bytes).
    static void WriteBlock(const std::vector<std::string_view>& cells, char* to);

private:
    uint32_t Word(size_t at) const;

    uint64_t m_number = 0;
    const char* m_block = nullptr;
};
