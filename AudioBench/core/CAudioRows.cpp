#include "CAudioRows.h"

#include <mutex>
#include <shared_mutex>

void CAudioRows::Add(Row row)
{
    std::unique_lock lock(m_lock);
    m_rows.push_back(std::move(row));
}

void CAudioRows::Clear()
{
    std::deque<Row> gone;
    {
        std::unique_lock lock(m_lock);
        gone.swap(m_rows);
    }
    // The rows are freed outside the lock, so readers do not wait for it.
}

size_t CAudioRows::Count() const
{
    std::shared_lock lock(m_lock);
    return m_rows.size();
}

CAudioRows::Row CAudioRows::At(size_t position) const
{
    std::shared_lock lock(m_lock);
    return position < m_rows.size() ? m_rows[position] : nullptr;
}

std::vector<CAudioRows::Row> CAudioRows::Snapshot() const
{
    std::shared_lock lock(m_lock);
    return {m_rows.begin(), m_rows.end()};
}

long CAudioRows::Locate(uint64_t number) const
{
    std::shared_lock lock(m_lock);
    if (m_rows.empty())
        return -1;
    long low = 0;
    long high = static_cast<long>(m_rows.size()) - 1;
    long middle = (low + high) / 2;
    while (low < high) {
        const uint64_t found = m_rows[static_cast<size_t>(middle)]->number;
        if (found == number)
            break;
        if (found < number)
            low = middle + 1;
        else
            high = middle - 1;
        // Truncates toward zero: with high at -1 the middle stays at the first row.
        middle = (low + high) / 2;
    }
    return middle;
}
