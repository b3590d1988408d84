/*
 * Keeps the newest rows in a deque and gives each a serial, m_first plus its position. Both ways
 * of adding go through Append, which inserts the batch and drops the oldest rows past the bound
 * under one exclusive lock, so readers see the rows, m_first and m_left change together. Readers
 * lock for one call, so a position may mean another row at the next call, while a serial does not.
 */
#include "CAudioRows.h"

#include "core/CLog.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

CAudioRows::CAudioRows(size_t maxRows) : m_maxRows(std::max<size_t>(1, maxRows)) {}

void CAudioRows::Add(Row row)
{
    std::vector<Row> batch{std::move(row)};
    Append(batch, true);
}

bool CAudioRows::Append(std::vector<Row>& batch, bool wait)
{
    std::vector<Row> gone;
    uint64_t before = 0;
    uint64_t after = 0;
    {
        std::unique_lock lock(m_lock, std::defer_lock);
        // A failed try returns before the batch is touched, so the caller can offer the same rows
        // again.
        if (!wait && !lock.try_lock())
            return false;
        if (wait)
            lock.lock();
        m_rows.insert(m_rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        before = m_left;
        // With a bound of 3, serials 0 to 2 kept and two rows appended, rows 0 and 1 leave:
        // m_first and m_left both rise by 2.
        while (m_rows.size() > m_maxRows) {
            gone.push_back(std::move(m_rows.front()));
            m_rows.pop_front();
            ++m_first;
            ++m_left;
        }
        after = m_left;
    }
    batch.clear();
    LogLeft(before, after);
    // The rows that left are freed outside the lock.
    return true;
}

void CAudioRows::LogLeft(uint64_t before, uint64_t after) const
{
    // One line for every bound's worth that left, the first row included: a long capture
    // logs rarely.
    if (after > before && (before == 0 || before / m_maxRows != after / m_maxRows))
        ZLOG_INFO("Audio list full at %zu rows: %llu older rows left the list, the log keeps them", m_maxRows,
                  static_cast<unsigned long long>(after));
}

void CAudioRows::Clear()
{
    std::deque<Row> gone;
    {
        std::unique_lock lock(m_lock);
        gone.swap(m_rows);
        // Moving m_first past the dropped rows keeps their serials from being given out again.
        m_first += gone.size();
        m_left = 0;
    }
    // The rows are freed outside the lock, so readers do not wait for it.
}

size_t CAudioRows::Count() const
{
    std::shared_lock lock(m_lock);
    return m_rows.size();
}

CAudioRows::Span CAudioRows::Bounds() const
{
    std::shared_lock lock(m_lock);
    return {m_first, m_first + m_rows.size(), m_left};
}

CAudioRows::Row CAudioRows::At(size_t position) const
{
    std::shared_lock lock(m_lock);
    return position < m_rows.size() ? m_rows[position] : nullptr;
}

CAudioRows::Row CAudioRows::AtSerial(uint64_t serial) const
{
    std::shared_lock lock(m_lock);
    // The order of the tests matters: for a serial below m_first the unsigned subtraction would
    // wrap.
    if (serial < m_first || serial - m_first >= m_rows.size())
        return nullptr;
    return m_rows[static_cast<size_t>(serial - m_first)];
}

std::vector<CAudioRows::Row> CAudioRows::Snapshot() const
{
    std::shared_lock lock(m_lock);
    return {m_rows.begin(), m_rows.end()};
}

long CAudioRows::Locate(uint64_t number) const
{
    std::shared_lock lock(m_lock);
    return LocateLocked(number);
}

int64_t CAudioRows::LocateSerial(uint64_t number) const
{
    std::shared_lock lock(m_lock);
    const long position = LocateLocked(number);
    return position < 0 ? -1 : static_cast<int64_t>(m_first) + position;
}

// The caller holds the lock, and the numbers must ascend. With 10, 20 and 30, a search for 25
// raises low to 2 and ends on 30; a search for 5 ends on 10.
long CAudioRows::LocateLocked(uint64_t number) const
{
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
