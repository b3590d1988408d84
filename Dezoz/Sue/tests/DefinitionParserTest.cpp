// Reading the database's JSON type definitions into the type caches.
#include "SueTestSupport.h"

#include "Sue/CSueEnum.h"
#include "Sue/CSuePair.h"

#include <gtest/gtest.h>

using namespace suetest;

namespace {

// Feeds JSON type definitions to CNodeStruct, CNodeUnion and CNodeEnum and checks what ends up in
// the manager's caches. LoadDefinitions takes three lists, the texts of structures, unions and
// enumerations. CacheByName and CacheAll then read from those texts, while ParseData reads a text
// passed to it directly. The results are looked up through CSueDataManager, a single instance that
// the tests share. Each test therefore calls LoadDefinitions before it reads any type, and relies
// on that to start from empty caches.
CSueDataManager& Manager()
{
    return CSueDataManager::Instance();
}

// The cast is unchecked, so the caller must know that member i is a CSueVariant and not an array,
// structure or union. An index past the end throws from at() and fails the test.
const CSueVariant& VariantAt(const CSueStruct& s, size_t i)
{
    return static_cast<const CSueVariant&>(*s.m_listMembers.at(i));
}

TEST(DefinitionParserTest, BuiltInOsaCfgParamHasThreeBitFieldsAndAValue)
{
    // Only X is defined here, so an OsaCfgParam that can still be built has to come from the
    // program itself.
    LoadDefinitions({{R"({"X":{"a":{"d":"UINT8","t":"unsigned char"}}})"}, {}, {}});
    const auto s = BuildStruct("OsaCfgParam");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->m_listMembers.size(), 4u);
    const char* names[] = {"paramId", "rsvd", "lf", "valOrLen"};
    // The widths 12 + 3 + 1 fill the 16 bits of one UINT16, and 0 marks valOrLen as a plain value.
    // Each member reports a length of 2, yet the structure takes 4 bytes: 2 shared by the three
    // bit fields and 2 for valOrLen.
    const int bits[] = {12, 3, 1, 0};
    for (size_t i = 0; i < 4; ++i) {
        const CSueVariant& v = VariantAt(*s, i);
        EXPECT_EQ(v.m_strName, names[i]);
        EXPECT_EQ(v.m_nBits, bits[i]);
        EXPECT_EQ(v.m_nLen, 2);
        EXPECT_FALSE(v.m_bSigned);
        EXPECT_EQ(v.m_strDeclType, "UINT16");
    }
    EXPECT_EQ(s->m_nSize, 4);
}

