// The data manager's decodes of named structures, its copy of the shown buffer, and the
// searches and re-decodes over a decoded element list.
#include "SueTestSupport.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <functional>

using namespace suetest;

namespace {

// A structure whose members take 5 bytes: a 4-byte value and a byte.
std::string FiveBytes(const char* packed)
{
    // The text ends with the members of S closed and the outer brace open. The packed argument
    // therefore lands beside "S", not among its members, and must bring its own leading comma; an
    // empty one leaves the key out.
    return std::string(R"({"S":{"a":{"d":"UINT32","t":"unsigned int"},"b":{"d":"UINT8","t":"unsigned char"}})") +
           packed + "}";
}

TEST(DataManagerTest, CachingReadsOneTextOrEveryTextOfAKind)
{
    // Two definitions of each kind, so that reading one by name can be told from reading both.
    LoadDefinitions({{R"({"A":{"x":{"d":"UINT8","t":"unsigned char"}}})", R"({"B":{"y":{"d":"UINT8","t":"unsigned char"}}})"},
                     {R"({"U1":{"a":{"d":"unsigned char","t":"basic"}}})", R"({"U2":{"b":{"d":"unsigned int","t":"basic"}}})"},
                     {R"({"E1":{"P":1,"Q":2}})", R"({"E2":{"R":3,"S":4}})"}});
    CSueDataManager& manager = CSueDataManager::Instance();
    manager.CacheStructs("B");
    manager.CacheEnums("E2");
    manager.CacheUnions("U1");
    // A name that no definition has must add nothing; the map sizes checked next still count one
    // entry each.
    manager.CacheTables("Unknown");
    EXPECT_EQ(manager.GetStructsMap()->size(), 1u);
    EXPECT_TRUE(manager.FindStructure("B", false));
    EXPECT_EQ(manager.GetEnumsMap()->size(), 1u);
    EXPECT_TRUE(manager.FindEnumByName("E2"));
    EXPECT_EQ(manager.GetUnionsMap()->size(), 1u);
    EXPECT_TRUE(manager.FindUnionByName("U1"));

    manager.CacheStructs("");
    manager.CacheEnums("");
    manager.CacheUnions("");
    // These are the names the first round left out: A, E1 and U2.
    EXPECT_TRUE(manager.FindStructure("A", false));
    EXPECT_TRUE(manager.FindStructure("OsaCfgParam", false)); // the database's own definition
    EXPECT_TRUE(manager.FindEnumByName("E1"));
    EXPECT_TRUE(manager.FindUnionByName("U2"));

    // A copy has members of its own.
    const auto copy = manager.FindStructure("A", true);
    // The copy is dereferenced below, so a null one must end the test here.
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, manager.FindStructure("A", false));
    ASSERT_EQ(copy->m_listMembers.size(), 1u);
    // Comparing the member pointers shows that the copy is deep: changing a member of the copy
    // leaves the cached structure as it was.
    EXPECT_NE(copy->m_listMembers[0], manager.FindStructure("A", false)->m_listMembers[0]);
    EXPECT_EQ(manager.FindStructure("Unknown", true), nullptr);
}

TEST(DataManagerTest, ResultIsPaddedToPackedOrToTheWidestMember)
{
    // The members take 5 bytes. Packing 2 rounds that up to 6, and without packing the 4-byte
    // member rounds it up to 8. The result may exceed the buffer, as 8 over 5 bytes, and then the
    // length left is 0, not negative. With 12 bytes the rest is 12 - 8 = 4, or 12 - 5 = 7 when
    // packed to 1.
    struct Case {
        const char* packed;
        int bufferSize;
        int result;
        int lengthLeft;
    } const cases[] = {
        {R"(,"packed":1)", 5, 5, 0},
        {R"(,"packed":2)", 5, 6, 0},
        {R"(,"packed":3)", 5, 5, 0}, // no unit of 3
        {"", 5, 8, 0},
        {"", 12, 8, 4},           // the caller's length ends as the bytes after the structure
        {R"(,"packed":1)", 12, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.packed) + " over " + std::to_string(c.bufferSize));
        // Each case loads its own definition of S, since the packing is part of the definition
        // text.
        LoadDefinitions({{FiveBytes(c.packed)}, {}, {}});
        const Bytes bytes(static_cast<size_t>(c.bufferSize), 0x11);
        SueElementList list;
        // The length goes in as the buffer size and is changed by the call, so it is set anew for
        // each case.
        int length = c.bufferSize;
        EXPECT_EQ(CSueDataManager::Instance().UpdateStructure("S", list, bytes.data(), length, false), c.result);
        EXPECT_EQ(length, c.lengthLeft);
    }
}

