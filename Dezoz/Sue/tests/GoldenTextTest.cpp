// The texts of a large decoded open array, every element of it, as values and as the pane's
// rows in both displays, against texts kept from a decode known to be right: a faster decode
// must give them byte for byte. ZIRK_WRITE_GOLDEN=1 writes the files anew (and fails).
#include "SueTestSupport.h"

#include "Sue/CSueTreeRows.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace suetest;

// Named: the test sources are built as one unit.
namespace goldentext {
namespace {

constexpr int kRecords = 160;
constexpr int kRecordSize = 48;

// A 48-byte record of every kind of member: numbers of each width, an enumeration, bit
// fields, arrays of one and two dimensions, a nested structure and a union.
const Definitions kDefs = {
    {R"({"Cell":{"pci":{"d":"UINT16","t":"unsigned short"},"rsrp":{"d":"INT16","t":"short"}}})",
     R"({"Record40":{"id":{"d":"UINT32","t":"unsigned int"},"time":{"d":"UINT64","t":"unsigned long long"},)"
     R"("kind":{"d":"Kind_e","t":"enum"},"lo":{"d":"UINT16","t":"unsigned short","f":4},)"
     R"("hi":{"d":"UINT16","t":"unsigned short","f":12},"level":{"d":"INT16","t":"short"},)"
     R"("vals":{"d":"INT16","t":"short","b":[2,2]},"name":{"d":"CHAR","t":"char","b":[6]},)"
     R"("cell":{"d":"Cell","t":"struct"},"u":{"d":"Pick_u","t":"union"}}})",
     R"({"Log":{"count":{"d":"UINT32","t":"unsigned int"},"records":{"d":"Record40","t":"struct","b":[0]}}})"},
    {R"({"Pick_u":{"word":{"d":"unsigned short","t":"basic"},"bytes":{"d":"unsigned char","t":"basic","b":[2]}}})"},
    {R"({"Kind_e":{"KIND_A":0,"KIND_B":1,"KIND_C":2,"KIND_D":3}})"}};

Bytes Buffer()
{
    // The records start at 8, the alignment of their 8-byte member.
    Bytes bytes(static_cast<size_t>(8 + kRecords * kRecordSize));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    return bytes;
}

std::string GoldenPath(const std::string& name)
{
    return std::string(ZIRK_SOURCE_DIR) + "/Dezoz/Sue/tests/golden/" + name;
}

void Compare(const std::string& name, const std::string& text)
{
    if (std::getenv("ZIRK_WRITE_GOLDEN")) {
        std::ofstream(GoldenPath(name), std::ios::binary) << text;
        FAIL() << "written " << GoldenPath(name);
    }
    const std::string golden = zirktest::ReadFile(GoldenPath(name));
    ASSERT_FALSE(golden.empty()) << GoldenPath(name);
    if (text == golden)
        return;
    size_t at = 0;
    while (at < text.size() && at < golden.size() && text[at] == golden[at])
        ++at;
    const size_t line = golden.rfind('\n', at) == std::string::npos ? 0 : golden.rfind('\n', at) + 1;
    FAIL() << name << " differs from byte " << at << ": expected line \""
           << golden.substr(line, golden.find('\n', line) - line) << "\", got \""
           << text.substr(line, text.find('\n', line) - line) << "\"";
}

std::string Rows(CSueTreeRows& rows)
{
    std::vector<std::string> lines;
    rows.CollectLines(rows.Root(), lines);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(GoldenTextTest, EveryElementOfALargeOpenArray)
{
    LoadDefinitions(kDefs);
    CSueDataManager& manager = CSueDataManager::Instance();
    const Bytes bytes = Buffer();
    SueElementList list;
    manager.SetListsAndData(&list, bytes.data(), static_cast<int>(bytes.size()));
    int left = manager.GetCachedLength();
    ASSERT_EQ(manager.UpdateStructure("Log", list, manager.GetCachedData(left), left, false), 8 + kRecords * kRecordSize);
    const auto& records = static_cast<const CSueArray&>(*static_cast<CSueStruct&>(*list.front()).m_listMembers.at(1));
    ASSERT_EQ(records.m_vecItems.size(), static_cast<size_t>(kRecords));
    Compare("open-array-values.txt", Text(*list.front()));

    CSueTreeRows rows(manager);
    rows.FillTree(list, "Log", false);
    const std::string decimal = Rows(rows);
    rows.SetHexDisplay(true);
    Compare("open-array-rows.txt", decimal + Rows(rows));
    manager.SetListsAndData(nullptr, nullptr, 0);
}

} // namespace
} // namespace goldentext
