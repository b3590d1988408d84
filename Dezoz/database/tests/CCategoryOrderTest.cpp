#include "database/CCategoryOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

namespace {

// Texts that share prefixes, are prefixes of each other, or differ only in a byte above 0x7F
// (which sorts after every ASCII byte).
const std::vector<std::string> kCores = {"", "A", "AB", "A\xC3", "A_", "B"};
const std::vector<std::string> kModules = {"M", "M_", "M\x7F", "M\x80", "MM", "m"};

struct Fixture {
    std::deque<std::string> texts; // the records' views point here
    std::vector<EnumValsRecord> records;

    std::string_view Keep(std::string text) { return texts.emplace_back(std::move(text)); }
};

// count records; record i gets core i % cores, module (i / 7) % modules and a distinct name
// of varying length with a common prefix ("n" + digits, so "n1" < "n10" < "n2").
Fixture Make(size_t count, size_t cores, size_t modules)
{
    Fixture f;
    f.records.resize(count);
    for (size_t i = 0; i < count; ++i) {
        EnumValsRecord& r = f.records[i];
        r.Core = RecordText(f.Keep(kCores[i % cores]));
        r.Module = RecordText(f.Keep(kModules[(i / 7) % modules]));
        r.Name = RecordText(f.Keep("n" + std::to_string((i * 7919) % (count * 3))));
    }
    return f;
}

// The order by plain comparison of core, module and name.
std::vector<uint32_t> Reference(const std::vector<EnumValsRecord>& records, std::vector<uint32_t> numbers)
{
    std::sort(numbers.begin(), numbers.end(), [&records](uint32_t x, uint32_t y) {
        const EnumValsRecord& a = records[x];
        const EnumValsRecord& b = records[y];
        if (const int c = a.Core.compare(b.Core))
            return c < 0;
        if (const int c = a.Module.compare(b.Module))
            return c < 0;
        return a.Name.compare(b.Name) < 0;
    });
    return numbers;
}

// Ranked groups, buckets split over threads and merged back: the order is the plain one.
TEST(CCategoryOrderTest, SameOrderAsComparingTheTexts)
{
    struct Case {
        const char* what;
        size_t count, cores, modules, threads;
    } cases[] = {
        {"mixed groups, one thread", 500, 6, 6, 1},
        {"more threads than buckets", 300, 2, 1, 8},
        {"many small buckets over four threads", 6000, 6, 6, 4},
        {"one bucket split in four and merged twice", 20000, 1, 1, 4},
        {"one bucket split in three (an odd run left for the last round)", 15000, 1, 1, 3},
        {"two buckets, each split in three", 40000, 1, 2, 5},
        {"empty", 0, 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fixture f = Make(c.count, c.cores, c.modules);
        std::vector<uint32_t> numbers(c.count);
        for (uint32_t n = 0; n < numbers.size(); ++n)
            numbers[n] = n;
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42)); // as a hash index lists them
        const std::vector<uint32_t> want = Reference(f.records, numbers);
        CCategoryOrder::Sort(f.records, numbers, c.threads);
        ASSERT_EQ(numbers, want);
    }
}

} // namespace
