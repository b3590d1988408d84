// Dump messages: payloads handed to the ASN.1, NVM and polling stores, or printed in
// hexadecimal, as signal and internal-message texts.
#include "RenderTestSupport.h"

#include "database/ASN1PKG.h"
#include "database/NVMPKG.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/COmnitraceMessageImplEx.h"

#include <gtest/gtest.h>

#include <typeinfo>

using rendertest::Def;
using rendertest::Omni;
using rendertest::TestDb;
using rendertest::Words;

namespace {

// Builds a payload from integers so that zero bytes and values above 0x7F can be written plainly;
// a string literal would end at its first zero byte when converted.
std::string DumpBytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// Takes the length explicitly so that zero bytes inside or at the end of a literal become part of
// the payload.
std::string Str(const char* s, size_t n)
{
    return std::string(s, n);
}

// The definitions shared by the fixture and the shape test. The message name selects how a payload
// is printed, as with DUMP_SIG_HEADER and DUMP_FULL_SIGNAL, and a name between << and >> in the
// format text sends it to the NVM store. The list is in ascending id order, which the shape test
// relies on for its expected result.
const std::vector<Def>& Dumps()
{
    static const std::vector<Def> defs = {
        {0x20, "LTE_RRC_DL_DCCH_DUMP", "LTE_DL_DCCH", "MVTEL_DUMP(\"LTE DL-DCCH\")"},
        {0x21, "NVM_DUMP", "PHY_CFG_DUMP", "MVTEL_DUMP(\"PHY configuration <<PhyCfgParam_t>>\")"},
        {0x22, "MEM_DUMP", "memory_block", "MVTEL_DUMP(\"memory block: \")"},
        {0x23, "PS_SIG_DUMP", "DUMP_SIG_HEADER", "MVTEL_DUMP(\"Signal: \")"},
        {0x24, "PS_SIG_DUMP", "DUMP_FULL_SIGNAL", "MVTEL_DUMP(\"Body: \")"},
        {0x25, "PS_INTER_MSG", "DUMP_INTERNAL_MSG", "MVTEL_DUMP(\"Internal: \")"},
        {0x26, "OMNITRACE_PS_INTER_MSG", "OTHER_MSG", "MVTEL_DUMP(\"Other: \")"},
        {0x27, "SIG_DUMP", "DUMP_FULL_SIGNAL_EXT", "HXNET_DUMP(\"Ext: \")"},
        {0x28, "SW_LOG", "sw_log_dump", "swLogDump(\"software log \")"},
        {0x29, "NVM_DUMP", "no_structure", "MVTEL_DUMP(\"<<>> raw \")"},
        {0x2A, "OMNITRACE_PS_SIG_DUMP", "OTHER_SIGNAL", "swLogInternalDump(\"Other signal \")"},
        {0x30, "PHY_POLL", "phy_stats", "MVTEL_DUMP_POLLING(\"PHY statistics\" \" more\")"},
        {0x31, "PS_INTER_MSG", "DUMP_INTERNAL_MSG", "__mvtel_dump__polling__(\"Polled internal: \")"},
        {0x32, "PHY_POLL", "phy_stats_2", "MVTEL_DUMP_POLLING(\"Second record\")"},
    };
    return defs;
}

struct DumpCase {
    const char* what;
    uint32_t id;
    std::string payload;
    int argLen; // -1: the payload's length
    std::string text;
};

class DumpTextTest : public ::testing::Test {
protected:
    // The stores belong to the bank for device 0, which is reached through a static accessor and
    // not owned by the fixture. They are emptied here so that a record left by an earlier test
    // cannot answer a lookup by message number.
    void SetUp() override
    {
        m_db.Load(CHIP_MV210, Dumps());
        CBankWrapper::Instance(0)->ClearASN1Data();
        CBankWrapper::Instance(0)->ClearNVMData();
    }

    // Renders a message with a reader of its own and returns the main text. Rendering is also what
    // fills the stores, so tests call this before they look a record up. The formatter is used
    // without a check, so the message must be one that gets a formatter.
    static std::string MainText(const std::shared_ptr<CZIRKMessage>& m, bool expected = true)
    {
        CMessageReaderEx reader(m);
        std::string text;
        EXPECT_EQ(reader.GetFormatter()->GetMainText(text), expected);
        return text;
    }

