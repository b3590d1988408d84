// Basic values, bit fields and enumerations: sizes and signedness from the type texts,
// values and their texts from the bytes.
#include "SueTestSupport.h"

#include "Sue/CNodeEnum.h"
#include "Sue/CNodeUnion.h"
#include "Sue/CSueEnum.h"
#include "Sue/CSuePair.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace suetest;

namespace {

// A structure member description as the definition parser leaves it.
CNodeStruct Member(const std::string& name, const std::string& t, const std::string& d = "X", int bits = 0)
{
    CNodeStruct node;
    node.m_strName = "T";
    node.m_strMemberName = name;
    node.m_strType = t;
    node.m_strDeclType = d;
    // A single dimension of 1 describes one value and not an array, so decoding yields one entry
    // in m_vecValues.
    node.m_vecDims = {1};
    node.m_nBits = bits;
    return node;
}

// The data manager is one shared instance, so the setting is reset before and after each test. A
// test that switches it on cannot affect those that follow, even when it fails.
class ScalarTest : public ::testing::Test {
protected:
    void SetUp() override { CSueDataManager::Instance().SetFixedParamSize(false); }
    void TearDown() override { CSueDataManager::Instance().SetFixedParamSize(false); }
};

struct ScalarCase {
    const char* t;
    const char* d;
    Bytes bytes;
    int size;
    bool isSigned;
    const char* value;
    const char* itemText; // the per-value text; null: the same as value
};

// One-byte values add a character to their item text: 0x41 gives "65 (A)", control bytes and 0x80
// give a dot, and 0xFF gives the UTF-8 form of U+00FF. Wider values show just the number.
TEST_F(ScalarTest, TypeTextGivesSizeSignAndValueText)
{
    // The bytes are little-endian: 0x01, 0x80 is 0x8001, which is -32767 as a signed short. A long
    // takes 4 bytes here, as does a pointer, whatever it points to.
    const ScalarCase cases[] = {
        {"unsigned char", "UINT8", {0x41}, 1, false, "65", "65 (A)"},
        {"char", "CHAR", {0xFF}, 1, true, "-1", "-1 (\xC3\xBF)"},
        {"signed char", "INT8", {0x80}, 1, true, "-128", "-128 (.)"},
        {"unsigned char", "UINT8", {0x0A}, 1, false, "10", "10 (.)"},
        {"Int8", "Int8", {0x7F}, 1, true, "127", "127 (.)"},
        {"short", "INT16", {0xFF, 0xFF}, 2, true, "-1", nullptr},
        {"unsigned short", "UINT16", {0xFF, 0xFF}, 2, false, "65535", nullptr},
        {"unsigned short", "UINT16", {0x34, 0x12}, 2, false, "4660", nullptr},
        {"int", "INT32", {0xFF, 0xFF, 0xFF, 0xFF}, 4, true, "-1", nullptr},
        {"unsigned int", "UINT32", {0x78, 0x56, 0x34, 0x12}, 4, false, "305419896", nullptr},
        {"long", "LONG", {0xFE, 0xFF, 0xFF, 0xFF}, 4, true, "-2", nullptr},
        {"unsigned long", "ULONG", {0xFF, 0xFF, 0xFF, 0xFF}, 4, false, "4294967295", nullptr},
        // "short" is looked for before "int": a C short.
        {"short int", "INT16", {0x01, 0x80}, 2, true, "-32767", nullptr},
        {"unsigned short int", "UINT16", {0xFF, 0xFF}, 2, false, "65535", nullptr},
        {"short *", "PSHORT", {0x01, 0x00, 0x00, 0x80}, 4, true, "-2147483647", nullptr},
        {"unsigned long long", "UINT64", Bytes(8, 0xFF), 8, false, "18446744073709551615", nullptr},
        {"long long", "INT64", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, true, "-2", nullptr},
        {"long64", "INT64", {0x01, 0, 0, 0, 0, 0, 0, 0}, 8, true, "1", nullptr},
        {"unsigned long64", "UINT64", {0, 0, 0, 0, 0, 0, 0, 0x80}, 8, false, "9223372036854775808", nullptr},
        // Words the library does not size are read as one byte.
        {"float", "FLOAT", {0x42}, 1, true, "66", "66 (B)"},
        {"double", "DOUBLE", {0x43}, 1, true, "67", "67 (C)"},
        {"BOOL", "BOOL", {0x01}, 1, true, "1", "1 (.)"},
        {"void", "pointer", {0x01, 0x02, 0x03, 0x04}, 4, true, "67305985", nullptr},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(std::string(c.t) + " / " + c.d);
        auto value = std::make_shared<CSueVariant>(Member("v", c.t, c.d));
        EXPECT_EQ(value->m_nLen, c.size);
        EXPECT_EQ(value->m_nSize, c.size);
        EXPECT_EQ(value->m_bSigned, c.isSigned);
        // An empty format goes with one-byte values, whose text is made differently from that of
        // the wider ones.
        EXPECT_EQ(value->m_strFormat.empty(), c.size == 1);
        EXPECT_EQ(Decode(*value, c.bytes), c.size);
        EXPECT_EQ(value->m_strValue, c.value);
        ASSERT_EQ(value->m_vecValues.size(), 1u);
        EXPECT_EQ(value->m_vecValues[0], c.itemText ? c.itemText : c.value);
        // The text of the tree uses the plain value, without the character that the item text
        // adds.
        EXPECT_EQ(Text(*value), std::string("v = ") + c.value + "\n");
    }
}

// A union definition puts the C type into d and the kind of member into t. The constructor for
// union nodes therefore swaps the two, and the size follows from d: "basic" with "unsigned short"
// gives 2.
TEST_F(ScalarTest, UnionMembersTakeTheirCTypeFromD)
{
    const struct {
        const char* kind;
        const char* d;
        int size;
    } cases[] = {
        {"pointer", "void", 4},
        {"basic", "unsigned short", 2},
        {"basic", "char *", 4}, // a pointer to characters is a pointer, not a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.d);
        CNodeUnion node;
        node.m_strMemberName = "m";
        node.m_strType = c.kind;
        node.m_strDeclType = c.d;
        node.m_vecDims = {1};
        CSueVariant value(node);
        EXPECT_EQ(value.m_nLen, c.size);
        EXPECT_EQ(value.m_strDeclType, c.kind);
        EXPECT_EQ(value.m_strType, c.d);
    }
}

TEST_F(ScalarTest, FixedParameterSizeReadsEveryValueAsSignedFourBytes)
{
    // The setting must be on before the value is constructed, because length, sign and format are
    // already fixed before the first decode.
    CSueDataManager::Instance().SetFixedParamSize(true);
    auto value = std::make_shared<CSueVariant>(Member("v", "unsigned char"));
    EXPECT_EQ(value->m_nLen, 4);
    EXPECT_TRUE(value->m_bSigned);
    EXPECT_EQ(value->m_strFormat, "%d");
    EXPECT_EQ(Decode(*value, Bytes(4, 0xFF)), 4);
    EXPECT_EQ(value->m_strValue, "-1");
}

TEST_F(ScalarTest, CursorAlignsFromTheBufferStart)
{
    // Each byte equals its own offset, so the decoded number tells where it was read: 0x0B0A0908
    // can come from offset 8 alone.
    const Bytes bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const int length = static_cast<int>(bytes.size());
    const struct {
        int offset;
        int valueAt;
    } cases[] = {{0, 0}, {5, 8}, {8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        CSueVariant value(Member("v", "unsigned int"));
        // The start position is given as the bytes left up to the end. Offset 5 means 11
        // remaining; the value is padded to 8 and ends at 12, which leaves 4.
        int remaining = length - c.offset;
        value.Decode(nullptr, bytes.data() + length, length, remaining);
        EXPECT_EQ(value.GetOffset(length), c.offset) << "the offset is taken before the padding";
        EXPECT_EQ(remaining, length - c.valueAt - 4);
        EXPECT_EQ(value.m_strValue, std::to_string(c.valueAt | (c.valueAt + 1) << 8 | (c.valueAt + 2) << 16 |
                                                   (c.valueAt + 3) << 24));
    }
}

TEST_F(ScalarTest, PackedValueTakesItsWholeStep)
{
    CSueVariant value(Member("v", "unsigned char"));
    // The step of 4 applies to both alignment and size. From offset 2 the cursor goes to 4, reads
    // 0x21, which is 33, and moves on to 8, leaving 1 of the 9 bytes.
    value.m_nPacked = 4;
    const Bytes bytes = {9, 9, 9, 9, 0x21, 0xEE, 0xEE, 0xEE, 0x22};
    int remaining = 7; // offset 2: padded to 4
    value.Decode(nullptr, bytes.data() + bytes.size(), static_cast<int>(bytes.size()), remaining);
    EXPECT_EQ(value.m_strValue, "33");
    EXPECT_EQ(remaining, 1);
}

TEST_F(ScalarTest, ValueWithoutNameConsumesNothing)
{
    CSueVariant value(Member("", "unsigned int"));
    // A number that no decode of 4 bytes would store, so finding it again shows that the field was
    // not written.
    value.m_nRemain = 77;
    const Bytes bytes(4, 1);
    int remaining = 4;
    EXPECT_EQ(value.Decode(nullptr, bytes.data() + 4, 4, remaining), 4);
    EXPECT_EQ(remaining, 4);
    EXPECT_EQ(value.m_nRemain, 77);
}

// Bit fields are decoded by their structure, which keeps the bits used between them.
struct BitField {
    const char* name;
    const char* t;
    int bits; // 0: an ordinary member
};

// The size from Build and the bytes consumed are listed separately because the two can differ for
// bit fields.
struct BitCase {
    const char* title;
    std::vector<BitField> fields;
    Bytes bytes;
    std::vector<const char*> values;
    int buildSize;
    int consumed;
};

// A field takes the lowest free bits of the current unit: in 0xAB the low 3 bits are 3 and the
// upper 5 are 21. A field that does not fit into what is left starts a new unit, as the 6 bits
// after 4 do.
TEST_F(ScalarTest, BitFieldsFillUnitsFromTheLowBits)
{
    // In 0xB234 the low 12 bits are 0x234 = 564, the next 3 are 3 and the top one is 1. Two 12-bit
    // fields take a 2-byte unit each, and the 4 bytes are rounded up to a multiple of 3, hence 6.
    // Padding is recognised by its name in any case of letters, and narrow signed fields are not
    // sign-extended.
    const BitCase cases[] = {
        {"3 and 5 bits share one byte", {{"a", "unsigned char", 3}, {"b", "unsigned char", 5}}, {0xAB}, {"3", "21"}, 1, 1},
        {"6 bits do not fit after 4: the next byte",
         {{"a", "unsigned char", 4}, {"b", "unsigned char", 6}},
         {0x5A, 0xFF},
         {"10", "63"},
         2,
         2},
        {"3, 3 and 2 bits", {{"a", "unsigned char", 3}, {"b", "unsigned char", 3}, {"c", "unsigned char", 2}},
         {0b10'011'101}, {"5", "3", "2"}, 1, 1},
        {"a trailing 6-bit field", {{"a", "unsigned char", 0}, {"b", "unsigned char", 6}}, {0x07, 0x3F},
         {"7", "63"}, 2, 2},
        {"4 and 28 bits in one 4-byte unit", {{"a", "unsigned int", 4}, {"b", "unsigned int", 28}},
         {0x21, 0x43, 0x65, 0x87}, {"1", "141972530"}, 4, 4},
        {"12, 3 and 1 bits, then a whole value",
         {{"paramId", "unsigned short", 12}, {"rsvd", "unsigned short", 3}, {"lf", "unsigned short", 1},
          {"valOrLen", "unsigned short", 0}},
         {0x34, 0xB2, 0x78, 0x56},
         {"564", "3", "1", "22136"},
         4,
         4},
        // Build counts the two fields as 3 bytes (and aligns to 3); the decoder puts the second
        // into a unit of its own.
        {"two 12-bit fields", {{"a", "unsigned short", 12}, {"b", "unsigned short", 12}},
         {0x21, 0x03, 0x54, 0x06, 0, 0}, {"801", "1620"}, 3, 6},
        {"padding uses its bits and shows nothing", {{"PadDing", "unsigned char", 4}, {"x", "unsigned char", 4}},
         {0xF5}, {"", "15"}, 1, 1},
        {"PADDING in capitals", {{"PADDING", "unsigned short", 4}, {"x", "unsigned short", 12}}, {0xFF, 0xFF},
         {"", "4095"}, 2, 2},
        {"a signed field narrower than a byte shows its bits", {{"s", "char", 3}, {"t", "char", 5}}, {0xFF},
         {"7", "31"}, 1, 1},
        {"a field wider than its unit shows 0", {{"w", "unsigned char", 12}}, {0xFF, 0xFF, 0xFF}, {"0"}, 2, 3},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(c.title);
        auto structure = std::make_shared<CSueStruct>("Bits");
        // Members are added in the order of the fields, which decides the bits each one gets.
        for (const BitField& f : c.fields)
            structure->AddMember(std::make_shared<CSueVariant>(Member(f.name, f.t, "X", f.bits)));
        // Build comes before decoding, and its size is checked before any bytes are read.
        ASSERT_TRUE(structure->Build(nullptr));
        EXPECT_EQ(structure->m_nSize, c.buildSize);
        EXPECT_EQ(Decode(*structure, c.bytes), c.consumed);
        ASSERT_EQ(structure->m_listMembers.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            const auto& value = static_cast<const CSueVariant&>(*structure->m_listMembers[i]);
            EXPECT_EQ(value.m_strValue, c.values[i]) << value.m_strName;
            if (value.m_nBits > 0) {
                // The item text needs only to begin with the value, since more may follow it.
                // Padding has an empty value, so the comparison holds for it as well.
                EXPECT_EQ(value.m_vecValues[0].substr(0, value.m_strValue.size()), value.m_strValue);
            }
        }
    }
}

TEST(ExtractBitsTest, FailsOutsideTheUnit)
{
    // With all bits set, a result of 0 can only mean that the request was refused. The arguments
    // after the unit are its size in bytes, the width of the field and the bit at which it ends,
    // so width 4 ending at 16 gives 15.
    const uint8_t unit[2] = {0xFF, 0xFF};
    EXPECT_EQ(CSueVariant::ExtractBits(unit, 2, 4, 16), 15u);
    EXPECT_EQ(CSueVariant::ExtractBits(unit, 2, 5, 4), 0u) << "wider than its end bit";
    EXPECT_EQ(CSueVariant::ExtractBits(unit, 2, 4, 17), 0u) << "ends beyond the unit";
}

// An enumeration with the given values, named E0, E1 ...
std::shared_ptr<CSueEnum> MakeEnum(const std::vector<int>& values, const std::string& name = "E")
{
    CNodeEnum node;
    node.m_strName = name;
    auto enumeration = std::make_shared<CSueEnum>(node);
    // One node carries all enumerators and is overwritten in each pass, so AddPair has to take
    // over the name and value during the call.
    for (size_t i = 0; i < values.size(); ++i) {
        node.m_strItemName = "E" + std::to_string(i);
        node.m_nItemValue = values[i];
        enumeration->AddPair(node);
    }
    return enumeration;
}

// The width is the smallest of 1, 2 and 4 bytes that holds both ends of the range, signed if there
// is a negative value and unsigned otherwise. So 0 to 65535 fits 2 bytes, while -1 to 40000 needs
// 4 because 40000 exceeds a signed short.
TEST(EnumWidthTest, SmallestWidthThatHoldsTheEnumerators)
{
    const struct {
        std::vector<int> values;
        int mode;
        int width;
    } cases[] = {
        {{0, 300}, 0, 2},
        {{-1, 100}, 0, 1},
        {{-200, 100}, 0, 2},
        {{-1, 40000}, 0, 4},
        {{0, 65535}, 0, 2},
        {{0, 65536}, 0, 4},
        {{0, 255}, 0, 1},
        {{0, 256}, 0, 2},
        {{-129, 0}, 0, 2},
        {{-128, 127}, 0, 1},
        {{-128, 128}, 0, 2},
        {{-32768, 32767}, 0, 2},
        {{-32769, 0}, 0, 4},
        {{}, 0, 1},
        // A mode above 0 raises the minimum width to 1 << mode.
        {{0, 3}, 1, 2},
        {{0, 3}, 2, 4},
        {{-1, 3}, 1, 2},
        {{0, 300}, 1, 2},
        {{0, 300}, 2, 4},
        {{-200, 100}, 2, 4},
        {{0, 70000}, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + " mode " + std::to_string(c.mode));
        const auto enumeration = MakeEnum(c.values);
        EXPECT_EQ(CSueEnum::ValueWidth(enumeration->m_nMinValue, enumeration->m_nMaxValue, c.mode), c.width);
        // FindEnumSize and the variant are given no mode, and their sizes match mode 0.
        if (c.mode == 0) {
            EXPECT_EQ(CSueDataManager::FindEnumSize(*enumeration), c.width);
            EXPECT_EQ(CSueEnumVariant(enumeration, "v").m_nSize, c.width);
        }
    }
    // The limits start crossed over, so the first enumerator added replaces both. Code that uses
    // them must allow for an enumeration without enumerators, whose width is 1.
    const auto empty = MakeEnum({});
    EXPECT_EQ(empty->m_nMinValue, INT_MAX);
    EXPECT_EQ(empty->m_nMaxValue, INT_MIN);
}

TEST(EnumTest, EnumeratorsAreFoundByNameAndValue)
{
    const auto e = MakeEnum({5, 7, 5});
    EXPECT_EQ(e->GetValueByName("E1"), 7);
    EXPECT_EQ(e->GetValueByName("nope"), -1);
    EXPECT_EQ(e->FindPairByValue(5)->m_strName, "E0") << "the first of two equal values";
    EXPECT_EQ(e->FindPairByValue(6), nullptr);
    EXPECT_TRUE(e->SelectPairByName("E2"));
    EXPECT_EQ(e->m_pCurPair->m_strName, "E2");
    // The result is false, yet the selection still changes: E2 was current before and E0 is
    // afterwards.
    EXPECT_FALSE(e->SelectPairByName("nope"));
    EXPECT_EQ(e->m_pCurPair->m_strName, "E0") << "an unknown name selects the first";
    EXPECT_EQ(e->m_nMinValue, 5);
    EXPECT_EQ(e->m_nMaxValue, 7);
}

TEST(EnumTest, DecodedValueShowsItsEnumeratorOrItsNumber)
{
    // E0 is -1, E1 is 0 and E2 is 1, a range that fits one byte.
    const auto e = MakeEnum({-1, 0, 1});
    auto value = std::make_shared<CSueEnumVariant>(e, "state  (E)");
    ASSERT_EQ(value->m_nSize, 1);

    EXPECT_EQ(Decode(*value, {0x01}), 1);
    // The label "state  (E)" appears without its type part.
    EXPECT_EQ(Text(*value), "state = E2\n");
    ASSERT_TRUE(e->m_pCurPair);
    EXPECT_EQ(e->m_pCurPair->m_strName, "E2") << "the definition follows the last decode";

    // One byte 0xFF is 255, not -1: no enumerator matches, and the number shows even
    // though the enumeration has a current enumerator.
    EXPECT_EQ(Decode(*value, {0xFF}), 1);
    EXPECT_EQ(value->m_pCurPair, nullptr);
    EXPECT_EQ(value->m_nRawValue, 255);
    EXPECT_EQ(Text(*value), "state = 255\n");

    const auto wide = MakeEnum({0, 300});
    CSueEnumVariant w(wide, "w");
    ASSERT_EQ(w.m_nSize, 2);
    auto widePtr = std::make_shared<CSueEnumVariant>(w);
    // 0x2C, 0x01 is 300. One byte alone would give 44, which has no enumerator.
    EXPECT_EQ(Decode(*widePtr, {0x2C, 0x01}), 2);
    EXPECT_EQ(widePtr->ValueText(), "E1");
}

TEST(EnumTest, ValueNotDecodedYetShowsTheDefinitionsCurrentEnumerator)
{
    const auto e = MakeEnum({3, 4});
    CSueEnumVariant fresh(e, "f");
    // A new enumeration has nothing selected, so this check has to come before SelectPairByName
    // below.
    EXPECT_EQ(fresh.ValueText(), "0") << "no current enumerator: the raw number";
    e->SelectPairByName("E1");
    CSueEnumVariant other(e, "g");
    EXPECT_EQ(other.ValueText(), "E1");
    const auto none = MakeEnum({});
    CSueEnumVariant empty(none, "h");
    EXPECT_EQ(empty.ValueText(), "0");
}

TEST(EnumTest, EnumerationAndEnumeratorTakeNoBytes)
{
    const auto e = MakeEnum({1});
    const Bytes bytes = {1, 2};
    int remaining = 2;
    EXPECT_EQ(e->Decode(nullptr, bytes.data() + 2, 2, remaining), 0);
    EXPECT_EQ(e->m_listPairs.front()->Decode(nullptr, bytes.data() + 2, 2, remaining), 0);
    EXPECT_EQ(remaining, 2);
    EXPECT_TRUE(e->Build(nullptr));
    // Starting from a text that is not empty shows both an unwanted addition and an unwanted
    // clearing.
    std::string text = "x";
    e->FormatText(text);
    EXPECT_EQ(text, "x");
}

} // namespace
