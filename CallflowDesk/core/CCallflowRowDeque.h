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
// A block for rows to come can be made apart (NewBlock, no lock held) and added before them
// (AddBlock): its memory comes from the system and its pages fault in, each a wait on the
// process's memory map, which a busy machine stretches while the list's readers wait.
//
// One thread at a time (the cache's lock); NewBlock on any thread.
class CCallflowRowDeque {
public:
    using PacketPtr = std::shared_ptr<const CCallflowPacket>;
    using Block = std::unique_ptr<PacketPtr[]>;

    static constexpr size_t kBlockRows = 8192;

    static Block NewBlock() { return std::make_unique<PacketPtr[]>(kBlockRows); }
    // Rows that go in before a new block is needed.
    size_t Room() const { return m_blocks.size() * kBlockRows - m_first - m_size; }
    void AddBlock(Block block) { m_blocks.push_back(std::move(block)); }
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
    std::deque<Block> m_blocks; // the last ones may be empty, for rows to come
    size_t m_first = 0; // of the front row in the front block
    size_t m_size = 0;
};
