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
// At most a bound of rows stay (kMaxRows unless constructed otherwise): past it the oldest row
// leaves for each new one, is counted and the first of every bound's worth is logged, so a
// long live capture keeps the newest rows in bounded memory. Nothing saved is lost: the log the
// main window writes keeps every message. Each row ever added has a serial (its place in the
// order of adding, never reused, also across Clear), so a list that shows rows by serial stays
// on the same rows while older ones leave.
//
// Threading: the capture worker appends under the exclusive side of the lock, the
// user-interface thread empties them under it too, and every reader holds the shared side
// for one call only.
class CAudioRows {
public:
    using Row = std::shared_ptr<const CMediaPacket>;
    // A live row takes about 1.2 KB (its payload as hex text): some 300 MB at most, and the
    // list's work at each tick stays bounded too.
    static constexpr size_t kMaxRows = 250'000;

    // The serials of the rows kept: [first, end); left counts the rows that left by the bound
    // since the last Clear.
    struct Span {
        uint64_t first = 0;
        uint64_t end = 0;
        uint64_t left = 0;
        size_t Count() const { return static_cast<size_t>(end - first); }
    };

    explicit CAudioRows(size_t maxRows = kMaxRows);

    size_t MaxRows() const { return m_maxRows; }
    void Add(Row row);
    // Appends every row of the batch, which is left empty.
    void AddAll(std::vector<Row>& batch) { Append(batch, true); }
    // The same unless a reader holds the lock now: then false and the batch is left as it
    // was, so the capture never waits for the list.
    bool TryAdd(std::vector<Row>& batch) { return Append(batch, false); }
    void Clear();
    size_t Count() const;
    Span Bounds() const;
    // The row at a position; null past the end.
    Row At(size_t position) const;
    // The row of a serial; null when it left or is not there yet.
    Row AtSerial(uint64_t serial) const;
    // Every row, as it is now.
    std::vector<Row> Snapshot() const;

    // The position of the row of a message number, found by bisection over the rows'
    // numbers (the whole 64 bits); without an exact match a neighbouring row's, never before
    // the first or past the last. -1 with no rows.
    long Locate(uint64_t number) const;
    // The same row's serial; -1 with no rows.
    int64_t LocateSerial(uint64_t number) const;

private:
    bool Append(std::vector<Row>& batch, bool wait);
    void LogLeft(uint64_t before, uint64_t after) const;
    long LocateLocked(uint64_t number) const;

    const size_t m_maxRows;
    mutable CReaderWriterLock m_lock;
    std::deque<Row> m_rows;
    uint64_t m_first = 0; // the serial of m_rows.front()
    uint64_t m_left = 0;
};
