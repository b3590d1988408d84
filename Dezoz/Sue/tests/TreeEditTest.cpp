// Values typed or chosen in the rows land in the cached buffer exactly where and as python's
// struct module packs them; a union switched to another member shows what a fresh decode of
// the same bytes with that member shows.
#include <SueTreeTestSupport.h>

#include "platform/CProcessRunner.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace suetest;

namespace {

// Lower-case digits without separators, the form in which the answers of the python script are
// compared.
std::string Hex(const Bytes& bytes)
{
    std::string hex;
    for (uint8_t b : bytes) {
        // Two digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    // The bytes are taken in pairs of digits, and a single digit left at the end is dropped.
    // std::stoi throws if a pair does not start with a hexadecimal digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Requests to python's struct module, answered in one run.
class StructOracle {
public:
    // The result is the index of the answer, which can be read once Run has finished. Requests
    // added after Run are not sent.
    size_t Pack(const std::string& format, const std::vector<long long>& values)
    {
        return Add(PackRequest(format, values));
    }
    // The values at offset of the bytes that format packs values into.
    size_t Unpack(const std::string& format, int offset, const std::string& packFormat,
                  const std::vector<long long>& values)
    {
        // The request nests a pack request, so python packs the bytes itself and then unpacks part
        // of them. The expected values do not depend on the decoder under test.
        return Add("{\"unpack\":\"" + format + "\",\"offset\":" + std::to_string(offset) +
                   ",\"from\":" + PackRequest(packFormat, values) + "}");
    }
    void Run()
    {
        ProcessRequest request;
        request.argv = {"python3", SUE_STRUCT_ORACLE};
        // The collected requests become one JSON array, so python starts once however many there
        // are.
        request.stdinData = "[" + m_requests + "]";
        const ProcessResult run = CProcessRunner::Run(request);
        // A failed assertion leaves Run but not the test that called it. With no answers stored,
        // the at() in Answer then throws instead of giving an empty text.
        ASSERT_TRUE(run.Succeeded()) << run.error << run.err;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            m_answers.push_back(line);
        // Answers are matched to requests by position alone, so there must be exactly one line for
        // each request.
        ASSERT_EQ(m_answers.size(), m_count);
    }
    const std::string& Answer(size_t index) const { return m_answers.at(index); }
    Bytes Packed(size_t index) const { return FromHex(Answer(index)); }

private:
    static std::string PackRequest(const std::string& format, const std::vector<long long>& values)
    {
        std::string list;
        for (long long v : values)
            list += (list.empty() ? "" : ",") + std::to_string(v);
        return "{\"pack\":\"" + format + "\",\"values\":[" + list + "]}";
    }
    size_t Add(const std::string& request)
    {
        m_requests += (m_requests.empty() ? "" : ",") + request;
        // The count before the increment is the index of the new request, and so of its answer.
        return m_count++;
    }
    std::string m_requests;
    size_t m_count = 0;
    std::vector<std::string> m_answers;
};

// Edit: a @0, i @4 (after padding), c @8 (a short int between an int and an enumeration),
// e @10 (2-byte enumeration), m @12, tail @13.
const char* const kEditFormat = "<B3xiHHBB2x";
// The values of a, i, c, e, m and tail in that order. The "<" turns off python's own alignment, so
// the gaps are written out as 3x and 2x: 1 + 3 + 4 + 2 + 2 + 1 + 1 + 2 = 16 bytes.
const std::vector<long long> kEditValues = {1, 5, 7, 0, 1, 9};

// Big_e reaches 300 and so takes 2 bytes, while Mode_e fits into one. This lets the edits cover
// enumerators of both widths.
const Definitions kEditDefs = {
    {R"({"Edit":{"a":{"d":"UINT8","t":"unsigned char"},"i":{"d":"INT32","t":"int"},)"
     R"("c":{"d":"UINT16","t":"unsigned short int"},"e":{"d":"Big_e","t":"enum"},"m":{"d":"Mode_e","t":"enum"},)"
     R"("tail":{"d":"UINT8","t":"unsigned char"}}})"},
    {},
    {R"({"Mode_e":{"MODE_OFF":0,"MODE_ON":1,"MODE_AUTO":2}})", R"({"Big_e":{"BIG_0":0,"BIG_300":300}})"}};

struct EditCase {
    const char* title;
    const char* row;
    int column;
    const char* text;
    // The complete list of fields after the edit, not just the changed one, since the whole buffer
    // is packed from it.
    std::vector<long long> after;
    const char* shown; // the row's Value afterwards
};

// Numbers are read with the C prefixes, so 0x10 is 16 and 010 is 8. What does not fit is cut to
// the width of the member: 300 is 0x12C and leaves 0x2C = 44 in one byte, and -1 leaves 65535 in
// two.
const EditCase kEdits[] = {
    {"a hexadecimal text into an unsigned char", "a", 2, "0x10", {0x10, 5, 7, 0, 1, 9}, "16"},
    {"an unsigned char takes the low byte", "a", 2, "300", {0x2C, 5, 7, 0, 1, 9}, "44"},
    {"an int after padding", "i", 2, "-2", {1, -2, 7, 0, 1, 9}, "-2"},
    {"an unsigned short int", "c", 2, "0xFFFF", {1, 5, 65535, 0, 1, 9}, "65535"},
    {"a minus sign wraps", "c", 2, "-1", {1, 5, 65535, 0, 1, 9}, "65535"},
    {"an octal text", "tail", 2, "010", {1, 5, 7, 0, 1, 8}, "8"},
    {"an enumerator of a 2-byte enumeration", "e  (Big_e)", 1, "BIG_300", {1, 5, 7, 300, 1, 9}, "300"},
    {"an enumerator of a 1-byte enumeration", "m  (Mode_e)", 1, "MODE_AUTO", {1, 5, 7, 0, 2, 9}, "2"},
};

class TreeEditTest : public TreeRowsTest {};

// The Value texts of the leaves of a row's subtree, in order.
std::vector<std::string> RowValues(const SLTreeItem* row)
{
    std::vector<std::string> values;
    // A row without children gives its own value; any other row gives those of its children, depth
    // first, which is the order of the members.
    if (!row->HasChildren())
        values.push_back(row->texts[2]);
    for (const auto& child : row->children)
        for (const std::string& v : RowValues(child.get()))
            values.push_back(v);
    return values;
}

TEST_F(TreeEditTest, TypedAndChosenValuesAsPythonPacksThem)
{
    StructOracle oracle;
    const size_t before = oracle.Pack(kEditFormat, kEditValues);
    std::vector<size_t> after;
    // All requests are queued before the single run, and after[n] keeps the answer index for case
    // n.
    for (const EditCase& c : kEdits)
        after.push_back(oracle.Pack(kEditFormat, c.after));
    oracle.Run();

    LoadDefinitions(kEditDefs);
    for (size_t n = 0; n < std::size(kEdits); ++n) {
        const EditCase& c = kEdits[n];
        SCOPED_TRACE(c.title);
        // Each case opens the original bytes again, so an edit does not build on the one before.
        ASSERT_EQ(Open("Edit", oracle.Packed(before)), 16);
        Edit(c.row, c.column, c.text);
        // The whole buffer is compared, so a write that spills into a neighbour or into the
        // padding is found too.
        EXPECT_EQ(Hex(Cached()), oracle.Answer(after[n]));
        EXPECT_EQ(Value(c.row), c.shown);
        // Column 1 holds the name of the chosen enumerator, while the Value column shows its
        // number.
        if (c.column == 1) {
            EXPECT_EQ(Row(c.row)->texts[1], c.text);
        }
    }
}

// U: x (1 byte), s (Pair: a 2-byte p and a 1-byte q), y (4 bytes); 4 bytes aligned to 4.
const Definitions kSwitchDefs = {
    {R"({"Pair":{"p":{"d":"UINT16","t":"unsigned short"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Mid":{"a":{"d":"UINT8","t":"unsigned char"},"u":{"d":"U","t":"union"},"tail":{"d":"UINT16","t":"unsigned short"}}})",
     R"({"Last":{"a":{"d":"UINT8","t":"unsigned char"},"u":{"d":"U","t":"union"}}})"},
    {R"({"U":{"x":{"d":"unsigned char","t":"basic"},"s":{"d":"Pair","t":"struct"},"y":{"d":"unsigned int","t":"basic"}}})"},
    {}};

class TreeUnionTest : public TreeRowsTest {
protected:
    void SetUp() override { LoadDefinitions(kSwitchDefs); }

