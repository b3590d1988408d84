// Structures, unions and arrays read from JSON definitions: sizes from Build, bytes
// consumed by Decode, and names and values in the text form.
#include "SueTestSupport.h"

#include <gtest/gtest.h>

using namespace suetest;

namespace {

// JSON definitions are loaded into the shared CSueDataManager, a root structure is built from
// them, bytes are decoded into it, and its sizes, names, offsets and text are compared with
// expected values. The order matters: definitions come before the build, and values reach the text
// through a decode. A table covers plain layouts; separate tests cover offsets, array names, open
// arrays, unions and copies. Which member a union shows also depends on the manager's
// current-update flag, which outlives a test, so the tests that set it clear it again.
struct LayoutCase {
    const char* title;
    // Three lists in a fixed order: structures, unions, enumerations. A definition put in the
    // wrong list would be read as another kind.
    Definitions defs;
    const char* root;
    // 0xEE fills the bytes that no value should read, so a value taken from a wrong offset shows
    // up as a large number in the text.
    Bytes bytes;
    // Size after Build, without the padding at the end. It also ignores packing: the two packed
    // cases expect 8 here but consume 5 and 6 bytes.
    int buildSize;
    int maxAlign;
    // Bytes used by Decode, with the padding at the end. For the 1-, 4- and 2-byte case the values
    // end at 10, and rounding up to the alignment of 4 gives 12.
    int consumed;
    const char* text;
};

// These fragments have no braces, so that M can append further keys to them.
const char* const kU8 = R"("d":"UINT8","t":"unsigned char")";
const char* const kU16 = R"("d":"UINT16","t":"unsigned short")";
const char* const kU32 = R"("d":"UINT32","t":"unsigned int")";

// Gives one JSON member. The extra text must bring its own leading comma: M("x", kU8,
// ",\"b\":[3]") yields "x":{"d":"UINT8","t":"unsigned char","b":[3]}.
std::string M(const char* name, const char* type, const std::string& extra = {})
{
    return std::string("\"") + name + "\":{" + type + extra + "}";
}

TEST(LayoutTest, StructureAndUnionLayouts)
{
    // Nested sizes show the same split between Build and Decode: Inner holds 3 bytes but takes 4
    // when decoded. Outer therefore builds to 12 (x at 0, in at 2 to 5, two items of 3 from 6),
    // while Decode uses 2 + 4 + 4 + 4 = 14. An open array adds nothing to the built size, yet its
    // item type still raises the alignment.
    const LayoutCase cases[] = {
        {"1-, 4- and 2-byte values: Build does not round the size, Decode pads the end",
         {{"{\"S\":{" + M("c", kU8) + "," + M("i", kU32) + "," + M("s", kU16) + "}}"}, {}, {}},
         "S",
         {1, 0xEE, 0xEE, 0xEE, 4, 0, 0, 0, 2, 0, 0xEE, 0xEE},
         10,
         4,
         12,
         "c = 1\ni = 4\ns = 2\n"},
        {"array of three bytes",
         {{"{\"S\":{" + M("x", kU8, ",\"b\":[3]") + "}}"}, {}, {}},
         "S",
         {7, 8, 9},
         3,
         1,
         3,
         "x [0] = 7\nx [1] = 8\nx [2] = 9\n"},
        {"\"b\": 4 and \"b\": [1]",
         {{"{\"S\":{" + M("p", kU8, ",\"b\":[1]") + "," + M("q", kU8, ",\"b\":4") + "}}"}, {}, {}},
         "S",
         {1, 2, 3, 4, 5},
         5,
         1,
         5,
         "p = 1\nq [0] = 2\nq [1] = 3\nq [2] = 4\nq [3] = 5\n"},
        {"open array takes the bytes that remain",
         {{"{\"S\":{" + M("n", kU8) + "," + M("v", kU16, ",\"b\":[0]") + "}}"}, {}, {}},
         "S",
         {3, 0xEE, 1, 0, 2, 0, 3, 0},
         1,
         2,
         8,
         "n = 3\nv [0] = 1\nv [1] = 2\nv [2] = 3\n"},
        {"nested structures: member paths",
         {{R"({"Inner":{"a":{"d":"UINT16","t":"unsigned short"},"b":{"d":"UINT8","t":"unsigned char"}}})",
           "{\"Outer\":{" + M("x", kU8) + R"(,"in":{"d":"Inner","t":"struct"},"arr":{"d":"Inner","t":"struct","b":2}}})"},
          {},
          {}},
         "Outer",
         {1, 0xEE, 2, 0, 3, 0xEE, 4, 0, 5, 0xEE, 6, 0, 7, 0xEE},
         12,
         2,
         14,
         "x = 1\nin.a = 2\nin.b = 3\narr [0].a = 4\narr [0].b = 5\narr [1].a = 6\narr [1].b = 7\n"},
        {"two-dimensional array",
         {{"{\"S\":{" + M("m", kU8, ",\"b\":[2,3]") + "}}"}, {}, {}},
         "S",
         {1, 2, 3, 4, 5, 6},
         6,
         1,
         6,
         "m [0][0] = 1\nm [0][1] = 2\nm [0][2] = 3\nm [1][0] = 4\nm [1][1] = 5\nm [1][2] = 6\n"},
        {"enumeration members, and one array per dimension of an enumeration member",
         {{R"({"S":{"e":{"d":"E","t":"enum"},"ee":{"d":"E","t":"enum","b":[2,3]}}})"},
          {},
          {R"({"E":{"A":0,"B":1,"C":2}})"}},
         "S",
         {1, 0, 2, 2, 1, 0},
         6,
         1,
         6,
         "e = B\nee[0] = A\nee[1] = C\nee[0] = C\nee[1] = B\nee[2] = A\n"},
        {"union of 1-, 4- and 2-byte members takes 4 bytes",
         {{"{\"S\":{" + M("x", kU8) + R"(,"u":{"d":"U","t":"union"},)" + M("y", kU8) + "}}"},
          {R"({"U":{"a":{"d":"unsigned char","t":"basic"},"b":{"d":"unsigned int"},"c":{"d":"unsigned short","t":"basic"}}})"},
          {}},
         "S",
         {1, 0xEE, 0xEE, 0xEE, 9, 8, 7, 6, 5, 0xEE, 0xEE, 0xEE},
         9,
         4,
         12,
         "x = 1\nu.a = 9\ny = 5\n"},
        {"union with an array member and a structure member",
         {{R"({"P":{"lo":{"d":"UINT16","t":"unsigned short"},"hi":{"d":"UINT16","t":"unsigned short"}}})",
           R"({"S":{"u":{"d":"W","t":"union"}}})"},
          {R"({"W":{"bytes":{"d":"unsigned char","b":[6]},"pair":{"d":"P","t":"struct"}}})"},
          {}},
         "S",
         {1, 2, 3, 4, 5, 6},
         6,
         2,
         6,
         "u.bytes [0] = 1\nu.bytes [1] = 2\nu.bytes [2] = 3\nu.bytes [3] = 4\nu.bytes [4] = 5\nu.bytes [5] = 6\n"},
        {"packed 1: no padding",
         {{"{\"S\":{" + M("a", kU8) + "," + M("b", kU32) + "},\"packed\":1}"}, {}, {}},
         "S",
         {1, 2, 0, 0, 0},
         8,
         4,
         5,
         "a = 1\nb = 2\n"},
        {"packed 2: each value takes at least 2 bytes",
         {{"{\"S\":{" + M("a", kU8) + "," + M("b", kU32) + "},\"PACKED\":2}"}, {}, {}},
         "S",
         {1, 0xEE, 2, 0, 0, 0},
         8,
         4,
         6,
         "a = 1\nb = 2\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Loaded anew for each case, because most cases define a structure of the same name, "S",
        // with other members.
        LoadDefinitions(c.defs);
        // The build result is tested before use, as a definition that can't be built would
        // otherwise be dereferenced below.
        const auto structure = BuildStruct(c.root);
        ASSERT_TRUE(structure);
        EXPECT_EQ(structure->m_nSize, c.buildSize);
        EXPECT_EQ(structure->m_nMaxAlign, c.maxAlign);
        // Decode must come before Text, which prints the values that the decode left in the
        // elements.
        EXPECT_EQ(Decode(*structure, c.bytes), c.consumed);
        EXPECT_EQ(Text(*structure), c.text);
    }
}

// GetOffset tells where the previous element ended, not where the value was read. The 4-byte i is
// read at 4 but reports 1, the end of c; s reports 8, because i ends there and a 2-byte value
// needs no padding at 8.
TEST(LayoutTest, OffsetIsTakenBeforeTheElementsOwnPadding)
{
    LoadDefinitions({{"{\"S\":{" + M("c", kU8) + "," + M("i", kU32) + "," + M("s", kU16) + "}}"}, {}, {}});
    const auto structure = BuildStruct("S");
    ASSERT_TRUE(structure);
    const Bytes bytes(12, 0);
    Decode(*structure, bytes);
    // Elements keep how many bytes remained when their decode began, so the buffer's full length
    // is needed to turn that into an offset from the start.
    const int length = static_cast<int>(bytes.size());
    const auto& members = structure->m_listMembers;
    EXPECT_EQ(members[0]->GetOffset(length), 0);
    EXPECT_EQ(members[1]->GetOffset(length), 1);
    EXPECT_EQ(members[2]->GetOffset(length), 8);
}

TEST(LayoutTest, ArrayNamesCarryTheirIndexesAndDimensions)
{
    LoadDefinitions({{"{\"S\":{" + M("a", R"("d":"INT32","t":"int")", ",\"b\":[3,4]") + "," +
                      M("x", kU8, ",\"b\":[3]") + "}}"},
                     {},
                     {}});
    const auto structure = BuildStruct("S");
    ASSERT_TRUE(structure);
    // The static casts in these tests rest on the JSON: a member with "b" becomes a CSueArray, one
    // without it a CSueVariant, CSueEnumVariant, CSueUnion or structure.
    const auto& a = static_cast<const CSueArray&>(*structure->m_listMembers[0]);
    EXPECT_EQ(a.m_strName, "a [3] [4]");
    // The base name keeps its trailing space, which separates the name from the first bracket when
    // item names are made.
    EXPECT_EQ(a.m_strBaseName, "a ");
    EXPECT_EQ(a.m_nItemKind, ITEM_ARRAY);
    ASSERT_EQ(a.m_vecItems.size(), 3u);
    // A two-dimensional array is an array of row arrays. Row 2 carries its own index followed by
    // the dimension still open: "a [2] [4]".
    const auto& row = static_cast<const CSueArray&>(*a.m_vecItems[2]);
    EXPECT_EQ(row.m_strName, "a [2] [4]");
    EXPECT_EQ(row.m_nIndex, 2);
    ASSERT_EQ(row.m_vecItems.size(), 4u);
    // An innermost item's name holds just its last index; the row's index 2 is not part of it.
    EXPECT_EQ(static_cast<const CSueVariant&>(*row.m_vecItems[3]).m_strName, "a [3]");
    // 3 x 4 ints of 4 bytes make 48, and x adds 3.
    EXPECT_EQ(structure->m_nSize, 48 + 3) << "the nested array's byte size counts";

    const auto& x = static_cast<const CSueArray&>(*structure->m_listMembers[1]);
    EXPECT_EQ(x.m_strName, "x [3]");
    // 52 bytes: 48 for a, three for x, and one for the padding up to the alignment of 4.
    const Bytes bytes = [] {
        Bytes b(48, 0);
        b.insert(b.end(), {0x0A, 0x0B, 0x0C, 0});
        return b;
    }();
    Decode(*structure, bytes);
    for (int i = 0; i < 3; ++i) {
        const auto& item = static_cast<const CSueVariant&>(*x.m_vecItems[static_cast<size_t>(i)]);
        EXPECT_EQ(item.m_strName, "x [" + std::to_string(i) + "]");
        // Single bytes need no padding, so the offset before padding and the place of the value
        // agree here: 48, 49 and 50.
        EXPECT_EQ(item.GetOffset(static_cast<int>(bytes.size())), 48 + i);
        EXPECT_EQ(item.m_strValue, std::to_string(10 + i));
    }
}

// The item count follows each buffer: five, none, then two. Items are made again after an empty
// decode, so the array must keep its item type while it holds no items.
TEST(LayoutTest, OpenArrayItemsAreDistinctAndFollowTheBuffer)
{
    LoadDefinitions({{"{\"S\":{" + M("v", kU8, ",\"b\":[0]") + "}}"}, {}, {}});
    const auto structure = BuildStruct("S");
    ASSERT_TRUE(structure);
    auto& v = static_cast<CSueArray&>(*structure->m_listMembers[0]);
    EXPECT_TRUE(v.m_bOpen);
    EXPECT_EQ(Decode(*structure, {1, 2, 3, 4, 5}), 5);
    ASSERT_EQ(v.m_vecItems.size(), 5u);
    // Were one element reused for each item, the items would show the same value.
    EXPECT_NE(v.m_vecItems[0], v.m_vecItems[1]);
    EXPECT_EQ(static_cast<const CSueVariant&>(*v.m_vecItems[4]).m_strValue, "5");
    EXPECT_EQ(Decode(*structure, {}), 0);
    EXPECT_TRUE(v.m_vecItems.empty());
    EXPECT_EQ(Decode(*structure, {7, 8}), 2) << "an empty decode keeps what the array is made of";
    EXPECT_EQ(v.m_nCount, 2);
    EXPECT_EQ(Text(*structure), "v [0] = 7\nv [1] = 8\n");
}

// n takes offset 0 and the items start at 2. Of the 9 bytes left there, two items use 8; the last
// byte is too short for a third, so 10 of the 11 bytes are consumed.
TEST(LayoutTest, OpenArrayOfStructures)
{
    LoadDefinitions({{R"({"P":{"a":{"d":"UINT16","t":"unsigned short"},"b":{"d":"UINT8","t":"unsigned char"}}})",
                      R"({"S":{"n":{"d":"UINT8","t":"unsigned char"},"p":{"d":"P","t":"struct","b":[0]}}})"},
                     {},
                     {}});
    const auto structure = BuildStruct("S");
    ASSERT_TRUE(structure);
    // Each item takes 4 bytes (3, padded to its alignment of 2).
    EXPECT_EQ(Decode(*structure, {9, 0xEE, 1, 0, 2, 0xEE, 3, 0, 4, 0xEE, 0xEE}), 10);
    EXPECT_EQ(Text(*structure), "n = 9\np [0].a = 1\np [0].b = 2\np [1].a = 3\np [1].b = 4\n");
}

class UnionChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadDefinitions({{R"({"S":{"u":{"d":"Outer_u","t":"union"}}})"},
                         {R"({"Inner_u":{"x":{"d":"unsigned char"},"y":{"d":"unsigned short"}}})",
                          R"({"Outer_u":{"n":{"d":"unsigned int"},"in":{"d":"Inner_u","t":"union"}}})"},
                         {}});
        m_structure = BuildStruct("S");
        ASSERT_TRUE(m_structure);
        // Points at the structure's own member, not a copy, so a choice made through m_union shows
        // in the text of m_structure.
        m_union = std::static_pointer_cast<CSueUnion>(m_structure->m_listMembers[0]);
    }
    // The flag belongs to the singleton, so it is cleared here even when an assertion ends a test
    // early.
    void TearDown() override { CSueDataManager::Instance().SetCurrUpdate(false); }

