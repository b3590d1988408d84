// The point FIFO's positions and removal blocks, and the cell FIFO's positions after a clear.
#include "core/CCellFIFO.h"
#include "core/CGraphFIFO.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::shared_ptr<GxPtMessage> Point(uint64_t number)
{
    auto point = std::make_shared<GxPtMessage>();
    point->m_msgIndex = number;
    return point;
}

std::shared_ptr<GxCellMessage> Cell(uint64_t number)
{
    auto cell = std::make_shared<GxCellMessage>();
    cell->m_msgIndex = number;
    return cell;
}

// The message number a reader gets at a position (and where the position then stands), or
// none (-1).
struct Read {
    int64_t number;
    uint64_t position;
    bool operator==(const Read&) const = default;
};

Read ReadAt(CGraphFIFO& fifo, uint64_t position)
{
    auto point = fifo.GetAt(position);
    return {point ? static_cast<int64_t>(point->m_msgIndex) : -1, position};
}

struct FifoCase {
    const char* name;
    uint32_t maxSize, deleteCount;
    std::function<void(CGraphFIFO&)> fill; // appends message numbers 0, 1, ... and more
    uint64_t base;
    size_t size;
    uint64_t readerPosition;
    Read expected;
};

void Append(CGraphFIFO& fifo, uint64_t from, uint64_t to)
{
    for (uint64_t n = from; n < to; ++n)
        fifo.AddTail(Point(n));
}

// The same numbers handed over at once.
void AppendBatch(CGraphFIFO& fifo, uint64_t from, uint64_t to)
{
    std::vector<std::shared_ptr<GxPtMessage>> batch;
    for (uint64_t n = from; n < to; ++n)
        batch.push_back(Point(n));
    fifo.AddTail(batch);
    EXPECT_TRUE(batch.empty());
}

TEST(GraphFifo, PositionsAndRemovalBlocks)
{
    const FifoCase cases[] = {
        // The 11th append removes 4 (base 4) and leaves 7; a reader at 2 moves up to 4.
        {"overflow removes a block", 10, 4, [](CGraphFIFO& f) { Append(f, 0, 11); }, 4, 7, 2, {4, 4}},
        {"reader inside the block", 10, 4, [](CGraphFIFO& f) { Append(f, 0, 11); }, 4, 7, 9, {9, 9}},
        {"reader at the end", 10, 4, [](CGraphFIFO& f) { Append(f, 0, 11); }, 4, 7, 11, {-1, 11}},
        // A delete count equal to the entries empties the store before the append.
        {"delete count of all", 5, 5, [](CGraphFIFO& f) { Append(f, 0, 6); }, 5, 1, 0, {5, 5}},
        {"delete count above the entries", 5, 9, [](CGraphFIFO& f) { Append(f, 0, 6); }, 5, 1, 3, {5, 5}},
        // After RemoveAll an old position gets nothing until a new message arrives, then that one.
        {"remove all, nothing new", 100, 10, [](CGraphFIFO& f) { Append(f, 0, 3); f.RemoveAll(); }, 3, 0, 1, {-1, 3}},
        {"remove all, then one", 100, 10,
         [](CGraphFIFO& f) {
             Append(f, 0, 3);
             f.RemoveAll();
             f.AddTail(Point(42));
         },
         3, 1, 1, {42, 3}},
        // A batch removes its blocks where single appends would.
        {"batch over the limit", 10, 4, [](CGraphFIFO& f) { AppendBatch(f, 0, 11); }, 4, 7, 2, {4, 4}},
        {"batch over two limits", 10, 4, [](CGraphFIFO& f) { AppendBatch(f, 0, 15); }, 8, 7, 0, {8, 8}},
        {"no limit set", 0xFFFFFFFF, 42949672, [](CGraphFIFO& f) { Append(f, 0, 20); }, 0, 20, 19, {19, 19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGraphFIFO fifo;
        fifo.SetMaxSize(c.maxSize, c.deleteCount);
        c.fill(fifo);
        EXPECT_EQ(fifo.BaseIndex(), c.base);
        EXPECT_EQ(fifo.Size(), c.size);
        EXPECT_EQ(ReadAt(fifo, c.readerPosition), c.expected);
    }
}

TEST(GraphFifo, TakenPointOutlivesItsEntry)
{
    CGraphFIFO fifo;
    fifo.AddTail(Point(7));
    uint64_t position = 0;
    auto point = fifo.GetAt(position);
    fifo.RemoveAll();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->m_msgIndex, 7u);
}

TEST(CellFifo, PositionsCountFromTheLastClear)
{
    CCellFIFO cells;
    for (uint64_t n = 0; n < 8; ++n)
        cells.Append(Cell(n));
    EXPECT_EQ(cells.GetAt(5)->m_msgIndex, 5u);
    EXPECT_FALSE(cells.GetAt(uint64_t{1} << 32)) << "positions beyond 32 bits give nothing";
    cells.Clear();
    // A reader at 5 gets nothing until six cells were appended.
    for (uint64_t n = 100; n < 105; ++n) {
        cells.Append(Cell(n));
        EXPECT_FALSE(cells.GetAt(5));
    }
    cells.Append(Cell(105));
    ASSERT_TRUE(cells.GetAt(5));
    EXPECT_EQ(cells.GetAt(5)->m_msgIndex, 105u);
}

} // namespace