TEST(DataManagerTest, FirstDecodeBuildsTheCachedStructureAndFillsTheList)
{
    LoadDefinitions({{FiveBytes("")}, {}, {}});
    CSueDataManager& manager = CSueDataManager::Instance();
    SueElementList list;
    int length = 0;
    // Without data the structure is built and put into the list but not decoded; the result 1
    // reports that, not a size.
    EXPECT_EQ(manager.UpdateStructure("S", list, nullptr, length, false), 1);
    ASSERT_EQ(list.size(), 1u);
    // The list shares the cached object and holds no copy, so what is changed through the list
    // also shows in the cache.
    EXPECT_EQ(list.front(), manager.FindStructure("S", false));
    EXPECT_TRUE(static_cast<CSueStruct&>(*list.front()).m_bBuilt);

    // Five bytes of members, 1 as a little-endian 4-byte value and 7, then three bytes of padding
    // that must not show up in the text but do count in the result 8.
    const Bytes bytes = {1, 0, 0, 0, 7, 0xEE, 0xEE, 0xEE};
    length = 8;
    EXPECT_EQ(manager.UpdateStructure("S", list, bytes.data(), length, true), 8);
    EXPECT_EQ(Text(*list.front()), "a = 1\nb = 7\n");
    // The true passed as last argument can be read back after the call, while the flag for a
    // running update is down again.
    EXPECT_TRUE(manager.IsLoadDefault());
    EXPECT_FALSE(manager.IsCurrUpdate());
}

TEST(DataManagerTest, FailuresReturnZeroAndAreLoggedUnderTheOperation)
{
    LoadDefinitions({{FiveBytes(""), R"({"Self":{"me":{"d":"Self","t":"struct"}}})"}, {}, {}});
    CSueDataManager& manager = CSueDataManager::Instance();
    const Bytes bytes(8, 0);
    // A null logged text means that no warning may appear. Nothing is listed twice to check two
    // parts of its message, the operation and the reason. Self cannot be built because it contains
    // itself. The last case starts with a list whose first element is a plain value where a
    // structure is needed.
    struct Case {
        const char* name;
        SueElementList list;
        const char* logged;
        size_t listSize;
    } cases[] = {
        {"", {}, nullptr, 0},
        {"Nothing", {}, "CSueDataManager::UpdateStructure(", 0},
        {"Nothing", {}, "Can't find node  Nothing", 0},
        {"Self", {}, "Build multi struct failed", 1}, // stays in the list
        {"S", {std::make_shared<CSueVariant>("v", "unsigned char", "UINT8", 0)}, "node is null!!!", 1},
    };
    // Taken by non-const reference because the call may add to the case's list, whose size is
    // checked afterwards.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case, so that a message of an earlier case cannot satisfy a later one.
        TraceLogCapture log;
        int length = 8;
        EXPECT_EQ(manager.UpdateStructure(c.name, c.list, bytes.data(), length, false), 0);
        EXPECT_EQ(c.list.size(), c.listSize);
        // A failed call leaves the caller's length as it was.
        EXPECT_EQ(length, 8);
        const std::string text = log.Text();
        if (c.logged)
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    }
}

// Outer holds a union whose shown member a later decode of the same list keeps.
const Definitions kUnionDefs = {
    {R"({"Pair":{"p":{"d":"UINT8","t":"unsigned char"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Outer":{"x":{"d":"UINT16","t":"unsigned short"},"u":{"d":"U","t":"union"}}})"},
    {R"({"U":{"a":{"d":"unsigned char","t":"basic"},"s":{"d":"Pair","t":"struct"},)"
     R"("arr":{"d":"unsigned short","t":"basic","b":[2]}}})"},
    {}};

