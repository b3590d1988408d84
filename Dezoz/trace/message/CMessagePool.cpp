#include "CMessagePool.h"

#include <new>

CMessagePool::~CMessagePool()
{
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        DeleteList(m_sizes[i].free, BlockBytes(i));
        DeleteList(m_sizes[i].returned.load(std::memory_order_acquire), BlockBytes(i));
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

void* CMessagePool::Allocate(size_t bytes)
{
    if (bytes == 0 || bytes > kLargest)
        return ::operator new(bytes);
    const size_t index = (bytes - 1) / kStep;
    Size& size = m_sizes[index];
    {
        std::lock_guard lock(size.mutex);
        if (!size.free)
            size.free = size.returned.exchange(nullptr, std::memory_order_acquire);
        if (FreeBlock* block = size.free) {
            size.free = block->next;
            return block;
        }
    }
    void* block = ::operator new(BlockBytes(index));
    size.blocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void CMessagePool::Free(void* block, size_t bytes) noexcept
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
    auto* freed = ::new (block) FreeBlock{size.returned.load(std::memory_order_relaxed)};
    while (!size.returned.compare_exchange_weak(freed->next, freed, std::memory_order_release,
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
