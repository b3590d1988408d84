/*
 * Keeps rows in batches and finds one by a binary search over each batch's first row number. Those
 * numbers count from the last Take, so dropping old batches leaves the remaining ones valid and
 * only m_dropped moves. Both deques must change together.
 */
#include "CNasAsRowList.h"

#include <algorithm>
#include <memory>
#include <utility>

void CNasAsRowList::Append(std::vector<NasAsRowPtr> batch)
{
    if (batch.empty())
        return;
    m_firstRows.push_back(m_dropped + m_rowCount);
    m_rowCount += batch.size();
    m_batches.push_back(std::make_shared<const std::vector<NasAsRowPtr>>(std::move(batch)));
}

// With a bound of 50000 and batches of 20000, 30000 and 25000, the first may go (55000 remain) but
// the second may not (25000 would), so the result is 20000.
size_t CNasAsRowList::RowsOverBound() const
{
    if (m_maxRows == 0)
        return 0;
    size_t over = 0;
    for (const NasAsBatch& batch : m_batches) {
        if (m_rowCount - over - batch->size() < m_maxRows)
            break;
        over += batch->size();
    }
    return over;
}

std::vector<NasAsBatch> CNasAsRowList::DropOverBound()
{
    std::vector<NasAsBatch> dropped;
    for (size_t over = RowsOverBound(); over > 0; over -= dropped.back()->size()) {
        dropped.push_back(std::move(m_batches.front()));
        m_batches.pop_front();
        m_firstRows.pop_front();
        m_rowCount -= dropped.back()->size();
        m_dropped += dropped.back()->size();
    }
    return dropped;
}

std::vector<NasAsBatch> CNasAsRowList::Take()
{
    std::vector<NasAsBatch> batches(std::make_move_iterator(m_batches.begin()), std::make_move_iterator(m_batches.end()));
    m_batches.clear();
    m_firstRows.clear();
    m_rowCount = 0;
    m_dropped = 0;
    return batches;
}

const NasAsRow* CNasAsRowList::Row(size_t row) const
{
    if (row >= m_rowCount)
        return nullptr;
    // With 20000 dropped and first rows 20000 and 50000, row 30500 becomes 50500: entry 500 of the
    // second batch.
    const size_t at = m_dropped + row;
    // The last batch whose first row is at or before the row.
    const size_t batch =
        static_cast<size_t>(std::upper_bound(m_firstRows.begin(), m_firstRows.end(), at) - m_firstRows.begin()) - 1;
    return (*m_batches[batch])[at - m_firstRows[batch]].get();
}
