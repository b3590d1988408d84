#pragma once
#include "GxPtMessage.h"
#include "platform/CReaderWriterLock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The graph points in arrival order, read by every view at its own absolute position.
// Position i names the i-th point appended since creation: removals move the base index on,
// so a reader's position stays valid, and a reader behind the base continues at the base.
// Full (at the maximum size), an append first removes the oldest delete-count entries at
// once, so the cost of a removal is paid per block, not per point.
//
// Threading: any thread; appends, removals and limits take the lock exclusively, reads share it
// for one entry. The shared pointer keeps a taken point alive after its entry is removed.
class CGraphFIFO {
public:
    using Message = std::shared_ptr<GxPtMessage>;

    // The process's point store (the module's composition point hands it down).
    static CGraphFIFO& Instance();

    CGraphFIFO() = default;
    ~CGraphFIFO();
    CGraphFIFO(const CGraphFIFO&) = delete;
    CGraphFIFO& operator=(const CGraphFIFO&) = delete;

    // The number of entries after the append.
    size_t AddTail(Message message);
    // Each in turn as AddTail would, under one lock; the vector is left empty.
    size_t AddTail(std::vector<Message>& messages);
    // The entry at the position (raised to the base index first), not advanced; false past the end.
    bool Get(uint64_t& position, Message& message);
    // Get's entry, or null.
    Message GetAt(uint64_t& position);
    void RemoveAll();
    void SetMaxSize(uint32_t maxSize, uint32_t deleteCount);

    uint64_t BaseIndex();
    size_t Size();

private:
    // With the lock held.
    void Append(Message message);

    CReaderWriterLock m_lock;
    std::deque<Message> m_entries;
    uint64_t m_base = 0;
    uint32_t m_maxSize = 0xFFFFFFFF;
    uint32_t m_deleteCount = 42949672;
};
