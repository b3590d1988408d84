#include "trace/message/CMessagePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Blocks of one size handed out by the pool, filled so that a block handed out twice shows.
std::vector<void*> TakePoolBlocks(CMessagePool& pool, size_t count, size_t bytes)
{
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(pool.Allocate(bytes));
        std::memset(blocks.back(), static_cast<int>(i), bytes);
    }
    return blocks;
}

} // namespace

TEST(CMessagePoolTest, BlocksFreedOnOtherThreadsAreUsedAgain)
{
    CMessagePool pool;
    constexpr size_t kBytes = 300, kCount = 4000, kThreads = 4;
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> blocks = TakePoolBlocks(pool, kCount, kBytes);
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), kCount) << "a block handed out twice";
        std::vector<std::thread> freers;
        for (size_t t = 0; t < kThreads; ++t)
            freers.emplace_back([&, t] {
                for (size_t i = t; i < kCount; i += kThreads)
                    pool.Free(blocks[i], kBytes);
            });
        for (auto& f : freers)
            f.join();
        EXPECT_EQ(pool.HeapBlocks(), kCount) << "round " << round << ": the freed blocks serve the next round";
    }
}

TEST(CMessagePoolTest, SizesShareBlocksOnlyWithinTheirStep)
{
    CMessagePool pool;
    void* a = pool.Allocate(65); // the 128-byte step
    pool.Free(a, 65);
    EXPECT_EQ(pool.Allocate(128), a);
    void* b = pool.Allocate(64);
    EXPECT_NE(b, a);
    EXPECT_EQ(pool.HeapBlocks(), 2u);
    pool.Free(a, 128);
    pool.Free(b, 64);

    // Above the largest step every block comes from the heap and goes back to it.
    void* big = pool.Allocate(CMessagePool::kLargest + 1);
    std::memset(big, 1, CMessagePool::kLargest + 1);
    pool.Free(big, CMessagePool::kLargest + 1);
    EXPECT_EQ(pool.HeapBlocks(), 2u);
}

TEST(CMessagePoolTest, ADrainedBacklogGivesItsMemoryBack)
{
    constexpr size_t kBytes = 1000, kBlock = 1024;
    CMessagePool pool(64 * kBlock);
    std::vector<void*> blocks = TakePoolBlocks(pool, 1000, kBytes);
    EXPECT_EQ(pool.HeapBlocks(), 1000u);
    std::thread freer([&] {
        for (void* block : blocks)
            pool.Free(block, kBytes);
    });
    freer.join();
    EXPECT_EQ(pool.HeapBlocks(), 64u) << "only what the pool keeps is left";
    blocks = TakePoolBlocks(pool, 64, kBytes);
    EXPECT_EQ(pool.HeapBlocks(), 64u) << "served from what it kept";
    for (void* block : blocks)
        pool.Free(block, kBytes);
}

TEST(CMessagePoolTest, LanesKeepTheirBlocksAndLendThemWhenEmpty)
{
    CMessagePool pool;
    constexpr size_t kBytes = 100, kCount = 200;
    std::vector<void*> first = TakePoolBlocks(pool, kCount, kBytes);
    for (void* block : first)
        pool.Free(block, kBytes, 1);
    std::vector<void*> again;
    for (size_t i = 0; i < kCount; ++i)
        again.push_back(pool.Allocate(kBytes, 1));
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(first.begin(), first.end()))
        << "lane 1 is served from the blocks freed to it";
    for (void* block : again)
        pool.Free(block, kBytes, 1);
    std::vector<void*> lent = TakePoolBlocks(pool, kCount, kBytes); // lane 0 has none of its own
    EXPECT_EQ(pool.HeapBlocks(), kCount) << "an empty lane takes another lane's blocks before the heap";
    for (void* block : lent)
        pool.Free(block, kBytes);
}