    // Read low byte first: 0x44332211 is 1144201745 for n, 0x11 is 17 for x, and 0x2211 is 8721
    // for y.
    const Bytes m_bytes = {0x11, 0x22, 0x33, 0x44};
    std::shared_ptr<CSueStruct> m_structure;
    std::shared_ptr<CSueUnion> m_union;
};

// With the flag set, a decode keeps the chosen member; with it cleared, the decode goes back to
// the first one, n. An unknown name returns false and leaves the choice alone.
TEST_F(UnionChoiceTest, UnionTypeShowsItsFirstMemberAgainOutsideARedecode)
{
    EXPECT_EQ(m_union->m_nSize, 4);
    EXPECT_EQ(m_union->m_vecMemberNames, (std::vector<std::string>{"n", "in"}));
    EXPECT_EQ(Decode(*m_structure, m_bytes), 4);
    EXPECT_EQ(Text(*m_structure), "u.n = 1144201745\n");

    ASSERT_TRUE(m_union->SelectMemberByName("in"));
    EXPECT_EQ(m_union->GetCurMemberName(), "in");
    CSueDataManager::Instance().SetCurrUpdate(true);
    EXPECT_EQ(Decode(*m_structure, m_bytes), 4) << "a union takes its size whichever member shows";
    EXPECT_EQ(Text(*m_structure), "u.in.x = 17\n");

    CSueDataManager::Instance().SetCurrUpdate(false);
    Decode(*m_structure, m_bytes);
    EXPECT_EQ(m_union->GetCurMemberName(), "n");
    EXPECT_FALSE(m_union->SelectMemberByName("nope"));
    EXPECT_EQ(m_union->GetCurMemberName(), "n");
}

