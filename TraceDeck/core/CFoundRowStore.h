#pragma once
#include "CFoundRow.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

// The rows of the search results, packed: each row's texts are one block (CFoundRow) in large
// chunks of memory, so a million rows take little more than their texts, and the rows' order
// (rows come at either end) is a deque of small views. A copy shares the chunks: the results
// hand a copy to a saving thread and go on adding rows to their own, whose new blocks lie in
// bytes the copy never reads.
//
// Threading: one thread changes a store; its copies may be read on other threads meanwhile.
class CFoundRowStore {
public:
    void PushBack(uint64_t number, const std::vector<std::string_view>& cells);
    void PushFront(uint64_t number, const std::vector<std::string_view>& cells);
    void Clear();

    size_t Size() const { return m_rows.size(); }
    const CFoundRow& operator[](size_t row) const { return m_rows[row]; }
    std::deque<CFoundRow>::const_iterator begin() const { return m_rows.begin(); }
    std::deque<CFoundRow>::const_iterator end() const { return m_rows.end(); }

private:
    static constexpr size_t kChunkBytes = size_t{1} << 20;

    const char* Place(const std::vector<std::string_view>& cells);

    std::vector<std::shared_ptr<char[]>> m_chunks;
    size_t m_used = 0;     // bytes taken in the last chunk
    size_t m_capacity = 0; // the last chunk's size
    std::deque<CFoundRow> m_rows;
};
