// Decoding stays inside the buffer whatever its length, and types that contain themselves
// through any chain of members fail to build instead of recursing without end.
#include "SueTestSupport.h"

#include <gtest/gtest.h>

using namespace suetest;

namespace {

// Rec mixes a plain byte, bit fields, an 8-byte value, an enumeration, arrays and a union, so a
// cut can fall into many kinds of member. With natural alignment tag lies at 0, lo and hi share
// the unit at 2, id is at 8, state at 16, cells at 18, m at 26, u at 32 and tail at 36, which
// makes 40 bytes.
const Definitions kRecord = {
    {R"({"Cell":{"pci":{"d":"UINT16","t":"unsigned short"},"rsrp":{"d":"INT16","t":"short"}}})",
     R"({"Rec":{"tag":{"d":"UINT8","t":"unsigned char"},)"
     R"("lo":{"d":"UINT16","t":"unsigned short","f":4},"hi":{"d":"UINT16","t":"unsigned short","f":12},)"
     R"("id":{"d":"UINT64","t":"unsigned long long"},"state":{"d":"E","t":"enum"},)"
     R"("cells":{"d":"Cell","t":"struct","b":2},"m":{"d":"UINT8","t":"unsigned char","b":[2,2]},)"
     R"("u":{"d":"U","t":"union"},"tail":{"d":"UINT32","t":"unsigned int"}}})"},
    {R"({"U":{"a":{"d":"unsigned int"},"b":{"d":"unsigned char","b":[3]}}})"},
    {R"({"E":{"A":0,"B":1,"C":2}})"}};

Bytes Pattern(size_t size)
{
    Bytes bytes;
    // Bytes whose index is a multiple of three are 1, the others keep the low byte of i * 29 + 7:
    // index 10 gives 297, stored as 41.
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(i % 3 == 0 ? 1 : i * 29 + 7));
    return bytes;
}

TEST(SafeDecodeTest, ShortBufferShowsWhatFitsAndEmptiesTheRest)
{
    LoadDefinitions(kRecord);
    const auto record = BuildStruct("Rec");
    ASSERT_TRUE(record);
    const Bytes all = Pattern(64);
    // With 64 bytes on offer, 40 is what Rec itself takes and not the point where the data ran
    // out.
    const int full = Decode(*record, all);
    ASSERT_EQ(full, 40);
    const std::vector<Leaf> expected = Leaves(record, full);
    // An empty text marks a value that did not fit in the loop below, so a full decode must not
    // produce one.
    for (const Leaf& leaf : expected)
        ASSERT_FALSE(leaf.value.empty()) << leaf.name;

    // The same tree is decoded again for each length. The pass with 0 bytes comes right after the
    // full decode, so texts left over from it would show up there.
    for (int cut = 0; cut < full; ++cut) {
        SCOPED_TRACE("buffer of " + std::to_string(cut) + " bytes");
        const Bytes part(all.begin(), all.begin() + cut);
        Decode(*record, part);
        const std::vector<Leaf> leaves = Leaves(record, cut);
        // A short buffer empties values but keeps the shape of the tree, which lets both lists be
        // compared index by index.
        ASSERT_EQ(leaves.size(), expected.size());
        bool stopped = false;
        for (size_t i = 0; i < leaves.size(); ++i) {
            const Leaf& leaf = leaves[i];
            if (leaf.offset >= 0 && leaf.offset + leaf.size <= cut && !stopped) {
                EXPECT_EQ(leaf.value, expected[i].value) << leaf.name;
            }
            // Values must form an unbroken run from the start: after the first one that does not
            // fit, a later and smaller one must stay empty even if its own bytes would be there.
            if (leaf.value.empty())
                stopped = true;
            else
                EXPECT_FALSE(stopped) << leaf.name << " decoded after a value that did not fit";
        }
        // The tail takes bytes 36 to 39, so a buffer of fewer than 40 bytes cuts at least that
        // value.
        EXPECT_TRUE(stopped) << "some value lies beyond the end";
    }
}

