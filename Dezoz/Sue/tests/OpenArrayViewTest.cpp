// An open array of records keeps its items as views decoded when asked for. Each item must
// read as the record decoded on its own where the items before it end, whatever the
// record's layout: odd sizes, a start the records are not aligned to, bit fields, inner
// values aligned wider than the record, and records whose size varies (which are all made).
#include "SueTestSupport.h"

#include <gtest/gtest.h>

using namespace suetest;

// Named: the test sources are built as one unit.
namespace openarrayview {
namespace {

const std::string kEnum = R"({"E":{"A":0,"B":1,"C":2}})";

std::string Holder(const std::string& record)
{
    return R"({"Log":{"n":{"d":"UINT8","t":"unsigned char"},"r":{"d":")" + record +
           R"(","t":"struct","b":[0]}}})";
}

Bytes Buffer(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// The texts the record type gives decoded one after another from the array's start, as a
// decode that makes every item reads them.
std::vector<std::string> RecordByRecord(const std::string& record, const Bytes& bytes, size_t count)
{
    const auto prototype = BuildStruct(record);
    const int length = static_cast<int>(bytes.size());
    int remaining = length - 1;
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
        auto copy = std::make_shared<CSueStruct>(*prototype);
        copy->Build(nullptr);
        copy->Decode(nullptr, bytes.data() + length, length, remaining);
        texts.push_back(copy->FormatMembers(""));
    }
    return texts;
}

TEST(OpenArrayViewTest, EveryItemReadsAsItsRecordDecodedInTurn)
{
    const struct Case {
        const char* what;
        std::string record;
        size_t items; // the records the buffer holds
    } cases[] = {
        // 3 bytes, from offset 1.
        {"odd size", R"({"R":{"a":{"d":"UINT8","t":"unsigned char"},"b":{"d":"UINT8","t":"unsigned char","b":2}}})",
         33},
        // 8-byte alignment: 16-byte records from offset 8.
        {"wide value", R"({"R":{"t":{"d":"UINT64","t":"unsigned long long"},"k":{"d":"E","t":"enum"}}})", 5},
        {"bit fields", R"({"R":{"lo":{"d":"UINT16","t":"unsigned short","f":5},)"
                       R"("hi":{"d":"UINT16","t":"unsigned short","f":11},"v":{"d":"INT16","t":"short","b":[2,3]}}})",
         7},
        // An open array inside a record takes the rest of the buffer: the first item has it all,
        // the others are left empty.
        {"size varies", R"({"R":{"a":{"d":"UINT16","t":"unsigned short"},"t":{"d":"UINT8","t":"unsigned char","b":[0]}}})",
         49},
    };
    const Bytes bytes = Buffer(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadDefinitions({{c.record, Holder("R")}, {}, {kEnum}});
        const std::vector<std::string> expected = RecordByRecord("R", bytes, c.items);
        const auto log = BuildStruct("Log");
        ASSERT_TRUE(log);
        Decode(*log, bytes);
        auto& array = static_cast<CSueArray&>(*log->m_listMembers.at(1));
        ASSERT_EQ(array.m_vecItems.size(), c.items);
        // Once through scratch items (the text), once through the array's own items.
        std::vector<std::string> visited;
        array.VisitItems([&](size_t, const SueElementPtr& item) {
            visited.push_back(static_cast<CSueStruct&>(*item).FormatMembers(""));
            return true;
        });
        EXPECT_EQ(visited, expected);
        for (size_t i = 0; i < c.items; ++i)
            EXPECT_EQ(static_cast<CSueStruct&>(*array.m_vecItems[i]).FormatMembers(""), expected[i]) << i;
        // Decoded again with every item made: each is decoded where it lies.
        const Bytes other = Buffer(100);
        Decode(*log, Bytes(other.rbegin(), other.rend()));
        const std::vector<std::string> again = RecordByRecord("R", Bytes(other.rbegin(), other.rend()), c.items);
        for (size_t i = 0; i < c.items; ++i)
            EXPECT_EQ(static_cast<CSueStruct&>(*array.m_vecItems[i]).FormatMembers(""), again[i]) << i;
    }
}

} // namespace
} // namespace openarrayview
