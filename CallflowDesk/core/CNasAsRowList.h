#pragma once
#include "CNasAsRows.h"

#include <cstddef>
#include <deque>
#include <vector>

// The NAS/AS list's rows, as the batches the dialog's timer took from its queue. A row is
// found through the first row of each batch, so taking a batch in costs the same with ten rows
// listed as with ten million, and handing the list to a save copies the batches only.
//
// Online the list keeps about the newest MaxRows(true) rows: a capture left running sends
// signalling without end. Whole batches go, oldest first, once the rows after them reach the
// bound. Offline (a saved log) it keeps every row.
//
// One thread (the dialog's).
class CNasAsRowList {
public:
    // About an hour and a half of a busy device's signalling, some 12 MB; 35 seconds of the
    // simulator's 20,000 messages a second.
    static constexpr size_t kMaxOnlineRows = 50000;
    // The bound of the list: 0 for none.
    static size_t MaxRows(bool online) { return online ? kMaxOnlineRows : 0; }

    explicit CNasAsRowList(size_t maxRows = 0) : m_maxRows(maxRows) {}

    void Append(std::vector<NasAsRowPtr> batch);
    // The rows of the oldest batches that the bound lets go (0 when none).
    size_t RowsOverBound() const;
    // Lets those batches go; the caller may free them elsewhere.
    std::vector<NasAsBatch> DropOverBound();
    // Empties the list; its rows go to the caller.
    std::vector<NasAsBatch> Take();

    size_t Size() const { return m_rowCount; }
    // The rows DropOverBound let go of since the last Take.
    size_t Dropped() const { return m_dropped; }
    std::vector<NasAsBatch> Batches() const { return {m_batches.begin(), m_batches.end()}; }
    // The row, null for one the list lacks.
    const NasAsRow* Row(size_t row) const;

private:
    size_t m_maxRows;
    std::deque<NasAsBatch> m_batches;
    std::deque<size_t> m_firstRows; // each batch's first row, counted from the first row ever listed
    size_t m_dropped = 0;           // rows let go since the last Take
    size_t m_rowCount = 0;
};
