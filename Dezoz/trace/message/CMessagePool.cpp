/*
 * Recycles the blocks messages are built in, through the thread's cache, then a size's lanes, then
 * the heap. Allocate and Free try the cache inline and fall back to AllocateShared and FreeShared.
 * A freed block the cache does not take goes by Push onto a lane's returned stack, which
 * TakeReturned later hands to a lane as its free list. A listed block holds the link in its own
 * first bytes.
 */
#include "CMessagePool.h"

#include <algorithm>
#include <iterator>
#include <new>

[[gnu::tls_model("initial-exec")]] constinit thread_local CMessagePool::ThreadCache* CMessagePool::s_cache = nullptr;
constinit CMessagePool::NeverDestroyed CMessagePool::s_messages;

namespace {

// Gives the thread's cache back when the thread ends; made on the thread's first cached block.
struct CacheReturn {
    void (*back)() noexcept;
    ~CacheReturn() { back(); }
};

} // namespace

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
        // Read before the delete, as the link lies inside the block.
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
        // The plain load avoids a costly exchange on an empty stack; the exchange may still find
        // null if another thread got there first.
        if (from.returned.load(std::memory_order_relaxed))
            if (FreeBlock* list = from.returned.exchange(nullptr, std::memory_order_acquire))
                return list;
    }
    return nullptr;
}

void CMessagePool::Push(std::atomic<FreeBlock*>& stack, FreeBlock* first, FreeBlock* last) noexcept
{
    last->next = stack.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into last->next, so the retry links to it. Takers
    // remove the whole stack and never a single block, so a head that was taken and pushed again
    // meanwhile does no harm.
    while (!stack.compare_exchange_weak(last->next, first, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool CMessagePool::Cache(void* block, size_t index) noexcept
{
    if (!s_cache) {
        s_cache = new (std::nothrow) ThreadCache;
        if (!s_cache)
            return false;
        static thread_local CacheReturn giveBack{&ReturnThreadCache};
        (void)giveBack;
    }
    ThreadCache& cache = *s_cache;
    // One cache never mixes two pools' blocks, as they all go back to cache.pool at the end.
    if (cache.pool != this) {
        if (cache.closed || !cache.Empty())
            return false;
        cache.pool = this;
    }
    if (cache.counts[index] >= kCachedBlocks)
        return false;
    cache.lists[index] = ::new (block) FreeBlock{cache.lists[index]};
    ++cache.counts[index];
    return true;
}

bool CMessagePool::ThreadCache::Empty() const noexcept
{
    return std::all_of(std::begin(counts), std::end(counts), [](uint16_t count) { return count == 0; });
}

// The cache goes; a closed one stays behind for frees later in the thread's end.
void CMessagePool::ReturnThreadCache() noexcept
{
    static thread_local ThreadCache closed{nullptr, true, {}, {}};
    ThreadCache& cache = *s_cache;
    s_cache = &closed;
    for (size_t i = 0; i < kSizes && cache.pool; ++i) {
        FreeBlock* first = cache.lists[i];
        if (!first)
            continue;
        // The tail is needed so that Push can splice the whole list at once. Lane 0 serves for
        // all, as the cache does not record lanes.
        FreeBlock* last = first;
        while (last->next)
            last = last->next;
        Push(cache.pool->m_sizes[i].lanes[0].returned, first, last);
    }
    delete &cache;
}

void* CMessagePool::AllocateShared(size_t bytes, size_t lane)
{
    // Zero must leave here, since bytes - 1 would wrap. The rest round up: 64 gives index 0, 65
    // gives index 1 and a 128-byte block.
    if (bytes == 0 || bytes > kLargest)
        return ::operator new(bytes);
    // A thread's own cached blocks were looked at inline.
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
    // Outside the lock, and counted only afterwards, so an allocation that throws leaves the count
    // right.
    void* block = ::operator new(BlockBytes(index));
    size.blocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void CMessagePool::FreeShared(void* block, size_t bytes, size_t lane) noexcept
{
    if (!block)
        return;
    if (bytes == 0 || bytes > kLargest) {
        ::operator delete(block, bytes);
        return;
    }
    const size_t index = (bytes - 1) / kStep;
    Size& size = m_sizes[index];
    // At the default 64 MiB the 4096-byte size may keep 16384 blocks; a free that finds 16385
    // gives one back.
    if (!WithinKeep(index)) {
        size.blocks.fetch_sub(1, std::memory_order_relaxed);
        ::operator delete(block, BlockBytes(index));
        return;
    }
    if (m_threadCaches && Cache(block, index))
        return;
    auto* freed = ::new (block) FreeBlock{nullptr};
    Push(size.lanes[lane % kLanes].returned, freed, freed);
}

size_t CMessagePool::HeapBlocks() const
{
    size_t count = 0;
    for (const Size& size : m_sizes)
        count += size.blocks.load(std::memory_order_relaxed);
    return count;
}
