// The column texts of a message: which formatter a message gets, and what each column says
// under each chip family.
#include "RenderTestSupport.h"

#include "trace/decode/CErrorMessageEx.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/COmnitraceMessageImplEx.h"
#include "trace/decode/CRamdumpMessageEx.h"
#include "trace/decode/CStringMessageEx.h"
#include "trace/decode/MessageAddons.h"
#include "platform/CSystemTime.h"

#include <gtest/gtest.h>

using rendertest::Def;
using rendertest::Omni;
using rendertest::TestDb;
using rendertest::Words;

namespace {

// One text column: its operation and the expected text and answer.
struct Column {
    // Shown in the failure message next to the context, so a mismatch names the column as well as
    // the case.
    const char* name;
    // A pointer to member lets one table drive many text operations on the same reader. An
    // operation fits here only if it takes the output string by reference and answers with a bool.
    bool (CMessageReaderEx::*get)(std::string&);
    std::string text;
    // Rows leave this out when the operation is expected to succeed; an operation that has nothing
    // to show is listed with an explicit false.
    bool result = true;
};

// Calls the listed operations in order on one reader and compares both the answer and the text.
// The context and the column name go into the message because a failed EXPECT does not end the
// loop, so one run can report several columns.
void ExpectColumns(CMessageReaderEx& reader, const std::vector<Column>& columns, const std::string& context)
{
    for (const Column& c : columns) {
        // Starts from a non-empty string so that a column which answers false must still clear its
        // output: those rows expect an empty text, and an untouched "stale" would fail the
        // comparison.
        std::string text = "stale";
        EXPECT_EQ((reader.*c.get)(text), c.result) << context << ": " << c.name;
        EXPECT_EQ(text, c.text) << context << ": " << c.name;
    }
}

// What one chip type makes of the same record: the id is built per family, and the remaining
// fields are the texts that vary with the header layout, the time layout or the owner. Columns
// that do not vary are written directly in the test's table.
struct Family {
    int chip;
    uint32_t id;
    std::string hex;
    std::string msgId;
    std::string moduleId;
    std::string dataLen;
    std::string owner;
    std::string deviceTime;
    std::string type;
    // Kept apart from the text because an empty core type can go with either answer: false here
    // for CHIP_MV210 and CHIP_MV240, but true for an unlisted owner on CHIP_MV220, as the
    // CoreTypes test shows.
    bool typeResult;
};

// Has bits set across the whole word, so a wrong shift or mask changes the text. On CHIP_MV210 the
// low 5 bits give 1, the next 11 give 537, the next 4 give 5, and the 10 bits from bit 20 give 118
// (0x876 is 2166, less 2048), which reads "01:0118:05:0537".
constexpr uint32_t kDeviceTs = 0x87654321;

// A different value in each field used, and single digits below the year, so that swapped fields
// or lost zero padding show up in "2024-03-05 06:07:08.009". The day of the week stays 0, as the
// text does not contain it.
SYSTEMTIME PcTime()
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 6;
    t.wMinute = 7;
    t.wSecond = 8;
    t.wMilliseconds = 9;
    return t;
}

// Gives a message the fixed number, PC time and device time that the column tables expect.
// Protocol, device and data are taken over from the message passed in, so a negative device or an
// empty payload survives the rebuild.
std::shared_ptr<CZIRKMessage> Stamped(std::shared_ptr<CZIRKMessage> m, uint32_t deviceTs = kDeviceTs)
{
    // Rebuilt with the device time stamp wanted; number and PC time set as the dispatcher would.
    auto copy = std::make_shared<CZIRKMessage>(m->GetProtocol(), 1, m->GetStoredDevice(),
                                               const_cast<uint8_t*>(m->GetRawData()),
                                               static_cast<int>(m->GetDataLength()), deviceTs, 1, 0);
    copy->SetMessageNumber(1234);
    copy->SetPCTime(PcTime());
    return copy;
}

class ColumnTextTest : public ::testing::Test {
protected:
    TestDb m_db;
};

