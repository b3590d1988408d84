#pragma once
#include "GxCellMessage.h"
#include "platform/CReaderWriterLock.h"

#include <cstdint>
#include <memory>
#include <vector>

// The value-list cells in arrival order, without a limit. Positions count from the last
// Clear, so a reader sets its position back to 0 when it clears its list; one beyond the end
// gets nothing until the store has grown past it.
//
// Threading: any thread; Append and Clear take the lock exclusively, GetAt shares it.
class CCellFIFO {
public:
    using Message = std::shared_ptr<GxCellMessage>;

    // The process's cell store (the module's composition point hands it down).
    static CCellFIFO& Instance();

    CCellFIFO() = default;
    CCellFIFO(const CCellFIFO&) = delete;
    CCellFIFO& operator=(const CCellFIFO&) = delete;

    void Append(Message message);
    // All of them under one lock; the vector is left empty.
    void Append(std::vector<Message>& messages);
    // The entry at the position, or null (also for a position beyond 32 bits).
    Message GetAt(uint64_t position);
    void Clear();
    size_t Size();

private:
    CReaderWriterLock m_lock;
    std::vector<Message> m_entries;
};
