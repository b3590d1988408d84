#include "CFoundRowStore.h"

#include <algorithm>

void CFoundRowStore::PushBack(uint64_t number, const std::vector<std::string_view>& cells)
{
    m_rows.emplace_back(number, Place(cells));
}

void CFoundRowStore::PushFront(uint64_t number, const std::vector<std::string_view>& cells)
{
    m_rows.emplace_front(number, Place(cells));
}

void CFoundRowStore::Clear()
{
    m_rows.clear();
    m_chunks.clear();
    m_used = m_capacity = 0;
}

// A block goes after the last one; a chunk too full for it is left with its gap, and a row
// larger than a chunk gets a chunk of its own size.
const char* CFoundRowStore::Place(const std::vector<std::string_view>& cells)
{
    const size_t size = CFoundRow::BlockSize(cells);
    if (m_chunks.empty() || m_capacity - m_used < size) {
        m_capacity = std::max(kChunkBytes, size);
        m_chunks.push_back(std::make_shared_for_overwrite<char[]>(m_capacity));
        m_used = 0;
    }
    char* block = m_chunks.back().get() + m_used;
    CFoundRow::WriteBlock(cells, block);
    m_used += size;
    return block;
}