// Sends the value 0xFFFFFFA6, which is -90 as a signed number, through four chip types and checks
// the columns of the resulting message.
TEST_F(ColumnTextTest, ColumnsPerChipFamily)
{
    // On CHIP_MV210 the id and the length fill a word each, so 4 data bytes make a length of 12.
    // The others share one word: 5121 << 11 | 4 is 0x00A00804, and the length is 8. The module id
    // is the upper part of the message id: 5 is 5121 >> 10 for CHIP_MV220 and CHIP_MV400, while
    // CHIP_MV240 gives 2, which is 5121 >> 11.
    const Family families[] = {
        {CHIP_MV210, 5u << 19 | 1, "00 28 00 01 00 00 00 04 FF FF FF A6 ", "2621441", "5", "12", "",
         "01:0118:05:0537", "", false},
        {CHIP_MV240, 5u << 10 | 1, "00 A0 08 04 FF FF FF A6 ", "5121", "2", "8", "", "04:0646:00:01892", "", false},
        {CHIP_MV220, 5u << 10 | 1, "00 A0 08 04 FF FF FF A6 ", "5121", "5", "8", "PHY", "04:0646:00:30272", "PHY",
         true},
        {CHIP_MV400, 5u << 10 | 1, "00 A0 08 04 FF FF FF A6 ", "5121", "5", "8", "PLAT_AP_CORE",
         "04:0646:00:30272", "P/A", true},
    };
    for (const Family& f : families) {
        // The database is loaded before the reader is made, with the definition stored under the
        // family's own id; names, level and format text in the columns below come from this entry.
        m_db.Load(f.chip, {{f.id, "PHY_MEAS", "serving_cell", "MVTEL_TRACE(\"rsrp=%d\", rsrp);", "P_VALUE", f.owner}});
        CMessageReaderEx reader(Stamped(Omni(f.chip, f.id, Words({0xFFFFFFA6}), -1, 0, 1)));
        const std::string context = "chip type " + std::to_string(f.chip);
        ExpectColumns(reader,
                      {
                          {"level", &CMessageReaderEx::GetDebugLevelStr, "VALUE"},
                          {"device", &CMessageReaderEx::GetDeviceStr, "Device 1"},
                          {"hex", &CMessageReaderEx::GetDataHexStr, f.hex},
                          {"number", &CMessageReaderEx::GetMessageNumberStr, "1234"},
                          {"data length", &CMessageReaderEx::GetDataLenStr, f.dataLen},
                          {"text", &CMessageReaderEx::GetDataStr, "rsrp=-90"},
                          {"module", &CMessageReaderEx::GetModuleNameStr, "PHY_MEAS"},
                          {"owner", &CMessageReaderEx::GetOwnerNameStr, f.owner},
                          {"PC time", &CMessageReaderEx::GetPCTimeStampStr, "2024-03-05 06:07:08.009"},
                          {"frame number", &CMessageReaderEx::GetSFNStr, "", false},
                          {"name", &CMessageReaderEx::GetSubNameStr, "serving_cell"},
                          {"device time", &CMessageReaderEx::GetCommTSStr, f.deviceTime},
                          {"message id", &CMessageReaderEx::GetMsgIdStr, f.msgId},
                          {"module id", &CMessageReaderEx::GetModuleIDStr, f.moduleId},
                          {"core type", &CMessageReaderEx::GetTypeStr, f.type, f.typeResult},
                          {"packet", &CMessageReaderEx::GetDataPacketStr, "", false},
                          {"user data", &CMessageReaderEx::GetUserDataStr, "", false},
                      },
                      context);
        // The numeric level that goes with P_VALUE, whose column text is "VALUE".
        EXPECT_EQ(reader.GetDebugLevel(), 2) << context;
        EXPECT_TRUE(reader.IsOmnitraceProtocol()) << context;
    }
}

