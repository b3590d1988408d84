/*
 * Keeps standard-size memory blocks on a free list so that they circulate instead of being mapped
 * anew. Take and TryTake pop from the end of the list, both forms of Give reset blocks and push
 * them back, and Stock and Trim move the list's size towards a target. m_lock guards only the
 * list; mapping and unmapping are done without it, so that it is held briefly.
 */
#include "CLineBlockPool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <sys/mman.h>

CLineBlockPool::Block::Block(size_t capacity) : m_capacity(capacity)
{
    // Populated here, in one call, rather than by a fault on each page at first write.
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p);
}

CLineBlockPool::Block::~Block()
{
    munmap(m_data, m_capacity);
}

CLineBlockPool::BlockPtr CLineBlockPool::Take(size_t bytes)
{
    if (BlockPtr block = TryTake(bytes))
        return block;
    // A request for 300 KiB gets a block of just that capacity, which Give later frees instead of
    // pooling.
    return std::make_unique<Block>(std::max(bytes, kBlockBytes));
}

CLineBlockPool::BlockPtr CLineBlockPool::TryTake(size_t bytes)
{
    if (bytes > kBlockBytes)
        return nullptr;
    std::lock_guard lock(m_lock);
    if (m_free.empty())
        return nullptr;
    BlockPtr block = std::move(m_free.back());
    m_free.pop_back();
    return block;
}

void CLineBlockPool::Give(BlockPtr block)
{
    // Pooled blocks all have the standard capacity, which lets TryTake hand one out without
    // checking its room.
    if (!block || block->Capacity() != kBlockBytes)
        return;
    block->used = 0;
    std::lock_guard lock(m_lock);
    m_free.push_back(std::move(block));
}

void CLineBlockPool::Give(std::vector<BlockPtr>& blocks)
{
    // Outsized blocks are unmapped here, before the lock is taken.
    std::erase_if(blocks, [](const BlockPtr& block) { return !block || block->Capacity() != kBlockBytes; });
    for (auto& block : blocks)
        block->used = 0;
    {
        std::lock_guard lock(m_lock);
        for (auto& block : blocks)
            m_free.push_back(std::move(block));
    }
    blocks.clear();
}

void CLineBlockPool::Stock(size_t bytes)
{
    // Rounded up to whole blocks: 1 MiB gives 4, one byte more gives 5.
    const size_t want = (bytes + kBlockBytes - 1) / kBlockBytes;
    size_t have = 0;
    {
        std::lock_guard lock(m_lock);
        have = m_free.size();
    }
    // Mapped outside the lock: callers may be waiting for a block.
    std::vector<BlockPtr> fresh;
    // The count is a snapshot; blocks taken or given meanwhile shift the final number.
    for (size_t i = have; i < want; ++i)
        fresh.push_back(std::make_unique<Block>(kBlockBytes));
    std::lock_guard lock(m_lock);
    for (auto& block : fresh)
        m_free.push_back(std::move(block));
}

void CLineBlockPool::Trim(size_t bytes)
{
    const size_t keep = (bytes + kBlockBytes - 1) / kBlockBytes;
    std::vector<BlockPtr> spare;
    {
        std::lock_guard lock(m_lock);
        while (m_free.size() > keep) {
            spare.push_back(std::move(m_free.back()));
            m_free.pop_back();
        }
    }
    // Freed here, outside the lock.
}
