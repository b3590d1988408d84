/*
 * Checks the row list behind the signalling viewer and the block-wise deque, through what they
 * answer rather than how they store it. The rows are made with texts derived from their number, so
 * an expected string shows both which row and which column came back. The tests share no state:
 * each fills caches or deques of its own, and the table-driven ones run their cases in a loop with
 * a name or trace that identifies the one that failed.
 */
#include "core/CCallflowCache.h"
#include "core/CCallflowRowDeque.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The number goes into the index and both time texts: Row(12) has "12", "ue12" and "pc12". The
// first argument and the colour are the same for all rows, and no test here compares them.
CCallflowCache::PacketPtr Row(uint64_t number, std::string message = "msg", std::string type = "SIG")
{
    const std::string n = std::to_string(number);
    return std::make_shared<const CCallflowPacket>(7, n, "ue" + n, std::move(message), 0x00E6E6E6, "pc" + n,
                                                   std::move(type));
}


std::string Text(const CCallflowCache& cache, size_t item, int subItem, int columns, size_t buffer = 0)
{
    std::string text;
    uint32_t color = 0;
    if (!cache.DisplayText(item, subItem, columns, buffer, text, color))
        return "<none>";
    return text;
}

} // namespace

TEST(CCallflowCacheTest, AnswersTheCellsOfFourAndFiveColumns)
{
    CCallflowCache cache;
    cache.Add(Row(12, "attach", "SIG"), true);
    // The fifth column is the type, put in at sub-item 2, which moves the message from 2 to 3 and
    // the PC time from 3 to 4. The first sub-item past the last column must be refused.
    const struct {
        int columns;
        std::vector<std::string> cells; // sub-items 0 to 5
    } cases[] = {
        {4, {"12", "ue12", "attach", "pc12", "<none>", "<none>"}},
        {5, {"12", "ue12", "SIG", "attach", "pc12", "<none>"}},
    };
    for (const auto& c : cases)
        for (int sub = 0; sub < 6; ++sub)
            EXPECT_EQ(Text(cache, 0, sub, c.columns), c.cells[static_cast<size_t>(sub)])
                << c.columns << " columns, sub-item " << sub;
    EXPECT_EQ(Text(cache, 1, 0, 4), "<none>") << "a row the cache no longer holds";
}

TEST(CCallflowCacheTest, CutsATextThatFillsTheBuffer)
{
    CCallflowCache cache;
    cache.Add(Row(1, "abcdefgh"), false);
    cache.Add(Row(2, "\xC3\xA4\xC3\xB6\xC3\xBC"), false); // three two-byte characters
    // A text stays whole only while it is shorter than the buffer; otherwise buffer minus one
    // characters remain, so 8 letters in a buffer of 8 leave 7.
    EXPECT_EQ(Text(cache, 0, 2, 4, 9), "abcdefgh") << "one shorter than the buffer: whole";
    EXPECT_EQ(Text(cache, 0, 2, 4, 8), "abcdefg") << "as long as the buffer: one character less";
    EXPECT_EQ(Text(cache, 0, 2, 4, 4), "abc");
    // The buffer counts characters: 3 leaves two of them, which are four bytes here.
    EXPECT_EQ(Text(cache, 1, 2, 4, 3), "\xC3\xA4\xC3\xB6") << "cut between characters, not bytes";
}

TEST(CCallflowCacheTest, KeepsTheNewestRowsOnlineAndEveryRowOffline)
{
    for (const bool online : {true, false}) {
        CCallflowCache cache;
        // One row more than the online limit, numbered from 0. Online, row 0 has to go and row 1
        // becomes the front; offline, all of them stay.
        for (uint64_t n = 0; n < CCallflowCache::kMaxOnlineRows + 1; ++n)
            cache.Add(Row(n), online);
        EXPECT_EQ(cache.Size(), online ? CCallflowCache::kMaxOnlineRows : CCallflowCache::kMaxOnlineRows + 1);
        EXPECT_EQ(cache.Row(0)->Index(), online ? "1" : "0") << (online ? "online" : "offline");
        // The last number equals the limit, so this literal also pins kMaxOnlineRows to 5001 and
        // has to change with it.
        EXPECT_EQ(cache.Row(cache.Size() - 1)->Index(), "5001");
    }
}

// The deque's index arithmetic at its block edges: rows pushed, then some let go at the front,
// then more pushed; every row must sit at its place.
TEST(CCallflowRowDequeTest, KeepsTheOrderAcrossItsBlocks)
{
    // The cases are written in terms of the block size, so they keep hitting the block edges if it
    // changes.
    constexpr size_t k = CCallflowRowDeque::kBlockRows;
    const struct {
        size_t pushed, popped, blocksAdded, pushedAfter;
    } cases[] = {
        {k, 0, 0, 1},             // the first row of a second block
        {k + 1, k, 0, 2},         // the front block gone exactly
        {2 * k + 3, k - 1, 0, 5}, // the front in the middle of a block
        {3, 3, 0, k + 1},         // emptied, then refilled past a block
        {k, k + 1, 0, 0},         // a pop too many does nothing
        // Blocks made ahead: the rows after fill the last block, then the new ones in turn.
        {k - 1, 0, 2, k + 2},
        {k + 5, k + 2, 1, 3},
        {0, 0, 1, k + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pushed << " " << c.popped << " " << c.blocksAdded << " " << c.pushedAfter);
        CCallflowRowDeque rows;
        uint64_t next = 0;
        for (size_t i = 0; i < c.pushed; ++i)
            rows.PushBack(Row(next++));
        for (size_t i = 0; i < c.popped; ++i)
            rows.PopFront();
        // Taken after the pops, because only the growth is checked: each block made ahead must add
        // exactly k places. With k - 1 rows and two blocks added, the k + 2 later rows put one in
        // the old block, k in the first new one and one in the second.
        const size_t room = rows.Room();
        for (size_t i = 0; i < c.blocksAdded; ++i)
            rows.AddBlock(CCallflowRowDeque::NewBlock());
        ASSERT_EQ(rows.Room(), room + c.blocksAdded * k);
        for (size_t i = 0; i < c.pushedAfter; ++i)
            rows.PushBack(Row(next++));
        // The numbers run on from 0 without a gap, so the front row's number is the count of rows
        // let go. The smaller value is used because popping k + 1 from k rows removes only k.
        const uint64_t first = std::min(c.popped, c.pushed);
        // Stops the test on a wrong size, before the loop below indexes by it.
        ASSERT_EQ(rows.Size(), next - first);
        for (size_t i = 0; i < rows.Size(); ++i)
            ASSERT_EQ(CCallflowCache::RowNumber(*rows[i]), first + i) << i;
    }
}