    TestDb m_db;
};

TEST_F(DumpTextTest, DumpCases)
{
    // The 8-byte head of an internal message: source 5, byte argument 6, then 7 as two bytes and 8
    // as four bytes, low byte first.
    const std::string header = DumpBytes({5, 6, 7, 0, 8, 0, 0, 0});
    // The shorter of argument length and payload bounds a hexadecimal dump, and nothing to dump
    // gives an empty text without even the format's words. Signal numbers are two bytes, low byte
    // first: 1, 9 is 0x901. Missing header bytes read as zero, so 1, 2, 3 gives argvUint16 3 and
    // argvUint32 0. An internal message's text may fill the record up to 40 bytes: 8 + 32 is
    // shown, 8 + 33 drops the text and its comma.
    const DumpCase cases[] = {
        {"hex dump", 0x22, DumpBytes({1, 0x0A, 0xFF}), -1, "memory block: 01 0A FF "},
        {"hex dump of the argument length", 0x22, DumpBytes({1, 0x0A, 0xFF}), 2, "memory block: 01 0A "},
        {"argument length beyond the payload", 0x22, DumpBytes({1, 0x0A, 0xFF}), 10, "memory block: 01 0A FF "},
        {"argument length 0", 0x22, DumpBytes({1, 2}), 0, ""},
        {"empty payload", 0x22, "", -1, ""},
        {"software-log dump", 0x28, DumpBytes({0xAB}), -1, "software log AB "},
        {"empty structure name", 0x29, DumpBytes({0xCD}), -1, "<<>> raw CD "},
        {"signal header", 0x23, DumpBytes({7, 0, 1, 9}), -1,
         "Signal: Task Id:CEPHY_TASK_ID(0x7), sigId:SIG_AT_CMD_STR_REQ(0x901)"},
        {"unknown task and signal", 0x23, DumpBytes({6, 0, 0, 0x20}), -1,
         "Signal: Task Id:UNKNOWN TASK(0x6), sigId:UNKNOWN SIGNAL(0x2000)"},
        {"signal named by the name file", 0x23, DumpBytes({10, 0, 1, 0x20}), -1,
         "Signal: Task Id:NUM_OF_REAL_TASKS(0xa), sigId:SIG_FROM_FILE(0x2001)"},
        {"database names a signal first", 0x23, DumpBytes({0, 0, 1, 0x12}), -1,
         "Signal: Task Id:CCM_TASK_ID(0x0), sigId:SIG_PHY_MEAS_IND(0x1201)"},
        {"signal header cut short", 0x23, DumpBytes({7, 0}), -1,
         "Signal: Task Id:CEPHY_TASK_ID(0x7), sigId:UNKNOWN SIGNAL(0x0)"},
        {"full signal", 0x24, DumpBytes({1, 9, 3, 0, 0xAA, 0xBB, 0xCC}), -1,
         "Body: SIG_AT_CMD_STR_REQ(0x901),body len:3, body data:AA BB CC "},
        {"full signal without body", 0x24, DumpBytes({1, 9, 0, 0}), -1,
         "Body: SIG_AT_CMD_STR_REQ(0x901),body len:0, body data:"},
        {"full signal by prefix", 0x27, DumpBytes({0, 0x30, 1, 0, 0xEE}), -1,
         "Ext: PS_Ll_SIGNAL_BASE(0x3000),body len:1, body data:EE "},
        {"other signal-dump message", 0x2A, DumpBytes({1, 2, 3, 4}), -1, "Other signal "},
        {"internal message with text", 0x25, header + Str("hello\0", 6), -1,
         "Internal: hello,srcId:5, argvUint8:6, argvUint16:7, argvUint32:8"},
        {"internal message text of 32 characters", 0x25, header + std::string(32, 'a'), -1,
         "Internal: " + std::string(32, 'a') + ",srcId:5, argvUint8:6, argvUint16:7, argvUint32:8"},
        {"internal message over 40 bytes", 0x25, header + std::string(33, 'a'), -1,
         "Internal: srcId:5, argvUint8:6, argvUint16:7, argvUint32:8"},
        {"internal message of 8 bytes", 0x25, header, -1,
         "Internal: ,srcId:5, argvUint8:6, argvUint16:7, argvUint32:8"},
        {"internal message cut short", 0x25, DumpBytes({1, 2, 3}), -1,
         "Internal: srcId:1, argvUint8:2, argvUint16:3, argvUint32:0"},
        {"internal message negative word", 0x25, DumpBytes({1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "x", 2,
         "Internal: srcId:1, argvUint8:2, argvUint16:65535, argvUint32:-1"},
        {"other internal message", 0x26, header, -1, "Other: "},
        {"polling single segment", 0x30, DumpBytes({1, 2}), -1, "PHY statistics more01 02 "},
    };
    for (const DumpCase& c : cases)
        EXPECT_EQ(MainText(Omni(CHIP_MV210, c.id, c.payload, c.argLen)), c.text) << c.what;
}

// The dumps printed in hexadecimal and those that feed a store (their format text alone) tell
// the shape of their texts; those that print names or payload text tell none.
TEST_F(DumpTextTest, DumpTextsFitTheirShape)
{
    const std::string payload = DumpBytes({1, 0x0A, 0xFF, 0x42});
    // Gathers the ids that do tell a shape, so that the final comparison also catches a dump that
    // stops telling one and would otherwise just be skipped by the loop.
    std::vector<uint32_t> shaped;
    for (const Def& def : Dumps()) {
        // The payload's own length, nothing, and a part of the 4 bytes: the shape has to admit the
        // text in each of these cases, the empty one included.
        for (int argLen : {-1, 0, 2}) {
            CMessageReaderEx reader(Omni(CHIP_MV210, def.id, payload, argLen));
            const COmnitraceMessageEx& formatter = *reader.GetFormatter();
            // An exact type comparison, which also makes the static_cast below valid.
            if (typeid(formatter) != typeid(COmnitraceMessageImplEx))
                continue; // polling segments have a formatter of their own
            COmnitraceMessageImplEx::TextShape shape;
            const auto& record = *static_cast<const COmnitraceMessageImplEx&>(formatter).GetRecord();
            // A false answer means that no shape is known for this record, which is the expected
            // outcome for dumps that print names or payload text.
            if (!COmnitraceMessageImplEx::DataTextShape(record, CBankWrapper::Instance(0), shape))
                continue;
            std::string text;
            reader.GetDataStr(text);
            EXPECT_TRUE(shape.MayHold(text, false)) << def.name << ": " << text;
            // Noted for one of the three lengths, so that an id appears once in the result.
            if (argLen == -1)
                shaped.push_back(def.id);
        }
    }
    EXPECT_EQ(shaped, (std::vector<uint32_t>{0x20, 0x21, 0x22, 0x28, 0x29}));
}

TEST_F(DumpTextTest, SignallingPayloadGoesToTheAsn1Store)
{
    const auto m = Omni(CHIP_MV210, 0x20, DumpBytes({0x10, 0x20, 0x30}), 7); // argument length past the payload
    // The main text is the format text alone; the payload bytes go to the store and are not
    // printed.
    EXPECT_EQ(MainText(m), "LTE DL-DCCH");
    // The message number is the key under which rendering left the payload. The record carries the
    // definition's module name, and its length is the 3 bytes present, not the 7 that the argument
    // length claims.
    const auto stored = CBankWrapper::Instance(0)->GetASN1Data(m->GetMessageNumber());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "LTE_RRC_DL_DCCH_DUMP");
    const std::string bytes(reinterpret_cast<const char*>(stored->data.get()), stored->length);
    EXPECT_EQ(bytes, DumpBytes({0x10, 0x20, 0x30}));
}

TEST_F(DumpTextTest, StructurePayloadsGoToTheNvmStore)
{
    const auto nvm = Omni(CHIP_MV210, 0x21, DumpBytes({1, 2, 3, 4}));
    EXPECT_EQ(MainText(nvm), "PHY configuration <<PhyCfgParam_t>>");
    auto stored = CBankWrapper::Instance(0)->GetNVMData(nvm->GetMessageNumber());
    ASSERT_NE(stored, nullptr);
    // The structure name is what stands between << and >> in the format text, without the marks.
    EXPECT_EQ(stored->name, "PhyCfgParam_t");
    EXPECT_EQ(stored->length, 4);

    // A full signal whose signal names a structure stores its body under that structure.
    const auto body = Omni(CHIP_MV210, 0x24, DumpBytes({1, 0x12, 2, 0, 0xAA, 0xBB}));
    // The bytes 1, 0x12 make signal 0x1201 and 2, 0 the body length. The body is both printed and
    // stored, and the stored copy leaves out these four leading bytes.
    EXPECT_EQ(MainText(body), "Body: SIG_PHY_MEAS_IND(0x1201),body len:2, body data:AA BB ");
    stored = CBankWrapper::Instance(0)->GetNVMData(body->GetMessageNumber());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "PhyMeasInd_t");
    const std::string bytes(reinterpret_cast<const char*>(stored->data.get()), stored->length);
    EXPECT_EQ(bytes, DumpBytes({0xAA, 0xBB}));

    // A signal without a structure stores nothing.
    const auto plain = Omni(CHIP_MV210, 0x24, DumpBytes({1, 9, 1, 0, 0xAA}));
    // The text is not of interest here; the call is made for its effect, as the lookup below would
    // prove nothing for a message that was never rendered.
    MainText(plain);
    EXPECT_EQ(CBankWrapper::Instance(0)->GetNVMData(plain->GetMessageNumber()), nullptr);
}

// A polling record sent as two segments: the first is only stored, the last renders the
// gathered record in every column.
TEST_F(DumpTextTest, PollingSegmentsAreGatheredByTheLastOne)
{
    const auto first = Omni(CHIP_MV210, 0x32, DumpBytes({0xAA, 0xBB}), 2, 0x80);        // segment 0, more follow
    const auto last = Omni(CHIP_MV210, 0x32, DumpBytes({0xCC, 0xDD, 0xEE}), 5, 0x01);  // segment 1, the last
    // The first segment has to go through the reader before the last one, because the last can
    // only gather what has already been stored.
    CMessageReaderEx reader(first);
    EXPECT_EQ(reader.GetSN(), 0);
    EXPECT_EQ(reader.GetEBit(), 1);
    std::string text = "x";
    // A segment with more to follow answers true with an empty text, so the old "x" must be
    // cleared, while the length and hexadecimal columns answer false.
    EXPECT_TRUE(reader.GetDataStr(text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(reader.GetDataLenStr(text));
    EXPECT_FALSE(reader.GetDataHexStr(text));

    reader.SetMessage(last);
    EXPECT_EQ(reader.GetSN(), 1);
    EXPECT_EQ(reader.GetEBit(), 0);
    EXPECT_TRUE(reader.GetDataStr(text));
    // The format text followed directly by the bytes of both segments in segment order.
    EXPECT_EQ(text, "Second recordAA BB CC DD EE ");
    EXPECT_TRUE(reader.GetDataLenStr(text));
    EXPECT_EQ(text, "13"); // five gathered bytes and the 8-byte header
    EXPECT_TRUE(reader.GetDataHexStr(text));
    // The header words hold the id 0x32, then segment number 1 and length 5. Word reversal runs
    // over the joined data, so CC and DD from the second segment share a group with AA and BB from
    // the first, and EE is left over.
    EXPECT_EQ(text, "00 00 00 32 00 01 00 05 DD CC BB AA EE ");
}

TEST_F(DumpTextTest, PollingRecordWithAMissingSegment)
{
    // The last segment arrives without the first: the record has an empty place.
    const auto last = Omni(CHIP_MV210, 0x31, Str("\x05\x06\x07\x00\x08\x00\x00\x00hi\0", 11), 11, 0x01);
    CMessageReaderEx reader(last);
    std::string text;
    EXPECT_TRUE(reader.GetDataStr(text));
    // The segment that did arrive is rendered as an internal message would be: 8 header bytes,
    // then the text up to its zero byte.
    EXPECT_EQ(text, "Polled internal: hi,srcId:5, argvUint8:6, argvUint16:7, argvUint32:8");
    EXPECT_TRUE(reader.GetDataHexStr(text));
    // The gap is reported in the hexadecimal column, as a note after the bytes; the text column
    // gives no sign of it.
    EXPECT_EQ(text, "00 00 00 31 00 01 00 0B 00 07 06 05 00 00 00 08 68 69 00  incomplete data.");
}

// Only chip type 0 has polling segments; elsewhere the definition renders as a dump.
TEST_F(DumpTextTest, PollingDefinitionOnAnotherChipType)
{
    m_db.Load(CHIP_MV220, {{0x30, "PHY_POLL", "phy_stats", "MVTEL_DUMP_POLLING(\"PHY statistics\")", "P_INFO", "PHY"}});
    CMessageReaderEx reader(Omni(CHIP_MV220, 0x30, DumpBytes({1, 2})));
    // Both segment values read -1 when the message is not a polling segment, which keeps them
    // apart from segment number 0 and from an end bit of 0.
    EXPECT_EQ(reader.GetSN(), -1);
    EXPECT_EQ(reader.GetEBit(), -1);
    std::string text;
    EXPECT_TRUE(reader.GetDataStr(text));
    EXPECT_EQ(text, "PHY statistics01 02 ");
}

} // namespace