// Devices feed on their own threads while receivers free on others; each block's bytes must
// stay its owner's until it is freed.
TEST(CMessagePoolTest, LanesFedAndFreedOnManyThreadsHandOutNoBlockTwice)
{
    CMessagePool pool;
    constexpr size_t kBytes = 120, kBatch = 64, kRounds = 500, kLanes = 3;
    std::vector<std::thread> feeders;
    for (size_t lane = 0; lane < kLanes; ++lane)
        feeders.emplace_back([&pool, lane] {
            std::vector<unsigned char*> batch(kBatch);
            for (size_t round = 0; round < kRounds; ++round) {
                const int mark = static_cast<int>((lane * kRounds + round) & 0xFF);
                for (auto& block : batch) {
                    block = static_cast<unsigned char*>(pool.Allocate(kBytes, lane));
                    std::memset(block, mark, kBytes);
                }
                std::thread freer([&] {
                    for (unsigned char* block : batch) {
                        EXPECT_EQ(block[kBytes - 1], mark);
                        pool.Free(block, kBytes, lane);
                    }
                });
                freer.join();
            }
        });
    for (auto& f : feeders)
        f.join();
    EXPECT_LE(pool.HeapBlocks(), kLanes * kBatch * kLanes) << "blocks are used again";
}

// With thread caches, what a thread holds goes back to the pool when it ends: no block is lost
// or handed out twice.
TEST(CMessagePoolTest, ThreadCachesServeTheirThreadAndGoBackWhenItEnds)
{
    static CMessagePool* const pool = new CMessagePool(CMessagePool::kKeepBytes, true); // never destroyed
    constexpr size_t kBytes = 200, kCount = 1000;
    std::vector<void*> blocks = TakePoolBlocks(*pool, kCount, kBytes);
    const size_t heapBlocks = pool->HeapBlocks();
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), kCount);
    std::thread freer([&] {
        for (void* b : blocks)
            pool->Free(b, kBytes);
    });
    freer.join();
    std::vector<void*> again;
    std::thread taker([&] { again = TakePoolBlocks(*pool, kCount, kBytes); });
    taker.join();
    EXPECT_EQ(pool->HeapBlocks(), heapBlocks) << "the ended thread's cache went back to the pool";
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(blocks.begin(), blocks.end()));
    for (void* b : again)
        pool->Free(b, kBytes);
}

// A thread's cache holds one pool's blocks at a time, of whatever sizes: while it holds any,
// another pool's freed blocks go back to that pool, and no block ever reaches the wrong pool.
TEST(CMessagePoolTest, AThreadCacheHoldsOnePoolsBlocksAtATime)
{
    // Never destroyed: a thread's cache may name them until it ends.
    static CMessagePool* const first = new CMessagePool(CMessagePool::kKeepBytes, true);
    static CMessagePool* const second = new CMessagePool(CMessagePool::kKeepBytes, true);
    constexpr size_t kSmall = 100, kLarge = 1000;
    std::thread thread([] {
        void* a = first->Allocate(kSmall);
        void* b = second->Allocate(kLarge);
        first->Free(a, kSmall);  // the cache now serves the first pool
        second->Free(b, kLarge); // a size the cache holds none of, but of the other pool
        EXPECT_EQ(first->Allocate(kSmall), a) << "the first pool's cached block stayed its own";
        void* other = second->Allocate(kSmall);
        EXPECT_NE(other, a);
        EXPECT_EQ(second->Allocate(kLarge), b) << "the second pool's block went back to it";
        // Empty now, the cache serves whichever pool frees next.
        second->Free(other, kSmall);
        second->Free(b, kLarge);
        first->Free(a, kSmall);
        EXPECT_EQ(first->Allocate(kSmall), a);
        EXPECT_EQ(second->Allocate(kSmall), other);
        EXPECT_EQ(second->Allocate(kLarge), b);
        first->Free(a, kSmall);
        second->Free(other, kSmall);
        second->Free(b, kLarge);
    });
    thread.join();
    EXPECT_EQ(first->HeapBlocks(), 1u);
    EXPECT_EQ(second->HeapBlocks(), 2u) << "every block was used again";
}
