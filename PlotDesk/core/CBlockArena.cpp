#include "CBlockArena.h"

#include "platform/CPageAdvice.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

static_assert(alignof(std::max_align_t) <= 16);

// Shared by the arena and its blocks in use: the last of them to go frees it.
struct CBlockArena::Spares {
    std::mutex mutex;
    std::vector<void*> blocks; // emptied, kept for the arena
    size_t holds = 1;           // the arena's, and one per block in use
    bool open = true;           // the arena lives
};

CBlockArena::CBlockArena() : m_spares(new Spares) {}

CBlockArena::~CBlockArena()
{
    if (m_block)
        Drop(m_block);
    LetGo(m_spares, true);
}

void* CBlockArena::Allocate(size_t bytes, size_t alignment)
{
    if (alignment > 16)
        throw std::bad_alloc();
    if (bytes > kMaxInBlock)
        return ::operator new(bytes);
    size_t start = (m_used + alignment - 1) & ~(alignment - 1);
    if (!m_block || start + bytes > kBlockSize) {
        Block* block = NewBlock();
        if (m_block)
            Drop(m_block);
        m_block = block;
        start = kHeader;
    }
    m_used = start + bytes;
    m_block->live.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<std::byte*>(m_block) + start;
}

CBlockArena::Block* CBlockArena::NewBlock()
{
    void* memory = nullptr;
    {
        std::lock_guard lock(m_spares->mutex);
        if (!m_spares->blocks.empty()) {
            memory = m_spares->blocks.back();
            m_spares->blocks.pop_back();
        }
    }
    if (!memory) {
        memory = std::aligned_alloc(kBlockSize, kBlockSize);
        if (!memory)
            throw std::bad_alloc();
        // Where the system has huge pages to give; otherwise it is an ordinary block.
        CPageAdvice::PreferHugePages(memory, kBlockSize);
    }
    {
        std::lock_guard lock(m_spares->mutex);
        ++m_spares->holds;
    }
    return new (memory) Block{{1}, m_spares};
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
    // The last one out is done with the block; what the others wrote into it happened before.
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Spares* spares = block->spares;
    block->~Block();
    bool kept = false;
    {
        std::lock_guard lock(spares->mutex);
        if (spares->open && spares->blocks.size() < kSpareBlocks) {
            spares->blocks.push_back(block);
            kept = true;
        }
    }
    if (!kept)
        std::free(block);
    LetGo(spares, false);
}

void CBlockArena::LetGo(Spares* spares, bool closing) noexcept
{
    std::vector<void*> unused;
    bool last = false;
    {
        std::lock_guard lock(spares->mutex);
        if (closing) {
            spares->open = false;
            unused.swap(spares->blocks);
        }
        last = --spares->holds == 0;
    }
    for (void* block : unused)
        std::free(block);
    if (last)
        delete spares;
}
