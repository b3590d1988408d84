// Buffers of NVM parameter records decoded into one tree: a header structure per record,
// captioned with the parameter's name, holding the parameter's own value.
#include "SueTestSupport.h"

#include "platform/CProcessRunner.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

using namespace suetest;

namespace {

// Records made of a 4-byte header and optional data are put together as bytes, passed to
// UpdateAlterNvmStruct, and checked as one tree with a member per record. A first call with an
// empty list walks the headers, finds each parameter's name and type, builds the tree and then
// decodes it; a call with a filled list just decodes into the tree it has. Tests that want a new
// walk must therefore start from an empty list. The last test does the same with a larger image
// packed by Python, using the sample database.
const Definitions kDefs = {
    {R"({"Cfg_t":{"a":{"d":"UINT16","t":"unsigned short"},"b":{"d":"UINT16","t":"unsigned short"},)"
     R"("c":{"d":"UINT32","t":"unsigned int"}}})"},
    {R"({"Val_u":{"small":{"d":"unsigned char","t":"basic"},"big":{"d":"unsigned int","t":"basic"}}})"},
    {R"({"Mode_e":{"MODE_OFF":0,"MODE_ON":1,"MODE_AUTO":2}})",
     "PsConfigParamId,P_STRUCT,1", "PsConfigParamId,P_ENUM,2", "PsConfigParamId,P_UNION,3",
     "PsConfigParamId,P_PLAIN,4", "PsConfigParamId,P_BOTH,5", "PsConfigParamId,P_NODEF,6",
     "PsConfigParamId,P_NOTYPE,7", "MidWareCfgParamId,MW_ONLY,200", "MidWareCfgParamId,MW_BOTH,5"}};

// Pairs a parameter's name with the type of its data. P_NODEF has no line here, and P_NOTYPE names
// a type that is not defined; the failing walks use these two.
const char* const kSigStructs = "SigStructs\nP_STRUCT,Cfg_t\nP_ENUM,Mode_e\nP_UNION,Val_u\nP_NOTYPE,Missing_t\n<end>\n";

// A record: the header word (paramId, lf in bit 15) and valOrLen, then the data.
Bytes Rec(int paramId, int lf, int valOrLen, const Bytes& data = {})
{
    // The shift binds tighter than the or, so parameter 1 with lf 1 gives 0x8001, stored low byte
    // first as 01 80.
    const int word = paramId | lf << 15;
    Bytes bytes = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(valOrLen),
                   static_cast<uint8_t>(valOrLen >> 8)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The left side is taken by value, so a chain of records grows a temporary and leaves the operands
// unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cfg_t's bytes: a, b (16 bits), c (32 bits).
Bytes Cfg(int a, int b, uint32_t c)
{
    // Low byte first: 70000 is 0x11170 and becomes 70 11 01 00.
    return {static_cast<uint8_t>(a),      static_cast<uint8_t>(a >> 8),  static_cast<uint8_t>(b),
            static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(c),       static_cast<uint8_t>(c >> 8),
            static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)};
}

class NvmRecordsTest : public ::testing::Test {
protected:
    // Both sources are needed: the definitions give ids their names and types their layouts, and
    // the second text joins a name to a type.
    void SetUp() override { LoadDefinitions(kDefs, kSigStructs); }

