// Locating a message's row among the captured rows by its number, and the bound on the rows.
#include "core/CAudioRows.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

CAudioRows::Row RowOf(uint64_t number)
{
    auto row = std::make_shared<CMediaPacket>();
    row->number = number;
    row->index = std::to_string(number);
    return row;
}

std::unique_ptr<CAudioRows> RowsOf(std::initializer_list<uint64_t> numbers)
{
    auto rows = std::make_unique<CAudioRows>();
    for (uint64_t number : numbers)
        rows->Add(RowOf(number));
    return rows;
}

std::vector<uint64_t> Numbers(const CAudioRows& rows)
{
    std::vector<uint64_t> numbers;
    for (const auto& row : rows.Snapshot())
        numbers.push_back(row->number);
    return numbers;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(AudioRows, LocateFindsTheRowOrANeighbour)
{
    constexpr uint64_t k32 = uint64_t{1} << 32;
    const auto rows = RowsOf({10, 20, 30, k32 + 1, k32 + 7});
    struct Case {
        uint64_t number;
        std::vector<long> acceptable;
    } cases[] = {
        {10, {0}},
        {20, {1}},
        {30, {2}},
        {k32 + 1, {3}}, // its low 32 bits (1) are not the number
        {k32 + 7, {4}},
        {25, {1, 2}},      // between two rows: a neighbour
        {k32 + 3, {3, 4}}, // between two rows above 2^32
        {5, {0}},          // before the first row
        {k32 * 4, {4}},    // past the last row
    };
    for (const Case& c : cases) {
        const long at = rows->Locate(c.number);
        EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), at), c.acceptable.end())
            << c.number << " landed on row " << at;
    }
    EXPECT_EQ(RowsOf({})->Locate(10), -1);
    EXPECT_EQ(RowsOf({7})->Locate(3), 0);
    EXPECT_EQ(RowsOf({7, 9})->Locate(3), 0) << "never before the first row";
}

// Past the bound the oldest rows leave, counted, and the first of each bound's worth is logged;
// a row keeps its serial while older ones leave, and a Clear never reuses one.
TEST(AudioRows, PastTheBoundTheOldestRowsLeaveCountedAndLogged)
{
    TraceLogCapture log;
    CAudioRows rows(3);
    for (uint64_t number = 1; number <= 5; ++number)
        rows.Add(RowOf(number));
    EXPECT_EQ(Numbers(rows), (std::vector<uint64_t>{3, 4, 5}));
    CAudioRows::Span span = rows.Bounds();
    EXPECT_EQ(span.first, 2u);
    EXPECT_EQ(span.end, 5u);
    EXPECT_EQ(span.left, 2u);
    EXPECT_EQ(rows.AtSerial(1), nullptr) << "it left";
    EXPECT_EQ(rows.AtSerial(2)->number, 3u);
    EXPECT_EQ(rows.AtSerial(5), nullptr) << "not there yet";
    EXPECT_EQ(rows.Locate(4), 1);
    EXPECT_EQ(rows.LocateSerial(4), 3);

    std::vector<CAudioRows::Row> batch{RowOf(6), RowOf(7), RowOf(8), RowOf(9)};
    ASSERT_TRUE(rows.TryAdd(batch));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(Numbers(rows), (std::vector<uint64_t>{7, 8, 9}));
    EXPECT_EQ(rows.Bounds().left, 6u);

    rows.Clear();
    span = rows.Bounds();
    EXPECT_EQ(span.first, 9u);
    EXPECT_EQ(span.Count(), 0u);
    EXPECT_EQ(span.left, 0u) << "an emptied list has lost nothing to the bound";
    rows.Add(RowOf(10));
    EXPECT_EQ(rows.AtSerial(9)->number, 10u);

    const std::string text = log.Text();
    EXPECT_EQ(Count(text, "older rows left the list"), 2u) << "at the first row that left and after 3 more:\n" << text;
    EXPECT_NE(text.find("Audio list full at 3 rows: 1 older rows left the list, the log keeps them"), std::string::npos);
}

} // namespace
