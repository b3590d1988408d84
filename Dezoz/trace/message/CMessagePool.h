#pragma once
#include "platform/CSpinLock.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

// Storage for live messages (CZIRKMessage::Create builds each in one block): blocks in steps
// of 64 bytes up to 4 KiB that are recycled instead of going back to the heap, so that the
// device's thread and the receivers' threads, which free what it built, do not meet in the
// heap's locks for every message.
//
// Each size has a few lanes, one per device, so that devices feeding at once on their own
// threads do not meet either. A block is taken from a lane and, freed on any thread, goes back
// onto that lane's free stack with one compare-and-swap; an allocating thread takes the whole
// stack at once when its lane's own list is empty, and only then the other lanes' stacks.
// Sizes above 4 KiB come from the heap each time. A size keeps no more than keepBytes of
// blocks (in use or free, all lanes): beyond that a freed block goes back to the heap, so a
// backlog that drains gives its memory back.
//
// A pool made with thread caches also keeps, on each thread, up to kCachedBlocks of the blocks
// that thread freed of each size for its own next allocations, without any atomic operation:
// a reader that builds a message per record and drops it takes the same block again and again.
// One such pool serves a thread's cache at a time (another while the cache is empty); the cache
// goes back onto the pool's lanes when the thread ends, so such a pool is never destroyed.
//
// Any thread. A pool must outlive every block taken from it.
class CMessagePool {
public:
    static constexpr size_t kStep = 64;
    static constexpr size_t kLargest = 4096;
    static constexpr size_t kKeepBytes = size_t{64} << 20;
    static constexpr size_t kLanes = 4;
    static constexpr size_t kCachedBlocks = 64;

    // Constant: a pool of static storage is ready before any code runs, with no guard to check.
    explicit constexpr CMessagePool(size_t keepBytes = kKeepBytes, bool threadCaches = false)
        : m_threadCaches(threadCaches)
    {
        for (size_t i = 0; i < kSizes; ++i)
            m_sizes[i].keepBlocks = keepBytes / BlockBytes(i);
    }
    ~CMessagePool();
    CMessagePool(const CMessagePool&) = delete;
    CMessagePool& operator=(const CMessagePool&) = delete;

    // The lane of a device number; anything that is no device shares lane 0.
    static size_t LaneOf(int device) { return device > 0 ? static_cast<size_t>(device) % kLanes : 0; }

    // Inline: a thread's own cached block is a few loads and stores, and a reader takes one
    // for every record.
    void* Allocate(size_t bytes, size_t lane = 0)
    {
        if (ThreadCache* cache = OwnCache(bytes)) [[likely]] {
            const size_t index = (bytes - 1) / kStep;
            if (FreeBlock* block = cache->lists[index]) [[likely]] {
                cache->lists[index] = block->next;
                --cache->counts[index];
                return block;
            }
        }
        return AllocateShared(bytes, lane);
    }
    // bytes and lane as allocated.
    void Free(void* block, size_t bytes, size_t lane = 0) noexcept
    {
        if (ThreadCache* cache = OwnCache(bytes); cache && block) [[likely]] {
            const size_t index = (bytes - 1) / kStep;
            if (cache->counts[index] < kCachedBlocks && WithinKeep(index)) [[likely]] {
                cache->lists[index] = ::new (block) FreeBlock{cache->lists[index]};
                ++cache->counts[index];
                return;
            }
        }
        FreeShared(block, bytes, lane);
    }
    // Blocks of pooled sizes taken from the heap and not given back (in use or free).
    size_t HeapBlocks() const;

    // The pool with thread caches that messages are built in. Never destroyed, so that a
    // message freed late in the process's exit, on any thread, still finds it; inline, so that
    // the core library reaches it with no call.
    static CMessagePool& Messages();

private:
    union NeverDestroyed;
    // Constant-initialised, so that taking a block checks no guard; hidden, so that the core
    // library reaches it directly.
    [[gnu::visibility("hidden")]] static NeverDestroyed s_messages;

    struct FreeBlock {
        FreeBlock* next;
    };
    struct alignas(64) Lane {
        std::atomic<FreeBlock*> returned{nullptr}; // pushed on any thread
        alignas(64) CSpinLock lock;                 // the allocating side: a pop or a swap
        FreeBlock* free = nullptr;                  // under lock
    };
    struct Size {
        std::array<Lane, kLanes> lanes;
        alignas(64) std::atomic<size_t> blocks{0};
        size_t keepBlocks = 0; // keepBytes in this size's blocks: no product on a free
    };

    static constexpr size_t kSizes = kLargest / kStep;
    // A thread's own freed blocks, made with its first; reached through one pointer of static
    // thread storage, which costs a single load.
    // Counted per size only: the fast paths touch one size, and whether the cache holds
    // anything is asked only when another pool would take it over.
    struct ThreadCache {
        CMessagePool* pool = nullptr; // whose blocks it holds
        bool closed = false;          // the thread is ending: nothing is kept any more
        FreeBlock* lists[kSizes] = {};
        uint16_t counts[kSizes] = {};
        bool Empty() const noexcept;
    };
    [[gnu::tls_model("initial-exec")]] static constinit thread_local ThreadCache* s_cache;

    // The calling thread's cache when it serves this pool and bytes is a pooled size.
    ThreadCache* OwnCache(size_t bytes) const noexcept
    {
        ThreadCache* cache = s_cache;
        return cache && cache->pool == this && bytes - 1 < kLargest ? cache : nullptr;
    }
    // Whether the size's blocks stay within keepBytes, so that a freed one may be kept.
    bool WithinKeep(size_t index) const noexcept
    {
        const Size& size = m_sizes[index];
        return size.blocks.load(std::memory_order_relaxed) <= size.keepBlocks;
    }
    void* AllocateShared(size_t bytes, size_t lane);
    void FreeShared(void* block, size_t bytes, size_t lane) noexcept;

    static constexpr size_t BlockBytes(size_t index) { return (index + 1) * kStep; }
    static void DeleteList(FreeBlock* list, size_t bytes);
    static FreeBlock* TakeReturned(Size& size, size_t lane);
    static void Push(std::atomic<FreeBlock*>& stack, FreeBlock* first, FreeBlock* last) noexcept;
    bool Cache(void* block, size_t index) noexcept;
    static void ReturnThreadCache() noexcept;

    const bool m_threadCaches;
    std::array<Size, kSizes> m_sizes;
};

// Its destructor never runs.
union CMessagePool::NeverDestroyed {
    constexpr NeverDestroyed() : pool(kKeepBytes, true) {}
    ~NeverDestroyed() {}
    CMessagePool pool;
};

inline CMessagePool& CMessagePool::Messages()
{
    return s_messages.pool;
}