TEST(DataManagerTest, DecodeOfAFilledListReusesItsElements)
{
    LoadDefinitions(kUnionDefs);
    CSueDataManager& manager = CSueDataManager::Instance();
    SueElementList list;
    // x takes two bytes and u four, the size of its largest member arr, which makes the 6 bytes.
    // The union shows its first member a, so only the byte 1 of the four appears in the text.
    Bytes bytes = {5, 0, 1, 2, 3, 4};
    int length = 6;
    ASSERT_EQ(manager.UpdateStructure("Outer", list, bytes.data(), length, false), 6);
    const auto outer = std::static_pointer_cast<CSueStruct>(list.front());
    EXPECT_EQ(Text(*outer), "x = 5\nu.a = 1\n");

    // The choice of the shown member is kept in the union element itself, which is why decoding
    // the same list again must reuse the elements and not build new ones.
    auto& u = static_cast<CSueUnion&>(*outer->m_listMembers[1]);
    ASSERT_TRUE(u.SelectMemberByName("arr"));
    // Little-endian pairs: 0x0110 is 272 and 0x0220 is 544.
    bytes = {6, 0, 0x10, 0x01, 0x20, 0x02};
    length = 6;
    EXPECT_EQ(manager.UpdateStructure("Outer", list, bytes.data(), length, false), 6);
    ASSERT_EQ(list.size(), 1u);
    // The same object, not an equal one, so pointers such as outer and u stay valid across
    // decodes.
    EXPECT_EQ(list.front(), outer);
    EXPECT_EQ(Text(*outer), "x = 6\nu.arr [0] = 272\nu.arr [1] = 544\n");
    EXPECT_FALSE(manager.IsCurrUpdate());

    // A fresh list starts from the first member again.
    SueElementList fresh;
    // A first decode puts the cached structure into the list, and that one still has arr selected.
    // Clearing the tables makes the next decode build Outer anew, with a shown: 0x10 is 16.
    manager.ClearTables();
    length = 6;
    manager.UpdateStructure("Outer", fresh, bytes.data(), length, false);
    EXPECT_EQ(Text(*fresh.front()), "x = 6\nu.a = 16\n");
}

TEST(DataManagerTest, DecodeFromAStartPosition)
{
    LoadDefinitions({{FiveBytes("")}, {}, {}});
    CSueDataManager& manager = CSueDataManager::Instance();
    // The filler bytes before and after the structure would show up as wrong values if the start
    // were off.
    const Bytes bytes = {0xEE, 0xEE, 0xEE, 0xEE, 9, 0, 0, 0, 3, 0xEE, 0xEE, 0xEE};
    SueElementList list;
    // data points at the start position; the buffer ends startR bytes after it.
    EXPECT_EQ(manager.UpdateStructureWithIndex("S", list, bytes.data() + 4, 12, 8, false), 8);
    EXPECT_EQ(Text(*list.front()), "a = 9\nb = 3\n");
    // The element keeps its place as a count of bytes remaining, 8 here, and the offset follows
    // from the total: 12 - 8 = 4.
    EXPECT_EQ(list.front()->GetOffset(12), 4);

    TraceLogCapture log;
    // A start position is valid up to the total length; 13 of 12 and -1 both give 0, and the
    // operation is named in the log.
    EXPECT_EQ(manager.UpdateStructureWithIndex("S", list, bytes.data(), 12, 13, false), 0);
    EXPECT_EQ(manager.UpdateStructureWithIndex("S", list, bytes.data(), 12, -1, false), 0);
    // A valid position without data gives 1, as UpdateStructure does, and not the 0 of a failure.
    EXPECT_EQ(manager.UpdateStructureWithIndex("S", list, nullptr, 12, 4, false), 1);
    EXPECT_NE(log.Text().find("CSueDataManager::UpdateStructureWithIndex("), std::string::npos);
}

