#include "database/CRecordIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameKey {
    static uint64_t Hash(std::string_view name) { return name.size() % 3; } // collides on purpose
    static uint64_t Hash(const EnumValsRecord& r) { return Hash(r.Name); }
    static bool Same(std::string_view name, const EnumValsRecord& r) { return name == r.Name; }
    static bool Same(const EnumValsRecord& a, const EnumValsRecord& b) { return a.Name == b.Name; }
};

// Without a reservation the index grows while it fills; the first record of a name keeps it
// through every growth, and names never added are not found.
TEST(CRecordIndexTest, FirstRecordOfAKeyWinsThroughGrowth)
{
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("n" + std::to_string(i % 150)); // the last 50 repeat earlier names
    std::vector<EnumValsRecord> records(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        records[i].Name = names[i];
    CRecordIndex<NameKey> index;
    for (uint32_t n = 0; n < records.size(); ++n)
        EXPECT_EQ(index.Insert(records, n), n < 150) << n;
    EXPECT_EQ(index.Size(), 150u);
    for (uint32_t n = 0; n < 150; ++n)
        EXPECT_EQ(index.Find(records, std::string_view(names[n])), n) << names[n];
    EXPECT_EQ(index.Find(records, std::string_view("n150")), index.kNone);
    EXPECT_EQ(CRecordIndex<NameKey>().Find(records, std::string_view("n1")), index.kNone);
}

} // namespace
