#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Memory for the graph points and cells one analysing thread makes, handed out from 2 MiB
// blocks instead of one heap allocation each: a loaded log makes millions of them. A block is
// advised to the system as a huge page, so filling it costs one page fault instead of 512. A
// block goes back to the heap when the arena has moved on from it and the last object in it
// is released; the FIFOs drop the oldest objects first and clear the cells at once, so blocks
// empty in the order they filled (points and cells come from arenas of their own).
//
// Format: each block starts with its count of live objects (the arena's own hold included) and
// is aligned to its size, so a released address finds its block by masking.
//
// Threading: Allocate on one thread at a time (the owner's lock); Release from any thread, also
// after the arena is gone: nothing of the arena is touched then.
class CBlockArena {
public:
    static constexpr size_t kBlockSize = 2 * 1024 * 1024;
    // Larger requests go to the heap on their own.
    static constexpr size_t kMaxInBlock = 1024;

    CBlockArena() = default;
    ~CBlockArena();
    CBlockArena(const CBlockArena&) = delete;
    CBlockArena& operator=(const CBlockArena&) = delete;

    // Room for bytes at the alignment (at most 16); throws std::bad_alloc.
    void* Allocate(size_t bytes, size_t alignment);
    // Gives back what Allocate gave for that many bytes.
    static void Release(void* object, size_t bytes) noexcept;

private:
    struct Block {
        std::atomic<uint32_t> live;
    };
    static constexpr size_t kHeader = 16;
    static void* NewBlock();
    static void Drop(Block* block) noexcept;

    Block* m_block = nullptr;
    size_t m_used = kBlockSize;
};

// A standard allocator over an arena, for std::allocate_shared: the control block and the
// object come out of the arena together, and the copy the control block keeps releases them.
template <class T> class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(CBlockArena& arena) noexcept : m_arena(&arena) {}
    template <class U> ArenaAllocator(const ArenaAllocator<U>& other) noexcept : m_arena(other.Arena()) {}

    T* allocate(size_t n) { return static_cast<T*>(m_arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t n) noexcept { CBlockArena::Release(p, n * sizeof(T)); }

    CBlockArena* Arena() const noexcept { return m_arena; }
    template <class U> bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return m_arena == other.Arena();
    }

private:
    CBlockArena* m_arena;
};