TEST(DataManagerTest, CachedBufferAccessByRemainingCount)
{
    CSueDataManager& manager = CSueDataManager::Instance();
    Bytes source = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SueElementList list;
    // Positions in the cached buffer are counted from its end: n stands for the byte with n bytes
    // left from it on. Of 10 bytes, 10 is the first and 1 the last.
    manager.SetListsAndData(&list, source.data(), 10);
    source[0] = 0xAA; // the manager keeps its own copy
    EXPECT_EQ(manager.GetCachedLength(), 10);
    ASSERT_NE(manager.GetCachedData(10), nullptr);
    EXPECT_EQ(*manager.GetCachedData(10), 0);
    EXPECT_EQ(*manager.GetCachedData(1), 9);
    // 0 is allowed and gives the position just past the last byte. It must not be read, but it
    // serves as the end of a range, as in the comparisons below.
    EXPECT_EQ(manager.GetCachedData(0), manager.GetCachedData(10) + 10);
    // Counts above the length or below zero have no position in the buffer and give null.
    EXPECT_EQ(manager.GetCachedData(11), nullptr);
    EXPECT_EQ(manager.GetCachedData(-1), nullptr);

    // Five bytes despite the name, because a call below passes a length of 5.
    const uint8_t four[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // With 4 bytes left the write starts at offset 10 - 4 = 6 and fills the buffer exactly to its
    // end.
    manager.UpdateCachedData(4, four, 4);
    EXPECT_EQ(Bytes(manager.GetCachedData(10), manager.GetCachedData(0)),
              (Bytes{0, 1, 2, 3, 4, 5, 0xA1, 0xA2, 0xA3, 0xA4}));

    // A snapshot, since each of the calls that follow must leave the buffer as it is.
    const Bytes before(manager.GetCachedData(10), manager.GetCachedData(0));
    TraceLogCapture log;
    // Five bytes do not fit where four are left. The write is refused as a whole and not cut to
    // four.
    manager.UpdateCachedData(4, four, 5);
    manager.UpdateCachedData(11, four, 1);
    manager.UpdateCachedData(-1, four, 1);
    manager.UpdateCachedData(4, nullptr, 4);
    manager.UpdateCachedData(4, four, 0);
    EXPECT_EQ(Bytes(manager.GetCachedData(10), manager.GetCachedData(0)), before);
    const std::string text = log.Text();
    EXPECT_NE(text.find("CSueDataManager::UpdateCachedData("), std::string::npos) << text;
    // The message is matched to the letter, including its double space.
    EXPECT_NE(text.find("Index 4 and data len 5 exceed total  data len 10"), std::string::npos) << text;
    EXPECT_NE(text.find("Index 11 exceed total data len 10"), std::string::npos) << text;

    // Without data only the list changes.
    SueElementList other;
    // With null data the length 3 is ignored too, and the ten bytes stay.
    manager.SetListsAndData(&other, nullptr, 3);
    EXPECT_EQ(manager.GetCachedLength(), 10);
    EXPECT_EQ(Bytes(manager.GetCachedData(10), manager.GetCachedData(0)), before);
    // Data that is not null with a length of 0 does replace the buffer, by an empty one.
    manager.SetListsAndData(nullptr, source.data(), 0);
    EXPECT_EQ(manager.GetCachedLength(), 0);
    EXPECT_EQ(manager.GetCachedData(1), nullptr);
}

// Outer: x, first (Mid holding an Inner), second (Inner), leaves (Leaf[2]), u (U), vals[3].
const Definitions kTreeDefs = {
    {R"({"Inner":{"a":{"d":"UINT16","t":"unsigned short"},"b":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Mid":{"deep":{"d":"Inner","t":"struct"}}})",
     R"({"Leaf":{"v":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Pair":{"p":{"d":"UINT8","t":"unsigned char"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Outer":{"x":{"d":"UINT8","t":"unsigned char"},"first":{"d":"Mid","t":"struct"},)"
     R"("second":{"d":"Inner","t":"struct"},"leaves":{"d":"Leaf","t":"struct","b":2},)"
     R"("u":{"d":"U","t":"union"},"vals":{"d":"UINT16","t":"unsigned short","b":3}}})"},
    {R"({"U":{"a":{"d":"unsigned char","t":"basic"},"s":{"d":"Pair","t":"struct"},)"
     R"("arr":{"d":"unsigned short","t":"basic","b":[2]}}})"},
    {}};

// Outer's bytes: x, pad, first.deep (a, b, pad), second (a, b, pad), leaves, u, vals.
const Bytes kTreeBytes = {1,    0xEE, 0x02, 0x01, 3,    0xEE, 0x04, 0x01, 5, 0xEE, 6,
                          7,    0x11, 0x22, 0x33, 0x44, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00};

// Decodes kTreeBytes as an Outer before each test, so that the tests can search the tree and
// decode parts of it again. The manager is a single shared instance, so the definitions and the
// list are set up anew each time.
class DecodedTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadDefinitions(kTreeDefs);
        int length = static_cast<int>(kTreeBytes.size());
        // The members end without trailing padding: u lies at 12 to 15 and vals at 16 to 21, which
        // makes 22 bytes and leaves a length of 0. A failure here ends SetUp and keeps the test
        // body from running.
        ASSERT_EQ(m_manager.UpdateStructure("Outer", m_list, kTreeBytes.data(), length, false), 22);
        ASSERT_EQ(length, 0);
        // ChangeUnion and ChangeElement get no list as an argument and search the one set here, so
        // this has to follow the decode that fills it.
        m_manager.SetListsAndData(&m_list, kTreeBytes.data(), static_cast<int>(kTreeBytes.size()));
        m_outer = std::static_pointer_cast<CSueStruct>(m_list.front());
    }
    // The manager outlives the test, so its pointer to m_list must be dropped before the list is
    // destroyed.
    void TearDown() override { m_manager.SetListsAndData(nullptr, nullptr, 0); }

    // The index follows the order in Outer: 0 x, 1 first, 2 second, 3 leaves, 4 u, 5 vals. A wrong
    // index throws instead of reading past the end.
    SueElementPtr Member(size_t index) const { return m_outer->m_listMembers.at(index); }
    SueElementPtr Deep() const { return static_cast<CSueStruct&>(*Member(1)).m_listMembers.at(0); }
    // The items of leaves are structures of their own, held by the array element and not by Outer
    // directly.
    SueElementPtr Leaf(size_t index) const { return static_cast<CSueArray&>(*Member(3)).m_vecItems.at(index); }

    CSueDataManager& m_manager = CSueDataManager::Instance();
    SueElementList m_list;
    std::shared_ptr<CSueStruct> m_outer;
};

