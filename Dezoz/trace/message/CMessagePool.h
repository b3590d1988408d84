#pragma once
#include "platform/CSpinLock.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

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
// Any thread. A pool must outlive every block taken from it.
class CMessagePool {
public:
    static constexpr size_t kStep = 64;
    static constexpr size_t kLargest = 4096;
    static constexpr size_t kKeepBytes = size_t{64} << 20;
    static constexpr size_t kLanes = 4;

    explicit CMessagePool(size_t keepBytes = kKeepBytes) : m_keepBytes(keepBytes) {}
    ~CMessagePool();
    CMessagePool(const CMessagePool&) = delete;
    CMessagePool& operator=(const CMessagePool&) = delete;

    // The lane of a device number; anything that is no device shares lane 0.
    static size_t LaneOf(int device) { return device > 0 ? static_cast<size_t>(device) % kLanes : 0; }

    void* Allocate(size_t bytes, size_t lane = 0);
    // bytes and lane as allocated.
    void Free(void* block, size_t bytes, size_t lane = 0) noexcept;
    // Blocks of pooled sizes taken from the heap and not given back (in use or free).
    size_t HeapBlocks() const;

private:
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
    };

    static size_t BlockBytes(size_t index) { return (index + 1) * kStep; }
    static void DeleteList(FreeBlock* list, size_t bytes);
    static FreeBlock* TakeReturned(Size& size, size_t lane);

    const size_t m_keepBytes;
    std::array<Size, kLargest / kStep> m_sizes;
};
