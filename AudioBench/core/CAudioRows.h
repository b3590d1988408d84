#pragma once
#include "CMediaPacket.h"
#include "platform/CReaderWriterLock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The captured rows of the audio list, in the order they were captured (ascending message
// numbers). The list reads them by position; the exports take a snapshot.
//
// Threading: the capture worker appends under the exclusive side of the lock, the
// user-interface thread empties them under it too, and every reader holds the shared side
// for one call only.
class CAudioRows {
public:
    using Row = std::shared_ptr<const CMediaPacket>;

    void Add(Row row);
    void Clear();
    size_t Count() const;
    // The row at a position; null past the end.
    Row At(size_t position) const;
    // Every row, as it is now.
    std::vector<Row> Snapshot() const;

    // The position of the row of a message number, found by bisection over the rows'
    // numbers (the whole 64 bits); without an exact match a neighbouring row's, never before
    // the first or past the last. -1 with no rows.
    long Locate(uint64_t number) const;

private:
    mutable CReaderWriterLock m_lock;
    std::deque<Row> m_rows;
};