// Pins the starting values, so that a failure in the tests below can be told from a tree that was
// decoded wrongly to begin with.
TEST_F(DecodedTreeTest, TheFixtureDecodes)
{
    EXPECT_EQ(Text(*m_outer), "x = 1\nfirst.deep.a = 258\nfirst.deep.b = 3\nsecond.a = 260\nsecond.b = 5\n"
                              "leaves [0].v = 6\nleaves [1].v = 7\nu.a = 17\nvals [0] = 1\nvals [1] = 2\nvals [2] = 3\n");
}

TEST_F(DecodedTreeTest, FindElementByTypeAndParent)
{
    // The parent is compared with the name of the enclosing element: Inner is found under first
    // but not under Mid, which is only the type of first, nor under deep, its own name. OUTER does
    // match the top structure. Inner under Outer gives second, because deep lies one level further
    // down.
    struct Case {
        const char* name;
        const char* parent;
        // For an array of structures this chooses between its first item and the array element
        // itself.
        bool returnArray;
        std::function<SueElementPtr()> expected;
        // What the search reports about its find: 0 for a structure or an array of structures, 3
        // for a union, 4 for an array of basic values.
        int kind;
    } const cases[] = {
        {"inner", "", false, [this] { return Deep(); }, 0}, // depth first, letter case aside
        {"Inner", "OUTER", false, [this] { return Member(2); }, 0},
        {"Inner", "first", false, [this] { return Deep(); }, 0}, // the label of deep's parent
        {"Inner", "deep", false, [] { return SueElementPtr(); }, -7},
        {"Inner", "Mid", false, [] { return SueElementPtr(); }, -7},
        {"Mid", "Outer", false, [this] { return Member(1); }, 0},
        {"Leaf", "", false, [this] { return Leaf(0); }, 0},
        {"Leaf", "", true, [this] { return Member(3); }, 0},
        {"U", "Outer", false, [this] { return Member(4); }, 3},
        {"u", "", false, [this] { return Member(4); }, 3},
        {"Pair", "", false, [this] { return static_cast<CSueUnion&>(*Member(4)).m_listMembers.at(1); }, 0},
        {"vals", "", false, [this] { return Member(5); }, 4},
        {"vals ", "Outer", false, [this] { return Member(5); }, 4},
        {"VALS", "", false, [] { return SueElementPtr(); }, -7}, // array names match exactly
        {"vals", "Nope", false, [] { return SueElementPtr(); }, -7},
        {"Unknown", "", false, [] { return SueElementPtr(); }, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " under " + c.parent + (c.returnArray ? ", array" : ""));
        // A value that no successful case expects, so that a failed search can be seen to leave
        // the caller's variable alone.
        int kind = -7;
        EXPECT_EQ(m_manager.FindElement(nullptr, m_list, kind, c.name, c.parent, c.returnArray), c.expected());
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(DecodedTreeTest, FindStructOverElementByTypeInstanceOrIndexedName)
{
    // Both type names and member names are accepted, without regard to letter case. Pair is found
    // although the union shows a at that moment, so members that are not shown are searched too.
    const std::pair<const char*, std::function<SueElementPtr()>> cases[] = {
        {"Outer", [this] { return m_outer; }},
        {"SECOND", [this] { return Member(2); }},
        {"deep", [this] { return Deep(); }},
        {"Pair", [this] { return static_cast<CSueUnion&>(*Member(4)).m_listMembers.at(1); }},
        {"Nothing", [] { return SueElementPtr(); }},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_manager.FindStructOverElement(name, m_list), expected());
    }
    // The type name with an index in brackets finds the first structure of that type.
    EXPECT_EQ(m_manager.FindStructOverElement("Leaf[1]", m_list), Leaf(0));
    // An empty list gives null here; falling back to the cache is left to FindStructByName.
    EXPECT_EQ(m_manager.FindStructOverElement("Leaf", {}), nullptr);

    // With a list the decoded structure first, else the cached one.
    EXPECT_EQ(m_manager.FindStructByName("second", &m_list), Member(2));
    // Without a list there is nothing decoded to search, so the result is the cached definition
    // itself.
    EXPECT_EQ(m_manager.FindStructByName("Leaf", nullptr), m_manager.FindStructure("Leaf", false));
    // The search goes depth first, so the Inner inside first comes before second.
    EXPECT_EQ(m_manager.FindStructByName("Inner", &m_list), Deep());
    SueElementList empty;
    // A list that does not hold the structure leads to the cached one as well, so a non-null
    // result need not be a decoded element.
    EXPECT_EQ(m_manager.FindStructByName("Inner", &empty), m_manager.FindStructure("Inner", false));
}

TEST_F(DecodedTreeTest, ChangeUnionShowsAndDecodesAnotherMember)
{
    auto& u = static_cast<CSueUnion&>(*Member(4));
    // The count of bytes from the union's start to the end of the data: u is at offset 12 of 22,
    // so 10. The same count finds its bytes in the cached buffer.
    const int r = u.m_nRemain;
    ASSERT_EQ(r, 10);
    const int length = m_manager.GetCachedLength();
    const uint8_t* at = m_manager.GetCachedData(r);

    auto shown = m_manager.ChangeUnion("U", "Outer", "s", at, length, r);
    // The result is the union, not the member that was chosen; that one is reached through
    // m_pCurMember.
    ASSERT_EQ(shown, Member(4));
    EXPECT_EQ(u.GetCurMemberName(), "s");
    // The union's bytes are 0x11, 0x22, 0x33 and 0x44, and Pair takes the first two, 17 and 34.
    EXPECT_EQ(Text(*u.m_pCurMember), "s.p = 17\ns.q = 34\n");

    shown = m_manager.ChangeUnion("U", "", "arr", at, length, r);
    ASSERT_EQ(shown, Member(4));
    // FormatText takes the text passed in as a prefix for each line and leaves the finished lines
    // in the same string. As little-endian pairs the values are 0x2211 = 8721 and 0x4433 = 17459.
    std::string text = "x.";
    u.m_pCurMember->FormatText(text);
    EXPECT_EQ(text, "x.arr [0] = 8721\nx.arr [1] = 17459\n");

    // A scalar member is decoded as well: the union itself is decoded again.
    static_cast<CSueVariant&>(*u.m_listMembers.at(0)).m_strValue.clear();
    // The stored text of a was cleared just before, so the 17 checked below can only come from a
    // new decode.
    EXPECT_EQ(m_manager.ChangeUnion("U", "", "a", at, length, r), Member(4));
    EXPECT_EQ(u.GetCurMemberName(), "a");
    EXPECT_EQ(Text(*u.m_pCurMember), "a = 17\n");

    // A parent that does not match gives null, and so does Inner, which is a structure and not a
    // union.
    EXPECT_EQ(m_manager.ChangeUnion("U", "Other", "s", at, length, r), nullptr);
    EXPECT_EQ(m_manager.ChangeUnion("Inner", "", "s", at, length, r), nullptr);
    EXPECT_EQ(m_manager.ChangeUnion("U", "", "", at, length, r), nullptr);
    m_manager.SetListsAndData(nullptr, nullptr, 0);
    // The call worked before with the same names; with the list gone there is nothing to search.
    EXPECT_EQ(m_manager.ChangeUnion("U", "", "s", at, length, r), nullptr);
}

TEST_F(DecodedTreeTest, ChangeElementDecodesOneStructureOrArrayAgain)
{
    // 0x34 and 0x12 make 0x1234 = 4660, 9 goes to b and the last byte is padding. Naming Outer as
    // parent selects second; without it the Inner inside first would be found.
    const Bytes inner = {0x34, 0x12, 9, 0xEE};
    EXPECT_EQ(m_manager.ChangeElement("Inner", "Outer", inner.data(), 4, false), Member(2));
    EXPECT_EQ(Text(*Member(2)), "second.a = 4660\nsecond.b = 9\n");

    // The three values are decoded from a buffer of their own, which starts at the element and not
    // at Outer.
    const Bytes vals = {7, 0, 8, 0, 9, 0};
    EXPECT_EQ(m_manager.ChangeElement("vals", "", vals.data(), 6, false), Member(5));
    std::string text;
    Member(5)->FormatText(text);
    EXPECT_EQ(text, "vals [0] = 7\nvals [1] = 8\nvals [2] = 9\n");

    // An array of structures is decoded inside a structure named after its item type.
    const Bytes leaves = {0x51, 0x52};
    EXPECT_EQ(m_manager.ChangeElement("Leaf", "", leaves.data(), 2, true), Member(3));
    // Each item takes one byte, 0x51 = 81 and 0x52 = 82. The array itself is returned, and its
    // items are still the same objects.
    EXPECT_EQ(Text(*Leaf(0)), "leaves [0].v = 81\n");
    EXPECT_EQ(Text(*Leaf(1)), "leaves [1].v = 82\n");

    // Found but no data: nothing is decoded.
    EXPECT_EQ(m_manager.ChangeElement("Mid", "", nullptr, 0, false), Member(1));
    // The values are those of the first decode, so the element was found and returned with its old
    // contents.
    EXPECT_EQ(Text(*Deep()), "deep.a = 258\ndeep.b = 3\n");
    EXPECT_EQ(m_manager.ChangeElement("Unknown", "", inner.data(), 4, false), nullptr);
    EXPECT_EQ(m_manager.ChangeElement("", "", inner.data(), 4, false), nullptr);
}

} // namespace
