#pragma once
#include "CCallflowPacket.h"
#include "CCallflowRowDeque.h"
#include "core/CSizeLog.h"
#include "platform/CReaderWriterLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The rows of the signalling list and what the list asks of them. The message cache is list
// row i = element i; online it keeps the newest kMaxOnlineRows, offline everything. While
// text-log caching is on, every added row also goes to the text-log cache, without limit,
// until the text-log export takes it; the trace log says how big it is once a minute.
//
// Columns: four (Index, UETime, Message, PCTime) or five with Type after UETime.
//
// Threading: the frame thread adds, the user-interface thread reads and clears, the IMC
// thread may reset. Each cache has its own reader-writer lock; when both are held, the
// message cache's is taken first. Rows are shared and immutable, so a reader keeps one
// after the lock is gone.
class CCallflowCache {
public:
    using PacketPtr = std::shared_ptr<const CCallflowPacket>;

    static constexpr size_t kMaxOnlineRows = 5001;
    static constexpr int kFourColumns = 4;
    static constexpr int kFiveColumns = 5;

    // What the list does on its refresh tick.
    struct Refresh {
        bool act = false;          // false: leave the list alone
        bool resetItems = false;   // delete every item first (the cache is shifting under it)
        size_t count = 0;          // the new item count
        bool scrollToEnd = false;  // make the last item visible
    };

    void Add(PacketPtr packet, bool online);
    // The rows in order under one taking of each lock; they are moved out of rows. The blocks
    // they need are made before the lock, so the list's paint never waits on their memory.
    void AddRows(std::vector<PacketPtr>&& rows, bool online);
    size_t Size() const;
    // Row i, or null (logged) when the cache no longer holds it.
    PacketPtr Row(size_t i) const;

    // The text of one cell as the list shows it: columns is the header's column count, a
    // sub-item that the layout lacks gives false. The text is cut to fit a buffer of
    // bufferChars characters with its terminator; 0 means no limit.
    bool DisplayText(size_t item, int subItem, int columns, size_t bufferChars, std::string& text,
                     uint32_t& color) const;
    static std::string CellText(const CCallflowPacket& row, int subItem, int columns, bool& has);

    // The refresh rule of the list's timer: offline only while the frame thread runs; online
    // a full cache is repainted from scratch and the last row is kept in view.
    Refresh PlanRefresh(bool online, bool threadRunning) const;

    // The row whose message number is number, or a neighbour when there is none; -1 for an
    // empty cache. The rows are in ascending number order; numbers are compared in full.
    long long FindRow(uint64_t number) const;

    // Tab-ended cells of the rows in the order given, one line feed per row; tabs and line
    // feeds inside a cell become spaces. Rows the cache no longer holds are left out.
    std::string CopyText(const std::vector<size_t>& rows, int columns) const;

    // Both caches emptied.
    void Clear();

    // The text-log cache.
    void SetTextLogCaching(bool on) { m_textLogCaching.store(on); }
    bool IsTextLogCaching() const { return m_textLogCaching.load(); }
    std::vector<PacketPtr> TakeTextLog();
    // Puts taken rows back in front of what arrived since (an export that wrote nothing).
    void RestoreTextLog(std::vector<PacketPtr> rows);
    size_t TextLogSize() const;
    // The bytes of the rows the text-log cache holds (rows the message cache shares counted too).
    size_t TextLogBytes() const;

    // The number of the row's Index text; 0 for one that is not a number (the end row).
    static uint64_t RowNumber(const CCallflowPacket& row);

private:
    static size_t RowBytes(const CCallflowPacket& row);
    // The blocks the cache lacks for that many more rows, made outside the lock.
    std::vector<CCallflowRowDeque::Block> NewBlocksFor(size_t rows) const;

    mutable CReaderWriterLock m_cacheLock;
    CCallflowRowDeque m_cache;
    mutable CReaderWriterLock m_textLogLock;
    std::vector<PacketPtr> m_textLog;
    size_t m_textLogBytes = 0;
    CSizeLog m_textLogSize{"text-log cache"};
    std::atomic<bool> m_textLogCaching{false};
};
