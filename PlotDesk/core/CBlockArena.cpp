#include "CBlockArena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

static_assert(alignof(std::max_align_t) <= 16);

CBlockArena::~CBlockArena()
{
    if (m_block)
        Drop(m_block);
}

void* CBlockArena::Allocate(size_t bytes, size_t alignment)
{
    if (alignment > 16)
        throw std::bad_alloc();
    if (bytes > kMaxInBlock)
        return ::operator new(bytes);
    size_t start = (m_used + alignment - 1) & ~(alignment - 1);
    if (!m_block || start + bytes > kBlockSize) {
        auto* block = new (NewBlock()) Block{1};
        if (m_block)
            Drop(m_block);
        m_block = block;
        start = kHeader;
    }
    m_used = start + bytes;
    m_block->live.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<std::byte*>(m_block) + start;
}

void* CBlockArena::NewBlock()
{
    void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
    if (!memory)
        throw std::bad_alloc();
    // Where the system has huge pages to give; otherwise it is an ordinary block.
    madvise(memory, kBlockSize, MADV_HUGEPAGE);
    return memory;
}

void CBlockArena::Release(void* object, size_t bytes) noexcept
{
    if (!object)
        return;
    if (bytes > kMaxInBlock) {
        ::operator delete(object);
        return;
    }
    const auto address = reinterpret_cast<uintptr_t>(object) & ~uintptr_t{kBlockSize - 1};
    Drop(reinterpret_cast<Block*>(address));
}

void CBlockArena::Drop(Block* block) noexcept
{
    // The last one out frees the block; what the others wrote into it happened before.
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        std::free(block);
    }
}
