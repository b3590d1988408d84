#include "database/CRecordIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>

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

// The same names spread over the shards.
struct SpreadNameKey : NameKey {
    static uint64_t Hash(std::string_view name) { return std::hash<std::string_view>()(name); }
    static uint64_t Hash(const EnumValsRecord& r) { return Hash(r.Name); }
};

// Built on any number of threads, with keys that collide or spread over the shards, the
// index holds what adding the records one by one gives: the first record of every name,
// and marks those records as added.
template <class Key>
void CheckBuild(size_t threads)
{
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<std::string> names;
    for (int i = 0; i < 8000; ++i)
        names.push_back("n" + std::to_string((i * 7) % 2400)); // each name 3 or 4 times, far apart
    std::vector<EnumValsRecord> records(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        records[i].Name = names[i];
    CRecordIndex<Key> built;
    std::vector<uint8_t> added;
    built.Build(records, threads, &added);
    ASSERT_EQ(built.Size(), 2400u);
    std::unordered_map<std::string, uint32_t> first;
    for (uint32_t n = 0; n < records.size(); ++n)
        first.emplace(names[n], n);
    for (const auto& [name, n] : first)
        ASSERT_EQ(built.Find(records, std::string_view(name)), n) << name;
    ASSERT_EQ(added.size(), records.size());
    for (uint32_t n = 0; n < records.size(); ++n)
        ASSERT_EQ(added[n] != 0, first.at(names[n]) == n) << n;
    records.push_back({});
    records.back().Name = std::string_view("new");
    EXPECT_TRUE(built.Insert(records, static_cast<uint32_t>(records.size() - 1)));
    EXPECT_FALSE(built.Insert(records, 5));
    EXPECT_EQ(built.Size(), 2401u);
}

TEST(CRecordIndexTest, BuildOnThreadsKeepsTheFirstRecordOfAKey)
{
    for (size_t threads : {1, 3, 16, 40}) {
        CheckBuild<NameKey>(threads);
        CheckBuild<SpreadNameKey>(threads);
    }
}

} // namespace