TEST(DefinitionParserTest, PackedCountsOnlyAfterTheLastMember)
{
    // No texts are loaded, because ParseData below gets its text as an argument.
    LoadDefinitions({{}, {}, {}});
    const std::string members = R"({"a":{"d":"UINT8","t":"unsigned char"},"b":{"d":"UINT32","t":"unsigned int"}})";
    std::make_shared<CNodeStruct>()->ParseData("{\"After\":" + members + ",\"packed\":1}");
    // Position matters for a structure: with packed ahead of the name, the type is still cached
    // but its packing stays 0.
    std::make_shared<CNodeStruct>()->ParseData("{\"packed\":1,\"Before\":" + members + "}");
    // ArraySize comes before the structure's name and must be passed over, not taken for the name.
    // The mixed case of PaCkEd shows that the setting is matched without regard to letter case,
    // and its value 2 is kept as it is.
    std::make_shared<CNodeStruct>()->ParseData("{\"ArraySize\":3,\"Mixed\":" + members + ",\"PaCkEd\":2}");
    const struct {
        const char* name;
        int packed;
    } expected[] = {{"After", 1}, {"Before", 0}, {"Mixed", 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto s = Manager().FindStructure(e.name, false);
        ASSERT_TRUE(s) << "the keys packed and arraysize are settings, not structure names";
        EXPECT_EQ(s->m_nPacked, e.packed);
        for (const auto& member : s->m_listMembers)
            EXPECT_EQ(member->m_nPacked, e.packed);
    }
    EXPECT_FALSE(Manager().FindStructure("packed", false));
    EXPECT_FALSE(Manager().FindStructure("ArraySize", false));

    const std::string unionMembers = R"({"a":{"d":"unsigned char"},"b":{"d":"unsigned short"}})";
    // For a union the position makes no difference: UB has packed before the name, UA after it,
    // and both end with a packing of 4.
    std::make_shared<CNodeUnion>()->ParseData("{\"packed\":4,\"UB\":" + unionMembers + "}");
    std::make_shared<CNodeUnion>()->ParseData("{\"UA\":" + unionMembers + ",\"packed\":4}");
    for (const char* name : {"UA", "UB"}) {
        const auto u = Manager().FindUnionByName(name);
        ASSERT_TRUE(u) << name;
        EXPECT_EQ(u->m_nPacked, 4) << name;
        EXPECT_EQ(u->m_listMembers.back()->m_nPacked, 4) << name;
    }
}

TEST(DefinitionParserTest, DimensionsGiveValuesOpenArraysAndNestedArrays)
{
    // Member "b" is the dimension, given as a number, a list or null. Members a to h run through
    // the forms, and their order fixes the indexes 0 to 7 used below.
    LoadDefinitions(
        {{R"({"P":{"v":{"d":"UINT8","t":"unsigned char"}}})",
          R"({"S":{"a":{"d":"T","t":"unsigned char","b":[1]},"b":{"d":"T","t":"unsigned char","b":1},)"
          R"("c":{"d":"T","t":"unsigned char","b":[4]},"d":{"d":"T","t":"unsigned char","b":4},)"
          R"("e":{"d":"T","t":"unsigned char","b":0},"f":{"d":"T","t":"unsigned char","b":[2,3]},)"
          R"("g":{"d":"P","t":"struct","b":[2,3]},"h":{"d":"T","t":"unsigned char","b":null}}})"},
         {},
         {}});
    std::make_shared<CNodeStruct>()->CacheByName("S");
    const auto s = Manager().FindStructure("S", false);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->m_listMembers.size(), 8u);
    const auto& m = s->m_listMembers;
    // The forms [1], 1 and null all give a single value, so one item does not become an array of
    // one.
    EXPECT_EQ(m[0]->m_nType, SUE_VARIANT);
    EXPECT_EQ(m[1]->m_nType, SUE_VARIANT);
    EXPECT_EQ(m[7]->m_nType, SUE_VARIANT);
    // count is the outermost dimension only. For [2,3] it is 2 and the items are arrays of 3,
    // hence ITEM_ARRAY, while the name lists both dimensions. A dimension of 0 gives an open array
    // that has no items yet.
    const struct {
        size_t index;
        int count;
        int kind;
        bool open;
        const char* name;
    } arrays[] = {
        {2, 4, ITEM_BASIC, false, "c [4]"},
        {3, 4, ITEM_BASIC, false, "d [4]"},
        {4, 0, ITEM_BASIC, true, "e [0]"},
        {5, 2, ITEM_ARRAY, false, "f [2] [3]"},
        {6, 2, ITEM_ARRAY, false, "g [2] [3]"},
    };
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.name);
        // This has to stop the test on a mismatch, since the cast below relies on the type being
        // right.
        ASSERT_EQ(m[a.index]->m_nType, SUE_ARRAY);
        const auto& array = static_cast<const CSueArray&>(*m[a.index]);
        EXPECT_EQ(array.m_nSize, a.count);
        EXPECT_EQ(array.m_nItemKind, a.kind);
        EXPECT_EQ(array.m_bOpen, a.open);
        EXPECT_EQ(array.m_strName, a.name);
    }
    const auto& g = static_cast<const CSueArray&>(*m[6]);
    // The second of the 2 rows of g. The item kind and type name of the elements, ITEM_STRUCT and
    // P, sit on this inner array, which holds the 3 structures.
    const auto& row = static_cast<const CSueArray&>(*g.m_vecItems[1]);
    EXPECT_EQ(row.m_nItemKind, ITEM_STRUCT);
    EXPECT_EQ(row.m_strItemType, "P");
    EXPECT_EQ(row.m_vecItems.size(), 3u);
}