// Checks the exact formatter class chosen for a message, then that a reader which has served other
// messages gives the same answer and text as a new one.
TEST_F(ColumnTextTest, FormatterByKindOfMessage)
{
    m_db.Load(CHIP_MV210, {{0x10, "M", "known", "MVTEL_TRACE(\"v=%d\", v);"}});
    const auto known = Omni(CHIP_MV210, 0x10, Words({1}));
    const auto flagged = Omni(CHIP_MV210, 0x10, Words({1}));
    // Same id and data as the message above, so the flag word alone is what turns a defined
    // message into an error message.
    flagged->SetFlag(1);
    struct Case {
        const char* what;
        std::shared_ptr<CZIRKMessage> message;
        // A reference, since type_info objects cannot be copied; the objects that typeid yields
        // live until the program ends.
        const std::type_info& formatter;
    } cases[] = {
        {"defined omnitrace", known, typeid(COmnitraceMessageImplEx)},
        {"flag word", flagged, typeid(CErrorMessageEx)},
        {"undefined id", Omni(CHIP_MV210, 0x11, Words({1})), typeid(CErrorMessageEx)},
        {"text", tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "hi"), typeid(CStringMessageEx)},
        {"RAM dump", tracetest::Message(CZIRKMessage::PROTOCOL_RAMDUMP, "\x01"), typeid(CRamdumpMessageEx)},
        {"no device", Omni(CHIP_MV210, 0x10, Words({1}), -1, 0, -1), typeid(CErrorMessageEx)},
        {"defined again, after the others", Omni(CHIP_MV210, 0x10, Words({2})), typeid(COmnitraceMessageImplEx)},
        {"and once more", Omni(CHIP_MV210, 0x10, Words({3})), typeid(COmnitraceMessageImplEx)},
    };
    // One reader for all, as a log's reading uses it: a formatter kept from an earlier
    // message renders as a new one does.
    CMessageReaderEx reader;
    for (const Case& c : cases) {
        // Counted before the reader gets the message. The table itself holds a reference and some
        // messages are also held by a local, so the count is compared with this value at the end
        // and not with 1.
        const long holders = c.message.use_count();
        reader.SetMessage(c.message);
        ASSERT_NE(reader.GetFormatter(), nullptr) << c.what;
        // Bound to a reference first, so that typeid below reports the dynamic class of the
        // formatter and not the type of the pointer.
        const auto& formatter = *reader.GetFormatter();
        EXPECT_EQ(typeid(formatter), c.formatter) << c.what;
        std::string reused, fresh;
        // The right side builds a temporary reader for this message alone. It is gone at the end
        // of the statement, so it does not disturb the holder count checked below.
        EXPECT_EQ(reader.GetDataStr(reused), CMessageReaderEx(c.message).GetDataStr(fresh)) << c.what;
        EXPECT_EQ(reused, fresh) << c.what;
        // Resetting drops both the formatter and the message. The loop does this before the next
        // case, so each SetMessage starts from an empty reader.
        reader.InitParams();
        EXPECT_EQ(reader.GetFormatter(), nullptr) << c.what;
        EXPECT_EQ(c.message.use_count(), holders) << c.what << ": the reader let go of the message";
    }
}

TEST_F(ColumnTextTest, MessagesWithoutDefinition)
{
    // Loads the chip type with no definitions, so that no id can be found.
    m_db.Load(CHIP_MV220, {});
    // A message of an id the database lacks: no names, its data in hexadecimal.
    CMessageReaderEx reader(Stamped(Omni(CHIP_MV220, 0x77, "\x01\x02\x03\x04\x05")));
    // The hexadecimal text includes the header word: 0x77 << 11 | 5 is 0x0003B805. The data
    // follows with its first four bytes reversed as a word and the fifth, left over, as it is. The
    // level is the one name-like column that answers true, with "UNKNOWN".
    ExpectColumns(reader,
                  {
                      {"owner", &CMessageReaderEx::GetOwnerNameStr, "", false},
                      {"module", &CMessageReaderEx::GetModuleNameStr, "", false},
                      {"name", &CMessageReaderEx::GetSubNameStr, "", false},
                      {"text", &CMessageReaderEx::GetDataStr, "00 03 B8 05 04 03 02 01 05 "},
                      {"level", &CMessageReaderEx::GetDebugLevelStr, "UNKNOWN"},
                      {"core type", &CMessageReaderEx::GetTypeStr, "", false},
                  },
                  "undefined id");

    // A negative device has no database at all.
    reader.SetMessage(Stamped(Omni(CHIP_MV220, 0x77, "\x01", -1, 0, -1)));
    ExpectColumns(reader, {{"device", &CMessageReaderEx::GetDeviceStr, "N/A"}}, "no device");

    // A full 64 KiB of data reads as length 0: only the time stamp is shown.
    std::string big(65536, '\x11');
    reader.SetMessage(Stamped(tracetest::Message(5, big)));
    // The time in this text is the device time as the CHIP_MV220 layout formats it, the same
    // string the family table expects for that chip type.
    ExpectColumns(reader, {{"text", &CMessageReaderEx::GetDataStr, "Print time stamp only!  04:0646:00:30272"}},
                  "64 KiB");
}

