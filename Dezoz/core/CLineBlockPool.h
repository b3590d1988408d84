#pragma once
#include "platform/CSpinLock.h"

#include <cstddef>
#include <memory>
#include <vector>

// Blocks of memory for trace lines waiting to be written, kept for reuse.
//
// A page touched for the first time costs far more than copying a line into it, so blocks are
// mapped with their pages already present and go back to the pool once written, instead of
// back to the system. Take and Give may be called from any thread; Stock and Trim from one
// thread at a time.
class CLineBlockPool {
public:
    // Lines are copied in at `used` and read back by the writer; never resized.
    class Block {
    public:
        explicit Block(size_t capacity);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        char* Data() { return m_data; }
        const char* Data() const { return m_data; }
        size_t Capacity() const { return m_capacity; }
        size_t Room() const { return m_capacity - used; }

        size_t used = 0;

    private:
        char* m_data;
        size_t m_capacity;
    };
    using BlockPtr = std::unique_ptr<Block>;

    static constexpr size_t kBlockBytes = 256u << 10;

    CLineBlockPool() = default;
    CLineBlockPool(const CLineBlockPool&) = delete;
    CLineBlockPool& operator=(const CLineBlockPool&) = delete;

    // An empty block with room for `bytes`: a pooled one when a standard block holds them
    // (mapped now when the pool has none), else one of its own size.
    BlockPtr Take(size_t bytes);
    // A pooled block with room for `bytes`, or none when that needs mapping one.
    BlockPtr TryTake(size_t bytes);
    // Puts a written block back; one of its own size is freed. An empty pointer is ignored.
    void Give(BlockPtr block);
    // Puts written blocks back under one hold of the lock, and empties the list.
    void Give(std::vector<BlockPtr>& blocks);
    // Maps blocks until the pool holds at least `bytes` of free blocks.
    void Stock(size_t bytes);
    // Frees blocks until the pool holds at most `bytes` of free blocks.
    void Trim(size_t bytes);

private:
    mutable CSpinLock m_lock;
    std::vector<BlockPtr> m_free;
};
