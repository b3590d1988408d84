// Locating a message's row among the captured rows by its number.
#include "core/CAudioRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<CAudioRows> RowsOf(std::initializer_list<uint64_t> numbers)
{
    auto rows = std::make_unique<CAudioRows>();
    for (uint64_t number : numbers) {
        auto row = std::make_shared<CMediaPacket>();
        row->number = number;
        row->index = std::to_string(number);
        rows->Add(std::move(row));
    }
    return rows;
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

} // namespace