TEST(SafeDecodeTest, CursorOutsideTheBufferReadsNothing)
{
    LoadDefinitions(kRecord);
    const auto record = BuildStruct("Rec");
    ASSERT_TRUE(record);
    const Bytes bytes = Pattern(40);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    const int length = static_cast<int>(bytes.size());
    int remaining = length + 8; // a start position before the buffer
    // Decode gets the end of the buffer and counts back from it, so the start offset is length
    // minus remaining: 40 - 48 = -8.
    EXPECT_EQ(record->Decode(nullptr, buffer.get() + length, length, remaining), 0);
    // The count drops to 0 instead of keeping 48, so whatever is decoded next finds nothing left.
    EXPECT_EQ(remaining, 0);
    for (const Leaf& leaf : Leaves(record, length))
        EXPECT_EQ(leaf.value, "") << leaf.name;
}

TEST(SafeDecodeTest, OpenArrayStopsAtTheEnd)
{
    // A dimension of 0 makes v an open array, which takes as many items as the rest of the buffer
    // holds.
    LoadDefinitions({{R"({"S":{"n":{"d":"UINT8","t":"unsigned char"},"v":{"d":"UINT32","t":"unsigned int","b":0}}})"},
                     {},
                     {}});
    const auto s = BuildStruct("S");
    ASSERT_TRUE(s);
    const auto& v = static_cast<const CSueArray&>(*s->m_listMembers[1]);
    const struct {
        int length;
        size_t items;
        int consumed;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {4, 0, 4}, {8, 1, 8}, {11, 1, 8}, {12, 2, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(Decode(*s, Pattern(static_cast<size_t>(c.length))), c.consumed);
        EXPECT_EQ(v.m_vecItems.size(), c.items);
    }
}

TEST(SafeDecodeTest, OpenArrayWhoseItemsCannotBeBuiltEndsTheDecode)
{
    TraceLogCapture log;
    LoadDefinitions({{R"({"P":{"a":{"d":"UINT32","t":"unsigned int"},"m":{"d":"Missing","t":"struct"}}})",
                      R"({"S":{"n":{"d":"UINT8","t":"unsigned char"},"p":{"d":"P","t":"struct","b":[0]}}})"},
                     {},
                     {}});
    // P has a member of a type that is not defined, so P cannot be built and the failure passes up
    // to S.
    EXPECT_FALSE(BuildStruct("S"));
    // Decoding the structure anyway: the array reports no byte count of its own.
    const auto s = CSueDataManager::Instance().FindStructure("S", false);
    ASSERT_TRUE(s);
    const Bytes bytes = {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    int remaining = 12;
    // The result is 0 and nothing remains, although n was read from the first byte: its value 5 is
    // still checked below.
    EXPECT_EQ(s->Decode(nullptr, buffer.get() + 12, 12, remaining), 0);
    EXPECT_EQ(remaining, 0);
    const auto& p = static_cast<const CSueArray&>(*s->m_listMembers[1]);
    EXPECT_TRUE(p.m_vecItems.empty());
    EXPECT_EQ(static_cast<const CSueVariant&>(*s->m_listMembers[0]).m_strValue, "5");
    EXPECT_NE(log.Text().find("Open array p [0]: its items cannot be built"), std::string::npos);
}

TEST(SafeDecodeTest, OpenArrayOfEmptyStructuresMakesNoItems)
{
    // Start without definitions; the two structures are then parsed straight from their texts.
    LoadDefinitions({{}, {}, {}});
    std::make_shared<CNodeStruct>()->ParseData(R"({"Empty":{}})");
    std::make_shared<CNodeStruct>()->ParseData(
        R"({"S":{"n":{"d":"UINT8","t":"unsigned char"},"e":{"d":"Empty","t":"struct","b":0}}})");
    const auto s = BuildStruct("S");
    ASSERT_TRUE(s);
    // An item without bytes would never move the cursor towards the end, so filling up to the end
    // cannot work here. The array stays empty and n accounts for the one byte consumed.
    EXPECT_EQ(Decode(*s, {1, 2, 3, 4}), 1);
    EXPECT_TRUE(static_cast<const CSueArray&>(*s->m_listMembers[1]).m_vecItems.empty());
}

struct CycleCase {
    const char* title;
    Definitions defs;
    const char* root;
    // The message names the type that is met again, which need not be the root: S holds U1, U1
    // holds U2 and U2 holds U1, so U1 is reported.
    const char* logged;
};

TEST(SafeDecodeTest, TypesThatContainThemselvesFailToBuild)
{
    const CycleCase cases[] = {
        {"a structure with a member of its own type",
         {{R"({"S":{"a":{"d":"UINT8","t":"unsigned char"},"me":{"d":"S","t":"struct"}}})"}, {}, {}},
         "S",
         "Structure S contains itself"},
        {"two structures that contain each other",
         {{R"({"A":{"b":{"d":"B","t":"struct"}}})", R"({"B":{"x":{"d":"UINT8","t":"unsigned char"},"a":{"d":"A","t":"struct"}}})"}, {}, {}},
         "A",
         "Structure A contains itself"},
        {"a cycle through an array",
         {{R"({"A":{"bs":{"d":"B","t":"struct","b":[2]}}})", R"({"B":{"c":{"d":"C","t":"struct"}}})",
           R"({"C":{"as":{"d":"A","t":"struct","b":[2,2]}}})"},
          {},
          {}},
         "A",
         "Structure A contains itself"},
        {"a cycle through a union",
         {{R"({"S":{"u":{"d":"U","t":"union"}}})"}, {R"({"U":{"x":{"d":"unsigned char"},"s":{"d":"S","t":"struct"}}})"}, {}},
         "S",
         "Structure S contains itself"},
        {"unions that contain each other",
         {{R"({"S":{"u":{"d":"U1","t":"union"}}})"},
          {R"({"U1":{"x":{"d":"unsigned char"},"u2":{"d":"U2","t":"union"}}})", R"({"U2":{"u1":{"d":"U1","t":"union"}}})"},
          {}},
         "S",
         "Union U1 contains itself"},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.title);
        LoadDefinitions(c.defs);
        // Capturing starts after loading, so the text searched below comes from the build.
        TraceLogCapture log;
        EXPECT_FALSE(BuildStruct(c.root));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        // Names such as S and A come back in later cases, so a failed build must take its types
        // off both lists again on the way out.
        EXPECT_TRUE(CSueDataManager::Instance().TypesBeingBuilt().empty());
        EXPECT_TRUE(CSueDataManager::Instance().TypesBeingRead().empty());
    }
}

// Leaf is reached through L, twice through R and again through U, but at no point from inside
// itself. Repeated use alone must not count as a cycle.
TEST(SafeDecodeTest, TypesUsedTwiceWithoutACycleBuild)
{
    LoadDefinitions({{R"({"Leaf":{"v":{"d":"UINT8","t":"unsigned char"}}})",
                      R"({"L":{"x":{"d":"Leaf","t":"struct"}}})",
                      R"({"R":{"y":{"d":"Leaf","t":"struct"},"z":{"d":"Leaf","t":"struct","b":2}}})",
                      R"({"Top":{"a":{"d":"L","t":"struct"},"b":{"d":"R","t":"struct"},"u":{"d":"U","t":"union"}}})"},
                     {R"({"U":{"l":{"d":"Leaf","t":"struct"},"r":{"d":"R","t":"struct"}}})"},
                     {}});
    const auto top = BuildStruct("Top");
    ASSERT_TRUE(top);
    // L takes 1 byte, R takes 1 + 2 = 3, and the union takes the size of its larger member R, also
    // 3.
    EXPECT_EQ(top->m_nSize, 1 + 3 + 3);
    EXPECT_EQ(Decode(*top, {1, 2, 3, 4, 5, 6, 7}), 7);
    // The union consumes bytes 5, 6 and 7 but shows its first member l, so 6 and 7 appear nowhere
    // in the text.
    EXPECT_EQ(Text(*top), "a.x.v = 1\nb.y.v = 2\nb.z [0].v = 3\nb.z [1].v = 4\nu.l.v = 5\n");
}

} // namespace