TEST(DefinitionParserTest, MemberTypesAreReadFirstAndASelfReferenceIsNotReadAgain)
{
    // Outer needs Middle, and Middle needs E and U, so the types span all three lists. The member
    // me has the type Outer, which is still being read at that point.
    LoadDefinitions({{R"({"Outer":{"in":{"d":"Middle","t":"struct"},"me":{"d":"Outer","t":"struct"}}})",
                      R"({"Middle":{"e":{"d":"E","t":"enum"},"u":{"d":"U","t":"union"}}})"},
                     {R"({"U":{"x":{"d":"unsigned char"}}})"},
                     {R"({"E":{"ONE":1,"TWO":2}})"}});
    // Only Outer is asked for; the other three types must be cached as a consequence. Reading
    // Outer again for me would never end.
    std::make_shared<CNodeStruct>()->CacheByName("Outer");
    EXPECT_TRUE(Manager().FindStructure("Outer", false));
    EXPECT_TRUE(Manager().FindStructure("Middle", false));
    EXPECT_TRUE(Manager().FindUnionByName("U"));
    EXPECT_TRUE(Manager().FindEnumByName("E"));
    const auto outer = Manager().FindStructure("Outer", false);
    // The self-reference still counts as a member beside in.
    EXPECT_EQ(outer->m_listMembers.size(), 2u);
    const auto middle = Manager().FindStructure("Middle", false);
    ASSERT_EQ(middle->m_listMembers.size(), 2u);
    // An enumeration member carries its type in its display name, after two spaces. FindEnumByName
    // accepts this same form.
    EXPECT_EQ(static_cast<const CSueEnumVariant&>(*middle->m_listMembers[0]).m_strName, "e  (E)");
    EXPECT_EQ(static_cast<const CSueUnion&>(*middle->m_listMembers[1]).m_strName, "u");
    EXPECT_NE(middle->m_listMembers[1], Manager().FindUnionByName("U")) << "a structure member is a copy";
}

TEST(DefinitionParserTest, SecondReadOfACachedNameChangesNothing)
{
    LoadDefinitions({{}, {}, {}});
    auto parser = std::make_shared<CNodeStruct>();
    parser->ParseData(R"({"S":{"a":{"d":"UINT8","t":"unsigned char"}}})");
    const auto first = Manager().FindStructure("S", false);
    // The same name with a second member: the unchanged pointer and the count of 1 show that the
    // cached type was neither replaced nor extended.
    parser->ParseData(R"({"S":{"a":{"d":"UINT8","t":"unsigned char"},"b":{"d":"UINT8","t":"unsigned char"}}})");
    EXPECT_EQ(Manager().FindStructure("S", false), first);
    EXPECT_EQ(first->m_listMembers.size(), 1u);

    std::make_shared<CNodeEnum>()->ParseData(R"({"E":{"A":1},"F":{"B":2}})");
    // Were this read, the only pair of E would be Z instead of A.
    std::make_shared<CNodeEnum>()->ParseData(R"({"E":{"Z":9}})");
    const auto e = Manager().FindEnumByName("E");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->m_listPairs.size(), 1u);
    EXPECT_EQ(e->m_listPairs[0]->m_strName, "A");
    EXPECT_FALSE(Manager().FindEnumByName("F")) << "only the first member of the text is read";

    std::make_shared<CNodeUnion>()->ParseData(R"({"U":{"a":{"d":"unsigned char"}}})");
    const auto u = Manager().FindUnionByName("U");
    std::make_shared<CNodeUnion>()->ParseData(R"({"U":{"z":{"d":"unsigned int"}}})");
    EXPECT_EQ(Manager().FindUnionByName("U"), u);
    EXPECT_EQ(u->m_vecMemberNames, std::vector<std::string>{"a"});
}

TEST(DefinitionParserTest, MembersOfUnknownEnumerationsAreLeftOut)
{
    TraceLogCapture log;
    // Neither Nope nor NoUnion is defined anywhere, so members e and w of S cannot be resolved.
    LoadDefinitions({{R"({"S":{"a":{"d":"UINT8","t":"unsigned char"},"e":{"d":"Nope","t":"enum"},)"
                      R"("b":{"d":"UINT8","t":"unsigned char"},"w":{"d":"NoUnion","t":"union"}}})"},
                     {R"({"U":{"x":{"d":"unsigned char"},"e":{"d":"Nope","t":"enum"}}})"},
                     {}});
    const auto s = BuildStruct("S");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_listMembers.size(), 2u);
    // The left-out members take up no bytes: a reads the first byte and b the second, although e
    // stands between them in the text.
    EXPECT_EQ(Decode(*s, {1, 2}), 2);
    EXPECT_EQ(Text(*s), "a = 1\nb = 2\n");

    std::make_shared<CNodeUnion>()->CacheByName("U");
    const auto u = Manager().FindUnionByName("U");
    ASSERT_TRUE(u);
    // The union lists two names but holds one member, so an index into m_vecMemberNames need not
    // fit m_listMembers.
    EXPECT_EQ(u->m_vecMemberNames, (std::vector<std::string>{"x", "e"})) << "the name stays listed";
    EXPECT_EQ(u->m_listMembers.size(), 1u);

    const std::string text = log.Text();
    EXPECT_NE(text.find("CNodeStruct::UpdateStructData"), std::string::npos);
    EXPECT_NE(text.find("Loading enum Nope failed!"), std::string::npos);
    EXPECT_NE(text.find("Loading union NoUnion failed!"), std::string::npos);
    EXPECT_NE(text.find("CNodeUnion::ParseData"), std::string::npos);
}

