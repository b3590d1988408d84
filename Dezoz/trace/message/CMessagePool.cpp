#include "CMessagePool.h"

#include <new>

CMessagePool::~CMessagePool()
{
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        for (Lane& lane : m_sizes[i].lanes) {
            DeleteList(lane.free, BlockBytes(i));
            DeleteList(lane.returned.load(std::memory_order_acquire), BlockBytes(i));
        }
    }
}

void CMessagePool::DeleteList(FreeBlock* list, size_t bytes)
{
    while (list) {
        FreeBlock* next = list->next;
        ::operator delete(list, bytes);
        list = next;
    }
}

// The lane's own returned blocks, else another lane's, so that blocks a quiet lane holds are
// not left idle while this one goes to the heap.
CMessagePool::FreeBlock* CMessagePool::TakeReturned(Size& size, size_t lane)
{
    for (size_t i = 0; i < kLanes; ++i) {
        Lane& from = size.lanes[(lane + i) % kLanes];
        if (from.returned.load(std::memory_order_relaxed))
            if (FreeBlock* list = from.returned.exchange(nullptr, std::memory_order_acquire))
                return list;
    }
    return nullptr;
}

void* CMessagePool::Allocate(size_t bytes, size_t lane)
{
    if (bytes == 0 || bytes > kLargest)
        return ::operator new(bytes);
    const size_t index = (bytes - 1) / kStep;
    Size& size = m_sizes[index];
    Lane& own = size.lanes[lane % kLanes];
    {
        std::lock_guard guard(own.lock);
        if (!own.free)
            own.free = TakeReturned(size, lane % kLanes);
        if (FreeBlock* block = own.free) {
            own.free = block->next;
            return block;
        }
    }
    void* block = ::operator new(BlockBytes(index));
    size.blocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void CMessagePool::Free(void* block, size_t bytes, size_t lane) noexcept
{
    if (!block)
        return;
    if (bytes == 0 || bytes > kLargest) {
        ::operator delete(block, bytes);
        return;
    }
    const size_t index = (bytes - 1) / kStep;
    Size& size = m_sizes[index];
    if (size.blocks.load(std::memory_order_relaxed) * BlockBytes(index) > m_keepBytes) {
        size.blocks.fetch_sub(1, std::memory_order_relaxed);
        ::operator delete(block, BlockBytes(index));
        return;
    }
    std::atomic<FreeBlock*>& returned = size.lanes[lane % kLanes].returned;
    auto* freed = ::new (block) FreeBlock{returned.load(std::memory_order_relaxed)};
    while (!returned.compare_exchange_weak(freed->next, freed, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
}

size_t CMessagePool::HeapBlocks() const
{
    size_t count = 0;
    for (const Size& size : m_sizes)
        count += size.blocks.load(std::memory_order_relaxed);
    return count;
}
