#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Memory for the graph points and cells one analysing thread makes, handed out from 2 MiB
// blocks instead of one heap allocation each: a loaded log makes millions of them. A block is
// advised to the system as a huge page, so filling it costs one page fault instead of 512. A
// block is done with when the arena has moved on from it and the last object in it is
// released; the FIFOs drop the oldest objects first and clear the cells at once, so blocks
// empty in the order they filled (points and cells come from arenas of their own). While the
// arena lives, a few emptied blocks are kept for its next ones, which saves the system's
// zeroing of fresh pages; the others go back to the heap.
//
// Format: each block starts with its count of live objects (the arena's own hold included) and
// its arena's spares, and is aligned to its size, so a released address finds its block by
// masking.
//
// Threading: Allocate on one thread at a time (the owner's lock); Release from any thread, also
// after the arena is gone: then only the spares' own lock is taken, never the arena.
class CBlockArena {
public:
    static constexpr size_t kBlockSize = 2 * 1024 * 1024;
    // Larger requests go to the heap on their own.
    static constexpr size_t kMaxInBlock = 1024;

    CBlockArena();
    ~CBlockArena();
    CBlockArena(const CBlockArena&) = delete;
    CBlockArena& operator=(const CBlockArena&) = delete;

    // Room for bytes at the alignment (at most 16); throws std::bad_alloc.
    void* Allocate(size_t bytes, size_t alignment);
    // Gives back what Allocate gave for that many bytes.
    static void Release(void* object, size_t bytes) noexcept;

private:
    struct Spares;
    struct Block {
        std::atomic<uint32_t> live;
        Spares* spares;
    };
    static constexpr size_t kHeader = 16;
    static_assert(sizeof(Block) <= kHeader);
    // Emptied blocks kept at most.
    static constexpr size_t kSpareBlocks = 8;

    Block* NewBlock();
    static void Drop(Block* block) noexcept;
    // Lets go of one hold on the spares (the arena's, or a block's in use); the last frees them.
    static void LetGo(Spares* spares, bool closing) noexcept;

    Spares* m_spares;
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