    // Decodes into a fresh list from a heap buffer of exactly the bytes' size.
    int Decode(const Bytes& bytes, int* left = nullptr)
    {
        // At least one byte is allocated, so the pointer is valid for empty input too, while the
        // length passed on stays 0.
        m_buffer.reset(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
        std::copy(bytes.begin(), bytes.end(), m_buffer.get());
        // The call changes this variable: it goes in as the buffer's size and comes back as the
        // bytes left over, which is what left reports.
        int length = static_cast<int>(bytes.size());
        const int result = m_manager.UpdateAlterNvmStruct(m_list, m_buffer.get(), length, false);
        if (left)
            *left = length;
        return result;
    }
    std::shared_ptr<CSueStruct> Root() const
    {
        // The list holds one root whose members are the records. It is empty after a failed walk,
        // hence the null result.
        return m_list.empty() ? nullptr : std::static_pointer_cast<CSueStruct>(m_list.front());
    }
    // The reference stays valid after the temporary pointer from Root is gone, because m_list
    // still owns the root. An index past the end throws.
    CSueStruct& Record(size_t index) const { return static_cast<CSueStruct&>(*Root()->m_listMembers.at(index)); }
    // The parameter's value element of a record with data.
    SueElementPtr Value(size_t index) const { return Record(index).m_listMembers.at(4); }

    CSueDataManager& m_manager = CSueDataManager::Instance();
    SueElementList m_list;
    std::unique_ptr<uint8_t[]> m_buffer;
};

// With lf 0 no data follows, and valOrLen is the parameter's value itself.
TEST_F(NvmRecordsTest, HeaderAloneShowsItsValue)
{
    // Starts at a value the call can't leave behind, so that 0 proves it was written.
    int left = -1;
    EXPECT_EQ(Decode(Rec(4, 0, 5), &left), 4);
    EXPECT_EQ(left, 0);
    ASSERT_EQ(m_list.size(), 1u);
    ASSERT_EQ(Root()->m_listMembers.size(), 1u);
    EXPECT_EQ(Root()->m_strName, "");
    EXPECT_EQ(Record(0).m_strCaption, "P_PLAIN");
    EXPECT_EQ(Record(0).m_strTypeName, "OsaCfgParam");
    EXPECT_EQ(Text(Record(0)), "paramId = 4\nrsvd = 0\nlf = 0\nvalOrLen = 5\n");
}

// The first record takes 4 + 8 bytes, so the second starts at 12, the third at 16, and the end is
// 20. The first field reads 02 01 as 258.
TEST_F(NvmRecordsTest, RecordsFollowOneAnotherWithTheirNames)
{
    const Bytes bytes = Rec(1, 1, 8, Cfg(0x102, 7, 70000)) + Rec(200, 0, 9) + Rec(5, 0, 1);
    EXPECT_EQ(Decode(bytes), 20);
    ASSERT_EQ(Root()->m_listMembers.size(), 3u);
    EXPECT_EQ(Record(0).m_strCaption, "P_STRUCT");
    EXPECT_EQ(Text(Record(0)), "paramId = 1\nrsvd = 0\nlf = 1\nvalOrLen = 8\na = 258\nb = 7\nc = 70000\n");
    EXPECT_EQ(Record(1).m_strCaption, "MW_ONLY"); // from the second enumeration
    EXPECT_EQ(Record(1).GetOffset(20), 12);
    EXPECT_EQ(Text(Record(1)), "paramId = 200\nrsvd = 0\nlf = 0\nvalOrLen = 9\n");
    EXPECT_EQ(Record(2).m_strCaption, "P_BOTH"); // named in both: the first enumeration wins
}

TEST_F(NvmRecordsTest, EnumerationAndUnionParameters)
{
    // Byte 7 then 1 tells the union's members apart: small reads 7, whereas big would read 263.
    // The enumeration uses one byte of its two, and 0xEE must not reach its value.
    const Bytes bytes = Rec(3, 1, 4, {7, 1, 0, 0}) + Rec(2, 1, 2, {2, 0xEE});
    EXPECT_EQ(Decode(bytes), 16); // 14 bytes, padded to the union's 4
    ASSERT_EQ(Root()->m_listMembers.size(), 2u);
    // Members 0 to 3 of a record are the header's fields, so the data's own element is member 4.
    const SueElementPtr u = Value(0);
    ASSERT_EQ(u->m_nType, SUE_UNION);
    EXPECT_EQ(static_cast<CSueUnion&>(*u).m_strTypeName, "Val_u");
    EXPECT_EQ(static_cast<CSueUnion&>(*u).GetCurMemberName(), "small");
    std::string text;
    u->FormatText(text);
    EXPECT_EQ(text, "P_UNION.small = 7\n");

    const SueElementPtr e = Value(1);
    ASSERT_EQ(e->m_nType, SUE_ENUM_VARIANT);
    auto& value = static_cast<CSueEnumVariant&>(*e);
    EXPECT_EQ(value.m_strName, "P_ENUM  (Mode_e)");
    EXPECT_EQ(value.ValueText(), "MODE_AUTO");
    // The element's name carries the type in brackets, and the lookup must accept that whole name.
    EXPECT_EQ(m_manager.FindEnumByName(value.m_strName), value.m_pEnum);
    // Offsets are counted against the real buffer of 14 bytes, not the padded 16 returned: 8 for
    // the first record plus 4 for this header.
    EXPECT_EQ(e->GetOffset(14), 12);
}

// Two records of the same type must have separate elements; sharing them would make both show 4, 5
// and 6.
TEST_F(NvmRecordsTest, RecordsOfOneTypeKeepTheirOwnValuesAndEdits)
{
    const Bytes bytes = Rec(1, 1, 8, Cfg(1, 2, 3)) + Rec(1, 1, 8, Cfg(4, 5, 6));
    ASSERT_EQ(Decode(bytes), 24);
    ASSERT_NE(Value(0), Value(1));
    EXPECT_EQ(Text(static_cast<CSueStruct&>(*Value(0))), "a = 1\nb = 2\nc = 3\n");
    EXPECT_EQ(Text(static_cast<CSueStruct&>(*Value(1))), "a = 4\nb = 5\nc = 6\n");

    // An edit of the first record's value writes its own bytes.
    m_manager.SetListsAndData(&m_list, bytes.data(), 24);
    // Bytes remaining at the start of field a: 20 of 24, so the field lies at offset 4, right
    // after the first header. The same count tells UpdateCachedData where to write.
    const int r = static_cast<CSueStruct&>(*Value(0)).m_listMembers.at(0)->m_nRemain;
    EXPECT_EQ(24 - r, 4);
    const uint8_t edit[] = {0x34, 0x12};
    m_manager.UpdateCachedData(r, edit, 2);
    int length = m_manager.GetCachedLength();
    // The list is already filled, so this decodes the edited bytes into the same elements. 34 12
    // reads as 0x1234, or 4660, and the second record keeps its values.
    EXPECT_EQ(m_manager.UpdateAlterNvmStruct(m_list, m_manager.GetCachedData(length), length, false), 24);
    EXPECT_EQ(Text(static_cast<CSueStruct&>(*Value(0))), "a = 4660\nb = 2\nc = 3\n");
    EXPECT_EQ(Text(static_cast<CSueStruct&>(*Value(1))), "a = 4\nb = 5\nc = 6\n");
    // The manager is a singleton and outlives the fixture's list, so it must let go of the list's
    // address before the test ends.
    m_manager.SetListsAndData(nullptr, nullptr, 0);
}

// One bad record discards the whole result, including good records before it. The three causes are
// an id with no name, data without a type for its parameter, and a type that is not defined. Each
// is logged, but just the second is also shown to the user.
TEST_F(NvmRecordsTest, AWalkThatFailsDecodesNothing)
{
    struct Case {
        Bytes bytes;
        const char* logged;
        const char* shown;
    } const cases[] = {
        {Rec(4, 0, 0) + Rec(9, 0, 0), "Can't find the paramid 9 in enum!", nullptr},
        {Rec(6, 1, 4, {1, 2, 3, 4}), "Can't find the definition of P_NODEF", "Can't find the definition of P_NODEF."},
        {Rec(7, 1, 4, {1, 2, 3, 4}), "Can't find struct/enum/union Missing_t", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        auto notifier = std::make_shared<dbtest::RecordingNotifier>();
        // The notifier and the log capture must be in place before the decode, or the messages
        // would be missed.
        dbtest::NotifierScope scope(notifier);
        TraceLogCapture log;
        // A filled list would skip the walk, and the failure under test would not occur.
        m_list.clear();
        EXPECT_EQ(Decode(c.bytes), 0);
        EXPECT_TRUE(m_list.empty());
        const std::string text = log.Text();
        EXPECT_NE(text.find(std::string("CSueDataManager::UpdateAlterNvmStruct(")), std::string::npos) << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        const std::vector<std::string> shown = notifier->Take();
        EXPECT_EQ(shown, c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    }
}

// Empty input differs from a failed walk: the list gets a root, but it has no members and is not
// marked as built.
TEST_F(NvmRecordsTest, NoRecordsLeavesAnUnbuiltRoot)
{
    TraceLogCapture log;
    const uint8_t none = 0;
    int length = 0;
    EXPECT_EQ(m_manager.UpdateAlterNvmStruct(m_list, &none, length, false), 0);
    ASSERT_EQ(m_list.size(), 1u);
    EXPECT_TRUE(Root()->m_listMembers.empty());
    EXPECT_FALSE(Root()->m_bBuilt);
    EXPECT_NE(log.Text().find("Build struct failed"), std::string::npos);
}

TEST_F(NvmRecordsTest, AFilledListIsDecodedAgainWithoutAWalk)
{
    ASSERT_EQ(Decode(Rec(4, 0, 5)), 4);
    const auto root = Root();
    int length = 0;
    // With a filled list, a null buffer of length 0 returns 1, which is not a count of decoded
    // bytes.
    EXPECT_EQ(m_manager.UpdateAlterNvmStruct(m_list, nullptr, length, false), 1);

    // An id no enumeration names is not looked up: the records stay as the first walk found them.
    const Bytes again = Rec(9, 0, 6);
    length = 4;
    // The last argument sets the load-default state checked below. The header now reads 9, while
    // the caption still names parameter 4 from the first walk.
    EXPECT_EQ(m_manager.UpdateAlterNvmStruct(m_list, again.data(), length, true), 4);
    EXPECT_EQ(Root(), root);
    EXPECT_EQ(Record(0).m_strCaption, "P_PLAIN");
    EXPECT_EQ(Text(Record(0)), "paramId = 9\nrsvd = 0\nlf = 0\nvalOrLen = 6\n");
    EXPECT_TRUE(m_manager.IsLoadDefault());
    EXPECT_FALSE(m_manager.IsCurrUpdate());

    // The list's first element must be a structure; a plain value there is logged and gives 0.
    SueElementList wrong{std::make_shared<CSueVariant>("v", "unsigned char", "UINT8", 0)};
    TraceLogCapture log;
    EXPECT_EQ(m_manager.UpdateAlterNvmStruct(wrong, again.data(), length, false), 0);
    EXPECT_NE(log.Text().find("node is null!!!"), std::string::npos);
}

TEST_F(NvmRecordsTest, DecodeReadsTheNextRecordWhereTheTypeEnds)
{
    // valOrLen says 4, the type takes 8: the walk finds the next header at 8, the decode at 12.
    const Bytes bytes = Rec(1, 1, 4, Rec(4, 0, 7) + Rec(4, 0, 7)) + Rec(4, 0, 9);
    // The walk follows valOrLen and finds headers at 0, 8 and 12, hence three records. The decode
    // lets the first record run to 12, so the second one shows the header with 9 and the third has
    // no bytes left.
    EXPECT_EQ(Decode(bytes), 16);
    ASSERT_EQ(Root()->m_listMembers.size(), 3u);
    EXPECT_EQ(Record(1).GetOffset(16), 12);
    EXPECT_EQ(Text(Record(1)), "paramId = 4\nrsvd = 0\nlf = 0\nvalOrLen = 9\n");
    EXPECT_EQ(Text(Record(2)), "paramId = \nrsvd = \nlf = \nvalOrLen = \n"); // past the end
}

// Unlike an unknown id, a short buffer does not discard the tree. In the second case 3 bytes
// remain for 8: a takes two, one byte is too few for b, and b and c stay blank.
TEST_F(NvmRecordsTest, LengthsPastTheBufferAreReportedAndTheRestIsKept)
{
    struct Case {
        Bytes bytes;
        size_t records;
        const char* logged;
        const char* lastText;
    } const cases[] = {
        {Rec(4, 0, 1) + Bytes{0x04, 0x00}, 1, "The last 2 bytes hold no whole record header",
         "paramId = 4\nrsvd = 0\nlf = 0\nvalOrLen = 1\n"},
        {Rec(4, 0, 1) + Rec(1, 1, 8, {5, 0, 6}), 2,
         "The data of P_STRUCT (8 bytes) runs past the end of the buffer (3 bytes left)",
         "paramId = 1\nrsvd = 0\nlf = 1\nvalOrLen = 8\na = 5\nb = \nc = \n"},
        {Rec(1, 1, 0xFFFF, Cfg(1, 2, 3)), 1,
         "The data of P_STRUCT (65535 bytes) runs past the end of the buffer (8 bytes left)",
         "paramId = 1\nrsvd = 0\nlf = 1\nvalOrLen = 65535\na = 1\nb = 2\nc = 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        TraceLogCapture log;
        m_list.clear();
        EXPECT_GT(Decode(c.bytes), 0);
        ASSERT_EQ(Root()->m_listMembers.size(), c.records);
        EXPECT_EQ(Text(Record(c.records - 1)), c.lastText);
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

// An NVM image written with python's struct module, decoded with the sample database.
class NvmSampleImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSampleDatabase("DB/reports-n.txt");
    }
};

// Five records of 4, 16, 8, 18 and 21 bytes. The "<" format adds no padding, so the gaps a layout
// needs are written as x. The bit fields share one 16-bit word: 2 in the lowest bits, 1 from bit 2
// and 291 from bit 4.
const char* const kImageScript = R"(
import struct, sys
def rec(pid, lf, val, data=b''):
    return struct.pack('<HH', pid | lf << 15, val) + data
image = rec(200, 0, 3)
image += rec(1, 1, 12, struct.pack('<bBxxIHBx', -10, 20, 3148, 2 | 1 << 2 | 291 << 4, 2))
image += rec(4, 1, 4, struct.pack('<I', 1))
image += rec(3, 1, 14, struct.pack('<HHHBB6B', 300, 1000, 2000, 10, 11, 1, 2, 3, 4, 5, 6))
image += rec(2, 1, 17, struct.pack('<B16B', 3, *range(1, 17)))
sys.stdout.write(image.hex())
)";

TEST_F(NvmSampleImageTest, ImageDecodesToCaptionsAndValues)
{
    ProcessRequest request;
    request.argv = {"python3", "-c", kImageScript};
    const ProcessResult run = CProcessRunner::Run(request);
    ASSERT_TRUE(run.Succeeded()) << run.error << run.err;
    Bytes image;
    // Two hex digits make one byte; a single character left at the end is ignored.
    for (size_t i = 0; i + 1 < run.out.size(); i += 2)
        image.push_back(static_cast<uint8_t>(std::stoi(run.out.substr(i, 2), nullptr, 16)));
    ASSERT_EQ(image.size(), 67u);

    SueElementList list;
    int length = static_cast<int>(image.size());
    // The image has 67 bytes, and the result is rounded up to a multiple of 4, while length counts
    // real bytes and ends at 0.
    EXPECT_EQ(CSueDataManager::Instance().UpdateAlterNvmStruct(list, image.data(), length, false), 68);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(list.size(), 1u);
    const auto& records = static_cast<CSueStruct&>(*list.front()).m_listMembers;
    const std::pair<const char*, const char*> expected[] = {
        {"MW_CFG_LOG_LEVEL", "paramId = 200\nrsvd = 0\nlf = 0\nvalOrLen = 3\n"},
        {"PS_CFG_PHY_PARAM", "paramId = 1\nrsvd = 0\nlf = 1\nvalOrLen = 12\nmaxTxPower = -10\nbandwidth = 20\n"
                             "earfcn = 3148\ntxAntennas = 2\nrxAntennas = 1\nreserved = 291\nstate = RRC_CONNECTED\n"},
        {"PS_CFG_IMS_ENABLE", "paramId = 4\nrsvd = 0\nlf = 1\nvalOrLen = 4\nPS_CFG_IMS_ENABLE.enabled = 1\n"},
        {"PS_CFG_RRC_TIMERS", "paramId = 3\nrsvd = 0\nlf = 1\nvalOrLen = 14\nt300 = 300\nt301 = 1000\nt310 = 2000\n"
                              "n310 = 10\nn311 = 11\nmatrix [0][0] = 1\nmatrix [0][1] = 2\nmatrix [0][2] = 3\n"
                              "matrix [1][0] = 4\nmatrix [1][1] = 5\nmatrix [1][2] = 6\n"},
        {"PS_CFG_BAND_LIST", nullptr},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by record.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        auto& record = static_cast<CSueStruct&>(*records[i]);
        EXPECT_EQ(record.m_strCaption, expected[i].first);
        // A null text marks the record that is checked in parts after the loop.
        if (expected[i].second) {
            EXPECT_EQ(Text(record), expected[i].second);
        }
    }
    // The array prints its 16 items although count is 3, so checking the first and the last is
    // enough to show that count does not shorten it.
    const std::string bands = Text(static_cast<CSueStruct&>(*records[4]));
    EXPECT_NE(bands.find("valOrLen = 17\ncount = 3\nbands [0] = 1\n"), std::string::npos) << bands;
    EXPECT_NE(bands.find("bands [15] = 16\n"), std::string::npos) << bands;
}

} // namespace
