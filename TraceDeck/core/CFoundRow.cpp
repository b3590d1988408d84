/*
 * Writes and reads a row's texts as one block: a 32-bit count, one running end offset per cell,
 * then the texts. For "ab", "", "c" the words are 3, 2, 2, 3, the texts "abc" start at byte 16 and
 * BlockSize gives 19.
 */
#include "CFoundRow.h"

#include <cstring>
#include <stdexcept>

uint32_t CFoundRow::Word(size_t at) const
{
    uint32_t word = 0;
    // Copied, because a block may start at any byte behind the one before it.
    std::memcpy(&word, m_block + at * sizeof word, sizeof word);
    return word;
}

size_t CFoundRow::CellCount() const
{
    return m_block ? Word(0) : 0;
}

std::string_view CFoundRow::Cell(size_t column) const
{
    const size_t count = CellCount();
    if (column >= count)
        return {};
    const char* texts = m_block + (count + 1) * sizeof(uint32_t);
    // Word(column) is the end of the cell before; for column 0 it would be the count.
    const uint32_t begin = column == 0 ? 0 : Word(column);
    return {texts + begin, Word(column + 1) - begin};
}

size_t CFoundRow::BlockSize(const std::vector<std::string_view>& cells)
{
    size_t texts = 0;
    for (std::string_view cell : cells)
        texts += cell.size();
    if (texts > UINT32_MAX || cells.size() >= UINT32_MAX)
        throw std::length_error("a found row's texts are longer than 4 GiB");
    return (cells.size() + 1) * sizeof(uint32_t) + texts;
}

void CFoundRow::WriteBlock(const std::vector<std::string_view>& cells, char* to)
{
    const auto count = static_cast<uint32_t>(cells.size());
    std::memcpy(to, &count, sizeof count);
    char* ends = to + sizeof count;
    char* texts = to + (cells.size() + 1) * sizeof count;
    uint32_t end = 0;
    for (std::string_view cell : cells) {
        // An empty view may hold a null pointer, which memcpy must not get.
        if (!cell.empty())
            std::memcpy(texts + end, cell.data(), cell.size());
        end += static_cast<uint32_t>(cell.size());
        std::memcpy(ends, &end, sizeof end);
        ends += sizeof end;
    }
}