    // The values of a fresh decode of the bytes as the named structure, its union showing
    // member: a new copy of the type, decoded twice (the second time keeps the member).
    std::vector<std::string> FreshUnionValues(const std::string& name, const Bytes& bytes, const std::string& member)
    {
        // With true a separate copy is returned, so choosing a member here leaves the structure
        // shown in the rows alone.
        auto copy = m_manager.FindStructure(name, true);
        EXPECT_TRUE(copy && copy->Build(nullptr));
        // The union is the second member in both Mid and Last; another structure used here must
        // keep it at that place.
        auto& union_ = static_cast<CSueUnion&>(*copy->m_listMembers.at(1));
        union_.SelectMemberByName(member);
        SueElementList fresh{copy};
        int left = static_cast<int>(bytes.size());
        m_manager.UpdateStructure(name, fresh, bytes.data(), left, false);
        std::vector<std::string> values;
        // Just the leaves under the union are collected, to match the subtree of its row.
        for (const Leaf& leaf : Leaves(copy->m_listMembers.at(1), static_cast<int>(bytes.size())))
            values.push_back(leaf.value);
        return values;
    }
    static std::vector<std::string> Words(const std::string& line)
    {
        // An answer to an unpack request is one line with the values separated by blanks.
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        return words;
    }
};

TEST_F(TreeUnionTest, AUnionBeforeOtherMembersShowsWhatAFreshDecodeShows)
{
    const char* const format = "<B3xIH2x";
    // The union lies at 4 with the bytes 44 33 22 11. Read as x that is 0x44 = 68, as s it is p =
    // 0x3344 and q = 0x22, and as y it is the whole 0x11223344.
    const std::vector<long long> fields = {1, 0x11223344, 0x5566};
    StructOracle oracle;
    const size_t mid = oracle.Pack(format, fields);
    const size_t pair = oracle.Unpack("<HB", 4, format, fields);
    const size_t word = oracle.Unpack("<I", 4, format, fields);
    oracle.Run();
    const Bytes bytes = oracle.Packed(mid);

    ASSERT_EQ(Open("Mid", bytes), 12);
    EXPECT_EQ(Row("U")->texts[1], "x");
    EXPECT_EQ(Value("x"), "68");
    Edit("U", 1, "s");
    EXPECT_EQ(Row("U")->texts[1], "s");
    // Two independent checks: python's reading of the bytes, and the library's own decode with the
    // member chosen beforehand.
    EXPECT_EQ(RowValues(Row("U")), Words(oracle.Answer(pair)));
    EXPECT_EQ(RowValues(Row("U")), FreshUnionValues("Mid", bytes, "s"));
    // The switched union is open with its member's rows listed.
    EXPECT_TRUE(Row("U")->expanded);
    // An index of 0 or more means that the row is in the visible list and not just in the tree.
    EXPECT_GE(m_rows.FindItemIndex(Row("s")), 0);

    Edit("U", 1, "y");
    EXPECT_EQ(RowValues(Row("U")), Words(oracle.Answer(word)));
    EXPECT_EQ(RowValues(Row("U")), FreshUnionValues("Mid", bytes, "y"));
    // The member behind the union still shows 0x5566, so decoding the union again does not shift
    // what follows.
    EXPECT_EQ(Value("tail"), "21862");
    // Switching changes how the bytes are read and must not write to them.
    EXPECT_EQ(Cached(), bytes);
}

TEST_F(TreeUnionTest, AUnionThatIsTheLastMemberReadsToTheEnd)
{
    StructOracle oracle;
    // The value has its top bit set, so y must show 2695938256; a signed reading would be
    // negative.
    const size_t last = oracle.Pack("<B3xI", {2, 0xA0B0C0D0});
    const size_t word = oracle.Unpack("<I", 4, "<B3xI", {2, 0xA0B0C0D0});
    oracle.Run();
    const Bytes bytes = oracle.Packed(last);

    ASSERT_EQ(Open("Last", bytes), 8);
    Edit("U", 1, "y");
    EXPECT_EQ(RowValues(Row("U")), Words(oracle.Answer(word)));
    EXPECT_EQ(RowValues(Row("U")), FreshUnionValues("Last", bytes, "y"));
}

TEST_F(TreeUnionTest, ASwitchWithoutCachedDataChangesNothing)
{
    Open("Mid", Bytes(12, 0));
    const uint8_t none = 0;
    // The rows stay as they are while the cached length becomes 0, so the switch finds nothing to
    // decode from.
    m_manager.SetListsAndData(&m_list, &none, 0);
    TraceLogCapture log;
    Edit("U", 1, "y");
    // The refused switch must put back or keep both the member name and the child rows; a new name
    // above old rows would no longer match.
    EXPECT_EQ(Row("U")->texts[1], "x");
    EXPECT_EQ(ChildNames("U"), (std::vector<std::string>{"x"}));
    const std::string text = log.Text();
    EXPECT_NE(text.find("CSueTreeCtrl::ChangeUnionMember"), std::string::npos) << text;
    EXPECT_NE(text.find("Get cached data len failed! value:0"), std::string::npos) << text;
}

// NVM records: two of Cfg_t (a, b, c), then two of the union Val_u.
const Definitions kNvmDefs = {
    {R"({"Cfg_t":{"a":{"d":"UINT16","t":"unsigned short"},"b":{"d":"UINT16","t":"unsigned short"},)"
     R"("c":{"d":"UINT32","t":"unsigned int"}}})"},
    {R"({"Val_u":{"small":{"d":"unsigned char","t":"basic"},"big":{"d":"unsigned int","t":"basic"}}})"},
    {"PsConfigParamId,P_CFG,1", "PsConfigParamId,P_VAL,2"}};
// Links the parameter names to their types: records with the number of P_CFG hold a Cfg_t, those
// of P_VAL a Val_u.
const char* const kNvmTypes = "SigStructs\nP_CFG,Cfg_t\nP_VAL,Val_u\n<end>\n";
const char* const kNvmFormat = "<HHHHIHHHHIHHIHHI";

std::vector<long long> NvmValues(long long firstA)
{
    // Each record starts with two shorts: the parameter number with the top bit set, then the
    // payload length in bytes. 0x8001 with 8 introduces a Cfg_t and 0x8002 with 4 a Val_u. Two
    // records of 12 bytes and two of 8 make 40.
    return {0x8001, 8, firstA, 2, 3, 0x8001, 8, 4, 5, 6, 0x8002, 4, 0x01020304, 0x8002, 4, 0x0A0B0C0D};
}

class TreeNvmTest : public TreeRowsTest {
protected:
    void SetUp() override { LoadDefinitions(kNvmDefs, kNvmTypes); }