// One faulty text and what must follow from it. kind selects the parser, and logged is searched
// for anywhere in the log, so it may be just the start of a message. membersKept is compared for
// structures only.
struct BadText {
    const char* title;
    int kind; // 0 structure, 1 union, 2 enumeration
    const char* text;
    const char* logged;
    size_t membersKept; // of the structure S (or the union U), when it stays cached
    bool cached;
};

TEST(DefinitionParserTest, FaultyTextsAreLoggedAndStopReading)
{
    // A structure with a faulty member stays cached with the members read before it: under "empty
    // dimensions" a is kept, b fails and c is not reached, which leaves 1. Unions and enumerations
    // with a fault are not cached at all, nor is a text with a syntax error. In [300,300] each
    // dimension is within bounds, but the product 90000 exceeds 65536.
    const BadText cases[] = {
        {"syntax error", 0, R"({"S":{"a":{"d":"UINT8","t":"unsigned char"},})", "Error parser json before: ", 0, false},
        {"syntax error in a union", 1, R"({"U":{"a":)", "Error parser json before: ", 0, false},
        {"syntax error in an enumeration", 2, R"({"E":{"A":1,,}})", "Error parser json before: }}", 0, false},
        {"empty dimensions", 0,
         R"({"S":{"a":{"d":"UINT8","t":"unsigned char"},"b":{"d":"UINT8","t":"unsigned char","b":[]},"c":{"d":"UINT8","t":"unsigned char"}}})",
         "Parse struct data error: member b of S has no dimension", 1, true},
        {"dimensions of another JSON type", 0, R"({"S":{"b":{"d":"UINT8","t":"unsigned char","b":"4"}}})",
         "Parse struct data error: member b of S has no dimension", 0, true},
        {"member keys in capitals are not read", 0,
         R"({"S":{"a":{"d":"UINT8","t":"unsigned char"},"b":{"D":"UINT8","T":"unsigned char"}}})",
         "Parse struct data error: member b of S has no \"d\" or \"t\" text", 1, true},
        {"a dimension beyond the bound", 0, R"({"S":{"big":{"d":"UINT8","t":"unsigned char","b":100000}}})",
         "Parse struct data error: dimension 100000 of big is out of bounds (0 to 65536)", 0, true},
        {"a negative dimension", 0, R"({"S":{"neg":{"d":"UINT8","t":"unsigned char","b":[2,-1]}}})",
         "Parse struct data error: dimension -1 of neg is out of bounds", 0, true},
        {"dimensions that multiply beyond the bound", 0,
         R"({"S":{"m":{"d":"UINT8","t":"unsigned char","b":[300,300]}}})",
         "Parse struct data error: the dimensions of m hold more than 65536 items", 0, true},
        {"a bit width beyond 64", 0, R"({"S":{"f":{"d":"UINT8","t":"unsigned char","f":65}}})",
         "Parse struct data error: bit width of f is not 0 to 64", 0, true},
        {"a union dimension beyond the bound", 1, R"({"U":{"a":{"d":"unsigned char","b":[70000]}}})",
         "Parse union data error: dimension 70000 of a is out of bounds", 0, false},
        {"a union member without \"d\"", 1, R"({"U":{"a":{"t":"basic"}}})",
         "Parse union data error: member a of U has no \"d\" text", 0, false},
        {"an enumerator that is no number", 2, R"({"E":{"A":"1"}})",
         "Parse enum data error: enumerator A of E is no number", 0, false},
        {"a text that is no object", 0, R"([1,2])", "Parse struct data error: the text is no JSON object", 0, false},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.title);
        // Reloading for each case keeps an S, U or E from an earlier case from being found. The
        // capture starts afterwards, so it sees the log of this parse alone.
        LoadDefinitions({{}, {}, {}});
        TraceLogCapture log;
        if (c.kind == 0)
            std::make_shared<CNodeStruct>()->ParseData(c.text);
        else if (c.kind == 1)
            std::make_shared<CNodeUnion>()->ParseData(c.text);
        else
            std::make_shared<CNodeEnum>()->ParseData(c.text);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        if (c.kind == 0) {
            const auto s = Manager().FindStructure("S", false);
            EXPECT_EQ(s != nullptr, c.cached);
            if (s) {
                EXPECT_EQ(s->m_listMembers.size(), c.membersKept);
            }
        } else if (c.kind == 1) {
            EXPECT_EQ(Manager().FindUnionByName("U") != nullptr, c.cached);
        } else {
            EXPECT_EQ(Manager().FindEnumByName("E") != nullptr, c.cached);
        }
    }
}