// Unlike the outer union, a union inside a union keeps its choice whether the flag is set or not,
// which is why both values are tried.
TEST_F(UnionChoiceTest, UnionMemberOfAUnionKeepsItsChoice)
{
    ASSERT_TRUE(m_union->SelectMemberByName("in"));
    const auto inner = std::static_pointer_cast<CSueUnion>(m_union->m_pCurMember);
    ASSERT_EQ(inner->m_vecMemberNames, (std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(inner->SelectMemberByName("y"));
    for (bool redecode : {true, false}) {
        CSueDataManager::Instance().SetCurrUpdate(true);
        // The outer choice is made again in each round with the flag set, so that the flag under
        // test affects the inner decode alone.
        ASSERT_TRUE(m_union->SelectMemberByName("in"));
        CSueDataManager::Instance().SetCurrUpdate(redecode);
        int remaining = 4;
        // Decode takes a pointer to the end of the buffer and counts back by the remaining bytes:
        // end minus 4 is the first byte.
        inner->Decode(m_union, m_bytes.data() + 4, 4, remaining);
        EXPECT_EQ(inner->GetCurMemberName(), "y") << redecode;
    }
    std::string text;
    inner->FormatText(text);
    EXPECT_EQ(text, "in.y = 8721\n");
}

// Members are chosen by their plain names, but the current name of an array member includes its
// dimension: "bytes" selects what is then reported as "bytes [4]".
TEST(UnionTest, ArrayAndStructureMembersAreChosenByTheirMemberNames)
{
    LoadDefinitions({{R"({"P":{"lo":{"d":"UINT16","t":"unsigned short"},"hi":{"d":"UINT16","t":"unsigned short"}}})",
                      R"({"S":{"u":{"d":"W","t":"union"}}})"},
                     {R"({"W":{"bytes":{"d":"unsigned char","b":[4]},"pair":{"d":"P","t":"struct"}}})"},
                     {}});
    const auto s = BuildStruct("S");
    ASSERT_TRUE(s);
    auto& u = static_cast<CSueUnion&>(*s->m_listMembers[0]);
    ASSERT_TRUE(u.SelectMemberByName("pair"));
    // Without the flag the decode would return to bytes, the first member, and the choice of pair
    // would be lost.
    CSueDataManager::Instance().SetCurrUpdate(true);
    Decode(*s, {1, 2, 3, 4});
    EXPECT_EQ(Text(*s), "u.pair.lo = 513\nu.pair.hi = 1027\n");
    ASSERT_TRUE(u.SelectMemberByName("bytes"));
    Decode(*s, {1, 2, 3, 4});
    CSueDataManager::Instance().SetCurrUpdate(false);
    EXPECT_EQ(Text(*s), "u.bytes [0] = 1\nu.bytes [1] = 2\nu.bytes [2] = 3\nu.bytes [3] = 4\n");
    EXPECT_EQ(u.GetCurMemberName(), "bytes [4]");
}

// An index past the end returns false yet still changes the choice, to the last member. A union
// with no members returns false even for 0 and has an empty current name.
TEST(UnionTest, SelectMemberPastTheEndSelectsTheLast)
{
    LoadDefinitions({{}, {R"({"U":{"a":{"d":"unsigned char"},"b":{"d":"unsigned short"}}})"}, {}});
    // There is no structure here whose build could bring the union in, so it is cached by name
    // before it is looked up.
    std::make_shared<CNodeUnion>()->CacheByName("U");
    const auto u = CSueDataManager::Instance().FindUnionByName("U");
    ASSERT_TRUE(u);
    EXPECT_FALSE(u->SelectMember(5));
    EXPECT_EQ(u->GetCurMemberName(), "b");
    EXPECT_TRUE(u->SelectMember(0));
    EXPECT_EQ(u->GetCurMemberName(), "a");
    CSueUnion empty("Nothing");
    EXPECT_FALSE(empty.SelectMember(0));
    EXPECT_EQ(empty.GetCurMemberName(), "");
}

TEST(LayoutTest, CopiesAreDeepButShareEnumerations)
{
    LoadDefinitions({{R"({"S":{"e":{"d":"E","t":"enum"},"v":{"d":"UINT8","t":"unsigned char","b":2}}})"},
                     {},
                     {R"({"E":{"A":0,"B":1}})"}});
    const auto original = BuildStruct("S");
    ASSERT_TRUE(original);
    // Passing true asks for a copy of the structure rather than the one already built.
    const auto copy = CSueDataManager::Instance().FindStructure("S", true);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, original);
    // Both are decoded before either is printed. If they shared value elements, the second decode
    // would overwrite the first and the copy would print A, 7 and 8.
    Decode(*copy, {1, 5, 6});
    Decode(*original, {0, 7, 8});
    EXPECT_EQ(Text(*copy), "e = B\nv [0] = 5\nv [1] = 6\n");
    EXPECT_EQ(Text(*original), "e = A\nv [0] = 7\nv [1] = 8\n");
    const auto& a = static_cast<const CSueEnumVariant&>(*original->m_listMembers[0]);
    const auto& b = static_cast<const CSueEnumVariant&>(*copy->m_listMembers[0]);
    // The enumeration is definition data, not a decoded value, so both members point at the same
    // object.
    EXPECT_EQ(a.m_pEnum, b.m_pEnum);
}

} // namespace