TEST(CCallflowCacheTest, CachesTheTextLogOnlyWhileCachingIsOn)
{
    CCallflowCache cache;
    // Added before caching is switched on, so it must reach the list but not the text log.
    cache.Add(Row(1), true);
    cache.SetTextLogCaching(true);
    cache.Add(Row(2), true);
    cache.Add(Row(3), true);
    const auto taken = cache.TakeTextLog();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0]->Index(), "2");
    EXPECT_EQ(cache.TextLogSize(), 0u) << "taking empties it";
    // Puts a row in after the taking, so that Clear is tried on a cache in use again; it has to
    // leave both the list and the text log empty.
    cache.Add(Row(4), true);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.TextLogSize(), 0u);
}

TEST(CCallflowCacheTest, PlansTheRefresh)
{
    CCallflowCache full;
    // 5000 rows lie one below the online limit of 5001, so none has been dropped yet, but the plan
    // already has to ask for the items to be reset.
    for (uint64_t n = 0; n < 5000; ++n)
        full.Add(Row(n), true);
    CCallflowCache some;
    for (uint64_t n : {1, 2, 3})
        some.Add(Row(n), false);
    CCallflowCache none;
    // The table holds the caches by reference, so they are filled first and outlive it. The plans
    // read act, resetItems, count, scrollToEnd: scrolling is expected only online and with rows
    // present, and offline nothing is done once the thread has ended.
    const struct {
        const char* name;
        const CCallflowCache& cache;
        bool online, running;
        CCallflowCache::Refresh plan;
    } cases[] = {
        {"offline, thread ended", some, false, false, {false, false, 0, false}},
        {"offline, reading", some, false, true, {true, false, 3, false}},
        {"online", some, true, false, {true, false, 3, true}},
        {"online, empty", none, true, true, {true, false, 0, false}},
        {"online, 5000 rows: repainted", full, true, true, {true, true, 5000, true}},
    };
    for (const auto& c : cases) {
        const auto plan = c.cache.PlanRefresh(c.online, c.running);
        EXPECT_EQ(plan.act, c.plan.act) << c.name;
        EXPECT_EQ(plan.resetItems, c.plan.resetItems) << c.name;
        EXPECT_EQ(plan.count, c.plan.count) << c.name;
        EXPECT_EQ(plan.scrollToEnd, c.plan.scrollToEnd) << c.name;
    }
}

TEST(CCallflowCacheTest, FindsTheRowOfAMessageNumber)
{
    // The low 32 bits of this number are 5, the same as row 0 in the last two cases, so a
    // comparison cut to 32 bits would answer row 0 instead of 2.
    const uint64_t big = (uint64_t{1} << 32) + 5;
    const struct {
        const char* name;
        std::vector<uint64_t> rows;
        uint64_t number;
        long long row;
    } cases[] = {
        {"empty list", {}, 5, -1},
        {"one row, any number", {10}, 99, 0},
        {"exact, first", {10, 20, 30, 40, 50}, 10, 0},
        {"exact, middle", {10, 20, 30, 40, 50}, 40, 3},
        {"exact, last", {10, 20, 30, 40, 50}, 50, 4},
        {"between two rows: the one below", {10, 20, 30, 40, 50}, 25, 1},
        {"above 2^32 matched in full", {5, big - 1, big, big + 1}, big, 2},
        {"only the low half would match row 0", {5, 6, big}, big, 2},
    };
    for (const auto& c : cases) {
        CCallflowCache cache;
        for (uint64_t n : c.rows)
            cache.Add(Row(n), false);
        // The answer is a position in the list, not a message number: 25 among 10, 20, 30 gives 1,
        // the row of 20. Only the empty list gives -1, and a single row is the answer even for a
        // number far from its own.
        EXPECT_EQ(cache.FindRow(c.number), c.row) << c.name;
    }
}

TEST(CCallflowCacheTest, CopiesSelectedRowsAsTabEndedCells)
{
    CCallflowCache cache;
    cache.Add(Row(1, "a\tb"), false);
    cache.Add(Row(2, "two\nlines"), false);
    cache.Add(Row(3), false);
    // The selection holds positions, so 0 and 2 pick messages 1 and 3. The last cell ends in a tab
    // too, before the newline. A tab or newline inside a text becomes a blank, or it would split
    // the row into extra cells or lines.
    EXPECT_EQ(cache.CopyText({0, 2}, 4), "1\tue1\ta b\tpc1\t\n3\tue3\tmsg\tpc3\t\n");
    EXPECT_EQ(cache.CopyText({1}, 5), "2\tue2\tSIG\ttwo lines\tpc2\t\n");
    EXPECT_EQ(cache.CopyText({}, 4), "");
}
