#pragma once
#include "CCallflowPacket.h"

#include <cstddef>
#include <deque>
#include <memory>

// The signalling list's rows in order, added at the back and let go at the front, indexed from
// the front. The row pointers lie in blocks of kBlockRows, so a saved log's million rows cost
// one allocation per 128 KiB: a standard deque's half-kilobyte blocks had the allocator grow
// its heap a page at a time, a system call each, under the cache's lock.
//
// One thread at a time (the cache's lock).
class CCallflowRowDeque {
public:
    using PacketPtr = std::shared_ptr<const CCallflowPacket>;

    static constexpr size_t kBlockRows = 8192;

    void PushBack(PacketPtr row);
    void PopFront();
    void Clear();
    size_t Size() const { return m_size; }
    const PacketPtr& operator[](size_t i) const
    {
        const size_t at = m_first + i;
        return m_blocks[at / kBlockRows][at % kBlockRows];
    }

private:
    std::deque<std::unique_ptr<PacketPtr[]>> m_blocks;
    size_t m_first = 0; // of the front row in the front block
    size_t m_size = 0;
};