    void OpenRecords(const Bytes& bytes)
    {
        m_list.clear();
        int length = static_cast<int>(bytes.size());
        m_manager.SetListsAndData(&m_list, bytes.data(), length);
        // The records are decoded from the cached bytes and not from the argument, since edits are
        // written to the cache. The result must cover all 40 bytes.
        ASSERT_EQ(m_manager.UpdateAlterNvmStruct(m_list, m_manager.GetCachedData(length), length, false), 40);
        m_rows.FillTree(m_list, "records", false);
    }
    // The row of the record's own value.
    SLTreeItem* RecordValue(size_t record) const { return m_rows.Root()->children.at(record)->children.at(4).get(); }
};

TEST_F(TreeNvmTest, EditingOneRecordChangesOnlyItsBytes)
{
    StructOracle oracle;
    const size_t before = oracle.Pack(kNvmFormat, NvmValues(1));
    const size_t after = oracle.Pack(kNvmFormat, NvmValues(0x1234));
    oracle.Run();

    OpenRecords(oracle.Packed(before));
    EXPECT_EQ(m_rows.Root()->texts[0], "records");
    EXPECT_EQ(m_rows.Root()->children.at(1)->texts[0], "OsaCfgParam");
    EXPECT_EQ(m_rows.Root()->children.at(1)->texts[3], "P_CFG");
    EXPECT_EQ(RecordValue(1)->texts[0], "Cfg_t");
    // Both Cfg_t records have a row named a. The lookup by name gives the one in the first record,
    // whose value is 1.
    EXPECT_EQ(Value("a"), "1");
    Edit("a", 2, "0x1234");
    EXPECT_EQ(Hex(Cached()), oracle.Answer(after));
    EXPECT_EQ(Value("a"), "4660");
    // The second record has the same type but keeps its own a, which is 4.
    EXPECT_EQ(RecordValue(1)->children.at(0)->texts[2], "4");
    // The record headers are bit fields: shown, not edited.
    EXPECT_EQ(Row("paramId")->editorKind, CSueTreeRows::kNoEditor);
}

TEST_F(TreeNvmTest, SwitchingTheSecondOfTwoUnionsOfOneTypeLeavesTheFirst)
{
    StructOracle oracle;
    const size_t bytes = oracle.Pack(kNvmFormat, NvmValues(1));
    oracle.Run();
    OpenRecords(oracle.Packed(bytes));

    SLTreeItem* second = RecordValue(3);
    ASSERT_EQ(second->texts[0], "Val_u");
    Edit("Val_u", 1, "small"); // unchanged text: nothing happens
    // The fourth record is opened first, because EndLabelEdit needs the index of the union's row
    // in the visible list.
    m_rows.ToggleItem(m_rows.Root()->children.at(3).get(), m_rows.FindItemIndex(m_rows.Root()->children.at(3).get()), 2);
    // The row is addressed by its index, since the name Val_u would lead to the union of the third
    // record.
    m_rows.EndLabelEdit(m_rows.FindItemIndex(second), 1, "big");
    EXPECT_EQ(second->texts[1], "big");
    // The second union holds 0x0A0B0C0D, which is 168496141 when read as big.
    EXPECT_EQ(RowValues(second), (std::vector<std::string>{"168496141"}));

    SLTreeItem* first = RecordValue(2);
    EXPECT_EQ(first->texts[1], "small");
    EXPECT_EQ(RowValues(first), (std::vector<std::string>{"4"}));
    // The elements behind the rows are checked as well: the chosen member belongs to each union
    // element and not to the type Val_u they share.
    const auto& root = static_cast<CSueStruct&>(*m_list.front());
    const auto& firstRecord = static_cast<CSueStruct&>(*root.m_listMembers.at(2));
    EXPECT_EQ(static_cast<CSueUnion&>(*firstRecord.m_listMembers.at(4)).GetCurMemberName(), "small");
}

} // namespace
