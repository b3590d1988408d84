// The block arena of the graph points and cells: objects never overlap, and a block lives until
// its last object is released, in any order, from any thread, also after the arena is gone
// (the sanitizer trees see a block freed too early or never).
#include "core/CBlockArena.h"
#include "core/GxPtMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Piece {
    unsigned char* at;
    size_t bytes;
    unsigned char mark;
};

enum class Order { Forward, Backward, Shuffled, OtherThread };

TEST(BlockArena, ObjectsStayTheirsUntilReleasedInAnyOrder)
{
    for (Order order : {Order::Forward, Order::Backward, Order::Shuffled, Order::OtherThread}) {
        SCOPED_TRACE(static_cast<int>(order));
        std::vector<Piece> pieces;
        {
            CBlockArena arena;
            // Several blocks' worth, sizes and alignments mixed, one that goes to the heap.
            const size_t count = 3 * CBlockArena::kBlockSize / 100;
            for (size_t i = 0; i < count; ++i) {
                const size_t bytes = i == count / 2 ? CBlockArena::kMaxInBlock + 1 : 8 + (i * 37) % 200;
                const size_t alignment = size_t{1} << (i % 5);
                auto* at = static_cast<unsigned char*>(arena.Allocate(bytes, alignment));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % alignment, 0u);
                const auto mark = static_cast<unsigned char>(i);
                std::memset(at, mark, bytes);
                pieces.push_back({at, bytes, mark});
            }
        }
        // The arena is gone; each object still holds what was written into it.
        for (const Piece& p : pieces)
            ASSERT_TRUE(std::all_of(p.at, p.at + p.bytes, [&](unsigned char c) { return c == p.mark; }));
        if (order == Order::Backward)
            std::reverse(pieces.begin(), pieces.end());
        if (order == Order::Shuffled)
            std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));
        const auto releaseAll = [&] {
            for (const Piece& p : pieces) {
                // Those still held are untouched by the releases before.
                ASSERT_EQ(p.at[p.bytes - 1], p.mark);
                CBlockArena::Release(p.at, p.bytes);
            }
        };
        if (order == Order::OtherThread)
            std::thread(releaseAll).join();
        else
            releaseAll();
    }
}

TEST(BlockArena, EmptiedBlocksServeAgainWithoutTouchingLiveObjects)
{
    // As the point FIFO uses it: the oldest objects go while new ones come, so emptied blocks
    // are handed out again; a block's worth stays alive throughout.
    CBlockArena arena;
    constexpr size_t kBytes = 96;
    const size_t alive = CBlockArena::kBlockSize / kBytes;
    std::deque<Piece> pieces;
    for (size_t i = 0; i < 12 * alive; ++i) {
        auto* at = static_cast<unsigned char*>(arena.Allocate(kBytes, 16));
        const auto mark = static_cast<unsigned char>(i * 7);
        std::memset(at, mark, kBytes);
        pieces.push_back({at, kBytes, mark});
        if (pieces.size() > alive) {
            const Piece& oldest = pieces.front();
            ASSERT_TRUE(std::all_of(oldest.at, oldest.at + kBytes, [&](unsigned char c) { return c == oldest.mark; }))
                << "piece " << i - alive;
            CBlockArena::Release(oldest.at, kBytes);
            pieces.pop_front();
        }
    }
    for (const Piece& p : pieces) {
        ASSERT_TRUE(std::all_of(p.at, p.at + kBytes, [&](unsigned char c) { return c == p.mark; }));
        CBlockArena::Release(p.at, kBytes);
    }
}

TEST(BlockArena, SharedPointsOutliveTheArena)
{
    std::vector<std::shared_ptr<GxPtMessage>> points;
    {
        CBlockArena arena;
        for (int i = 0; i < 2000; ++i) {
            auto point = std::allocate_shared<GxPtMessage>(ArenaAllocator<GxPtMessage>(arena));
            point->m_msgIndex = static_cast<uint64_t>(i);
            point->m_name = "a series name longer than the short string room";
            point->SetTexts("Real Index:" + std::to_string(i), {}, {});
            points.push_back(std::move(point));
        }
    }
    // Readers on other threads drop their copies while the owner drops the originals.
    std::vector<std::shared_ptr<GxPtMessage>> copies = points;
    std::thread reader([copies = std::move(copies)]() mutable {
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i]->m_msgIndex, i);
            copies[i].reset();
        }
    });
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i]->Tooltip(), "Real Index:" + std::to_string(i));
        points[i].reset();
    }
    reader.join();
}

} // namespace