TEST_F(ColumnTextTest, TextAndRamDumpMessages)
{
    m_db.Load(CHIP_MV210, {});
    // The explicit size of 8 keeps the zero byte and the "c" after it; built from the literal
    // alone, the string would end before them. In the text the tab reads as two spaces, and the
    // four control characters between "b" and "c" together leave two more. The hexadecimal column
    // still shows the bytes themselves, reversed in groups of four.
    CMessageReaderEx reader(Stamped(tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, std::string("a\tb\r\n\b\0c", 8))));
    ExpectColumns(reader,
                  {
                      {"text", &CMessageReaderEx::GetDataStr, "a  b  c"},
                      {"device time", &CMessageReaderEx::GetCommTSStr, "", false},
                      {"level", &CMessageReaderEx::GetDebugLevelStr, "", false},
                      {"module id", &CMessageReaderEx::GetModuleIDStr, "", false},
                      {"hex", &CMessageReaderEx::GetDataHexStr, "0D 62 09 61 63 00 08 0A "},
                  },
                  "text");

    reader.SetMessage(Stamped(tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "")));
    // An empty text message still answers true with a fixed notice in the text column, while the
    // hexadecimal column answers false and is cleared.
    ExpectColumns(reader,
                  {{"text", &CMessageReaderEx::GetDataStr, "Error in Data"},
                   {"hex", &CMessageReaderEx::GetDataHexStr, "", false}},
                  "empty text");

    reader.SetMessage(Stamped(tracetest::Message(CZIRKMessage::PROTOCOL_RAMDUMP, std::string("\x00\xAB\x7F", 3))));
    // The RAM dump text lists the bytes in their own order, and the length is the bare 3 bytes
    // with no header added.
    ExpectColumns(reader,
                  {
                      {"text", &CMessageReaderEx::GetDataStr, "00 AB 7F "},
                      {"device time", &CMessageReaderEx::GetCommTSStr, "", false},
                      {"data length", &CMessageReaderEx::GetDataLenStr, "3"},
                  },
                  "RAM dump");
    EXPECT_EQ(reader.GetSN(), -1);
}

TEST_F(ColumnTextTest, DeviceTimeTexts)
{
    // For CHIP_MV240, 0x07FF0000 sets bits 16 to 26. Bit 16 is the top bit of the 10-bit second
    // field, giving 512, and the ten bits above it give 1023, doubled to 2046. A zero stamp gives
    // an empty text, and chip type 7 keeps the leading fields but shows 0 in the last.
    struct Case {
        int chip;
        uint32_t ts;
        std::string text;
    } cases[] = {
        {CHIP_MV210, (100u << 20) | (5u << 16) | (7u << 5) | 3, "03:0100:05:0007"},
        {CHIP_MV240, 0x07FF0000, "00:0512:00:02046"},
        {CHIP_MV210, 0, ""},
        {CHIP_MV400, 0, ""},
        {7, kDeviceTs, "04:0646:00:00000"},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        COmnitraceMessageEx::FormatDeviceTime(c.ts, c.chip, text);
        EXPECT_EQ(text, c.text) << c.chip << " " << c.ts;
    }
}

TEST_F(ColumnTextTest, PcTimeTexts)
{
    // The initializers follow SYSTEMTIME's member order, in which the day of the week comes third,
    // before the day; that is the 0 after the month. Field widths are minimums: year 9 is padded
    // to "0009", while 100 minutes and 1000 milliseconds are printed in full.
    struct Case {
        SYSTEMTIME time;
        std::string text;
    } cases[] = {
        {{}, "0000-00-00 00:00:00.000"},
        {{2024, 12, 0, 31, 23, 59, 59, 999}, "2024-12-31 23:59:59.999"},
        {{65535, 1, 0, 2, 3, 4, 5, 60}, "65535-01-02 03:04:05.060"}, // wider than its field
        {{9, 10, 0, 10, 10, 100, 10, 1000}, "0009-10-10 10:100:10.1000"},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        COmnitraceMessageEx::FormatPCTime(CSystemTime(c.time), text);
        EXPECT_EQ(text, c.text);
    }
}

// A formatter keeps each definition's format: messages of several ids in turn, and a
// database reloaded with another format for an id, each show their own definition's text.
TEST_F(ColumnTextTest, FormatsFollowTheDefinitionAndTheDatabase)
{
    m_db.Load(CHIP_MV210, {{0x10, "M", "a", "MVTEL_TRACE(\"a=%d\", v);"}, {0x11, "M", "b", "MVTEL_TRACE(\"b=%d\", v);"}});
    CMessageReaderEx reader;
    // Captures the reader by reference so that successive calls go through the same one; with a
    // new reader per call, a format kept from an earlier message would never be put to the test.
    const auto text = [&](uint32_t id, uint32_t value) {
        reader.SetMessage(Omni(CHIP_MV210, id, Words({value})));
        std::string out;
        reader.GetDataStr(out);
        return out;
    };
    EXPECT_EQ(text(0x10, 1), "a=1");
    EXPECT_EQ(text(0x11, 2), "b=2");
    EXPECT_EQ(text(0x10, 3), "a=3");
    // Same id, new format text, and the reader is left as it is: the next call must notice that
    // the definition changed.
    m_db.Load(CHIP_MV210, {{0x10, "M", "a", "MVTEL_TRACE(\"new a=%d\", v);"}});
    EXPECT_EQ(text(0x10, 4), "new a=4");
}