TEST(DefinitionParserTest, CacheAllReadsEveryTextAndUnknownNamesDoNothing)
{
    LoadDefinitions({{R"({"A":{"a":{"d":"UINT8","t":"unsigned char"}}})", R"({"B":{"b":{"d":"UINT8","t":"char"}}})"},
                     {R"({"U":{"x":{"d":"unsigned char"}}})"},
                     {R"({"E":{"A":1,"B":2}})", R"({"F":{"Z":0}})"}});
    TraceLogCapture log;
    std::make_shared<CNodeStruct>()->CacheByName("Unknown");
    // The texts define A, and "a" is only the name of its member, so neither another letter case
    // nor a member's key may match.
    std::make_shared<CNodeStruct>()->CacheByName("a");
    EXPECT_TRUE(Manager().GetStructsMap()->empty()) << "names are matched exactly";
    std::make_shared<CNodeStruct>()->CacheAll();
    std::make_shared<CNodeUnion>()->CacheAll();
    std::make_shared<CNodeEnum>()->CacheAll();
    // The map was empty just before, so the built-in type is added by CacheAll itself and not by
    // LoadDefinitions.
    EXPECT_EQ(Manager().GetStructsMap()->size(), 3u) << "A, B and the built-in OsaCfgParam";
    EXPECT_EQ(Manager().GetUnionsMap()->size(), 1u);
    EXPECT_EQ(Manager().GetEnumsMap()->size(), 2u);
    EXPECT_EQ(log.Text().find("WARNING"), std::string::npos) << log.Text();
}

TEST(TypeCacheTest, EnumerationsAreFoundByNameOrByAMembersDisplayName)
{
    LoadDefinitions({{}, {}, {R"({"RrcState_e":{"IDLE":0}})"}});
    std::make_shared<CNodeEnum>()->CacheByName("RrcState_e");
    const auto e = Manager().FindEnumByName("RrcState_e");
    ASSERT_TRUE(e);
    // The lookup goes by the name in parentheses; the member name before it plays no part, and
    // outer spaces are ignored.
    EXPECT_EQ(Manager().FindEnumByName("state  (RrcState_e)"), e);
    EXPECT_EQ(Manager().FindEnumByName("  state  (RrcState_e)  "), e);
    EXPECT_FALSE(Manager().FindEnumByName("rrcstate_e")) << "letter case counts";
    EXPECT_FALSE(Manager().FindEnumByName("state  (Other_e)"));
    // An opening parenthesis with nothing after it must give no result.
    EXPECT_FALSE(Manager().FindEnumByName("("));
    // Each kind of type has its own cache, so an enumeration's name finds no structure or union.
    EXPECT_FALSE(Manager().FindStructure("RrcState_e", false));
    EXPECT_FALSE(Manager().FindUnionByName("RrcState_e"));
}

TEST(TypeCacheTest, ClearTablesKeepsTheTips)
{
    LoadDefinitions({{R"({"S":{"a":{"d":"UINT8","t":"unsigned char"}}})"}, {}, {R"({"E":{"A":0,"B":1}})"}});
    // Tips are keyed by structure and member name joined with a dot.
    Manager().SetTips({{"S.a", "first value"}});
    std::make_shared<CNodeStruct>()->CacheByName("S");
    std::make_shared<CNodeEnum>()->CacheByName("E");
    Manager().ClearTables();
    EXPECT_TRUE(Manager().GetStructsMap()->empty());
    EXPECT_TRUE(Manager().GetEnumsMap()->empty());
    EXPECT_TRUE(Manager().GetUnionsMap()->empty());
    EXPECT_EQ(Manager().GetTips("S.a"), "first value");
    // A key without a tip gives an empty text.
    EXPECT_EQ(Manager().GetTips("S.b"), "");
    // SetTips replaces the whole set, so an empty one removes S.a. It also leaves no tips behind
    // in the shared manager for later tests.
    Manager().SetTips({});
    EXPECT_EQ(Manager().GetTips("S.a"), "");
}

} // namespace