TEST_F(ColumnTextTest, CoreTypes)
{
    // Pairs of owner name and core type text. "PS_PHY" also begins with "PS" but must read "PHY",
    // so the longer name has to be told apart first. "DSP" has no text of its own, yet the
    // operation still answers true with an empty string.
    const std::pair<const char*, const char*> cores[] = {
        {"PS_PHY", "PHY"}, {"PS", "PS"}, {"PLAT_AP", "P/A"}, {"PLAT_CP", "P/C"}, {"PLAT_BP", "P/B"},
        {"PLAT_DP", "P/D"}, {"PCU", "PCU"}, {"DSP", ""},
    };
    std::vector<Def> defs;
    // One definition per owner with consecutive ids from 0x40, so the index of a pair leads back
    // to its message in the second loop.
    for (uint32_t i = 0; i < std::size(cores); ++i)
        defs.emplace_back(0x40 + i, "M", "n" + std::to_string(i), "MVTEL_TRACE(\"x\");", "P_INFO", cores[i].first);
    m_db.Load(CHIP_MV220, defs);
    for (uint32_t i = 0; i < std::size(cores); ++i) {
        CMessageReaderEx reader(Omni(CHIP_MV220, 0x40 + i, Words({0})));
        std::string text;
        EXPECT_TRUE(reader.GetTypeStr(text)) << cores[i].first;
        EXPECT_EQ(text, cores[i].second) << cores[i].first;
    }
}

TEST_F(ColumnTextTest, AddonsAndReset)
{
    m_db.Load(CHIP_MV210, {{0x10, "M", "known", "MVTEL_TRACE(\"v=%d\", v);"}});
    // The addons object is passed by address and must outlive the reader's use of it, so it is
    // declared first.
    MessageAddons addons{Omni(CHIP_MV210, 0x10, Words({7})), 1};
    CMessageReaderEx reader(&addons);
    std::string text;
    EXPECT_TRUE(reader.GetDataStr(text));
    EXPECT_EQ(text, "v=7");
    EXPECT_EQ(reader.GetMsgId(), 0x10u);
    // After a reset the reader can still be called: the data text answers false and the message id
    // reads 0, without a formatter being present.
    reader.InitParams();
    EXPECT_EQ(reader.GetFormatter(), nullptr);
    EXPECT_FALSE(reader.GetDataStr(text));
    EXPECT_EQ(reader.GetMsgId(), 0u);
}

TEST(HexTextTest, WordWiseAndGrouped)
{
    // Word-wise output reverses complete groups of four bytes and leaves a shorter rest in order:
    // seven bytes 01 to 07 give "04 03 02 01 05 06 07 ". The grouped form keeps the order
    // throughout. Both end with a space.
    struct Case {
        std::string data;
        std::string words;
        std::string grouped;
    } cases[] = {
        {"\x01\x02\x03\x04\x05", "04 03 02 01 05 ", "01 02 03 04 05 "},
        {"\x01\x02\x03\x04\x05\x06\x07\x08", "04 03 02 01 08 07 06 05 ", "01 02 03 04 05 06 07 08 "},
        {"\xAB\xCD", "AB CD ", "AB CD "},
        {"\x01\x02\x03\x04\x05\x06\x07", "04 03 02 01 05 06 07 ", "01 02 03 04 05 06 07 "},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.data.data());
        std::string words, grouped;
        CMessageReaderEx::FormatDataWords(bytes, static_cast<int>(c.data.size()), words);
        CMessageReaderEx::FormatData(bytes, static_cast<int>(c.data.size()), grouped);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(grouped, c.grouped);
    }
    // A null pointer must leave the output string alone even with a non-zero length, unlike the
    // column operations, which clear it.
    std::string none = "kept";
    CMessageReaderEx::FormatData(nullptr, 4, none);
    EXPECT_EQ(none, "kept");
}

} // namespace
