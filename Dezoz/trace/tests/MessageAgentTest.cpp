// Rendering one message into the texts of a column set, tick texts and the built-in names.
#include "RenderTestSupport.h"

#include "trace/decode/CBuiltInNames.h"
#include "trace/decode/CFormatData.h"
#include "trace/decode/CMessageAgent.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/MessageAddons.h"

#include <gtest/gtest.h>

using rendertest::Omni;
using rendertest::TestDb;
using rendertest::Words;

namespace {

using Texts = std::map<std::string, std::string>;

// Name becomes the key of the text in the result map and Ordinal picks the kind of column, so a
// list may hold two columns of the same name but different kinds.
CColItem Col(const std::string& name, int ordinal)
{
    CColItem item;
    item.Name = name;
    item.Ordinal = ordinal;
    return item;
}

class MessageAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three ids give a trace that renders, a dump whose text depends on the argument
        // length, and a format string without its closing quote, which cannot be rendered.
        m_db.Load(CHIP_MV210, {{0x10, "MOD", "known", "MVTEL_TRACE(\"v=%d\", v);", "P_WARNING"},
                               {0x11, "MEM_DUMP", "block", "MVTEL_DUMP(\"block \")"},
                               {0x12, "MOD", "broken", "MVTEL_TRACE(\"v=%d"}});
    }
    TestDb m_db;
    CMessageAgent m_agent;
};

TEST_F(MessageAgentTest, EveryColumnKind)
{
    // The length argument is -1, so the length in the header follows the payload: c2 shows id
    // 0x10, length 4 and the word 7, highest byte first, and these are the 12 bytes that c4
    // counts. The last argument is the device number shown by c1.
    auto message = Omni(CHIP_MV210, 0x10, Words({7}), -1, 0, 2);
    message->SetMessageNumber(42);
    MessageAddons addons{message, 1};
    std::vector<CColItem> columns;
    for (int kind = 0; kind <= 12; ++kind)
        columns.push_back(Col("c" + std::to_string(kind), kind));
    Texts texts;
    ASSERT_TRUE(m_agent.ExtractMessage(&addons, texts, columns));
    const Texts expected = {
        {"c0", "WARNING"},   {"c1", "Device 2"}, {"c2", "00 00 00 10 00 00 00 04 00 00 00 07 "},
        {"c3", "42"},        {"c4", "12"},       {"c5", "v=7"},
        {"c6", "MOD"},       {"c7", ""},         {"c8", texts["c8"]},
        {"c9", ""},          {"c10", "known"},   {"c11", "04:0016:02:0024"},
    };
    EXPECT_EQ(texts, expected); // kind 12 adds nothing
    // The map comparison takes c8 from the result itself, and operator[] would have added an empty
    // text had the column been absent. This length is what shows that the column was filled.
    EXPECT_EQ(texts["c8"].size(), 23u);
}

TEST_F(MessageAgentTest, FailingMainTextStillFillsTheRow)
{
    MessageAddons addons{Omni(CHIP_MV210, 0x12, Words({7})), 1};
    Texts texts;
    // A format that cannot be rendered still counts as a text: column 5 gets the error words and
    // the call returns true with both columns filled.
    EXPECT_TRUE(m_agent.ExtractMessage(&addons, texts, {Col("time", 8), Col("text", 5)}));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts["text"], "Error in Data");
    EXPECT_FALSE(texts["time"].empty());
}

TEST_F(MessageAgentTest, EmptyDecodedTextEndsTheRow)
{
    // A dump with argument length 0 renders to nothing.
    MessageAddons addons{Omni(CHIP_MV210, 0x11, "\x01\x02", 0), 1};
    Texts texts;
    // An empty text in column 5 stops the row and makes the call return false. It leaves no entry
    // of its own, and the name column after it is not reached.
    EXPECT_FALSE(m_agent.ExtractMessage(&addons, texts, {Col("text", 5), Col("name", 10)}));
    EXPECT_TRUE(texts.empty());

    // Columns are worked in the given order and earlier texts are kept: name is stored, text ends
    // the row, module is not reached.
    EXPECT_FALSE(m_agent.ExtractMessage(&addons, texts, {Col("name", 10), Col("text", 5), Col("module", 6)}));
    EXPECT_EQ(texts, (Texts{{"name", "block"}}));
}

TEST_F(MessageAgentTest, FirstTextOfANameStays)
{
    MessageAddons addons{Omni(CHIP_MV210, 0x10, Words({7})), 1};
    Texts texts{{"pre", "kept"}};
    // A text is stored only under a name the map does not hold yet. Kind 10 gives x the text
    // "known", so "MOD" from kind 6 is dropped, and the caller's own entry for pre survives column
    // 5. A name already taken is no failure, so the result is true.
    EXPECT_TRUE(m_agent.ExtractMessage(&addons, texts, {Col("x", 10), Col("x", 6), Col("pre", 5)}));
    EXPECT_EQ(texts, (Texts{{"pre", "kept"}, {"x", "known"}}));
}

// A column's text appended to what a text holds (written straight there where the formatter
// can) is the text ColumnText gives, for every kind of column and every kind of formatter, the
// definition formatter kept from one message to the next included.
TEST(MessageAgentAppendTest, AppendedTextsAreTheColumnTexts)
{
    TestDb db;
    db.Load(CHIP_MV210, {{0x10, "MOD", "known", "MVTEL_TRACE(\"v=%d s=%s e=%x\", v);", "P_WARNING"},
                         {0x11, "MEM_DUMP", "block", "MVTEL_DUMP(\"block \")"},
                         {0x12, "MOD", "broken", "MVTEL_TRACE(\"v=%d"},
                         {0x13, "MOD", "odd", "SOMETHING_ELSE(\"x\")"},
                         {0x14, "MOD", " padded ", "MVTEL_TRACE(\"  both ends  \")"},
                         {0x15, "PS_SIG_DUMP", "DUMP_SIG_HEADER", "MVTEL_DUMP(\"Signal: \")"},
                         {0x16, "PS_INTER_MSG", "DUMP_INTERNAL_MSG", "MVTEL_DUMP(\"Internal: \")"},
                         {0x17, "NVM_MOD", "nvm", "MVTEL_DUMP(\"config <<NvmConfig>>\")"},
                         {0x30, "PHY_POLL", "phy_stats", "MVTEL_DUMP_POLLING(\"PHY statistics\")"}});
    const auto flagged = Omni(CHIP_MV210, 0x10, Words({1}));
    flagged->SetFlag(1);
    // The payload matches "%d", "%s" and "%x" in turn: one word, "ab" with its zero, one word. The
    // explicit size 3 keeps that zero in the std::string, and the last word then starts at payload
    // offset 7, off a four-byte boundary.
    auto numbered = Omni(CHIP_MV210, 0x10, Words({7}) + std::string("ab\0", 3) + Words({255}), -1, 0, 2);
    numbered->SetMessageNumber(1234567);
    // The order matters because both agents live through the whole list. It starts and ends with
    // id 0x10, so the last case shows whether the kinds in between left state behind that changes
    // a plain trace.
    const struct {
        const char* what;
        std::shared_ptr<CZIRKMessage> message;
    } cases[] = {
        {"a trace", numbered},
        {"a trace without payload", Omni(CHIP_MV210, 0x10, "")},
        {"a trace with blanks at both ends", Omni(CHIP_MV210, 0x14, Words({1}))},
        {"a hexadecimal dump", Omni(CHIP_MV210, 0x11, "\x01\x02")},
        {"an empty dump", Omni(CHIP_MV210, 0x11, "\x01\x02", 0)},
        {"a signal header dump", Omni(CHIP_MV210, 0x15, Words({0x00070009}))},
        {"an internal message dump", Omni(CHIP_MV210, 0x16, Words({0x00020301, 5}) + std::string("text\0\0\0\0", 8))},
        {"a dump for a store", Omni(CHIP_MV210, 0x17, "\x01\x02")},
        {"a broken format", Omni(CHIP_MV210, 0x12, Words({7}))},
        {"a format of another kind", Omni(CHIP_MV210, 0x13, Words({7}))},
        {"a polling segment", Omni(CHIP_MV210, 0x30, "\x01\x02")},
        {"a flagged message", flagged},
        {"an undefined id", Omni(CHIP_MV210, 0x77, Words({1}))},
        {"no device", Omni(CHIP_MV210, 0x10, Words({1}), -1, 0, -1)},
        {"a text", tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, " hi\t")},
        {"a RAM dump", tracetest::Message(CZIRKMessage::PROTOCOL_RAMDUMP, "\x01")},
        {"a trace after the others", Omni(CHIP_MV210, 0x10, Words({9}))},
    };
    // Each way of asking has its own agent, fed the same messages in the same order, so neither
    // call can lean on state the other one prepared.
    CMessageAgent appending;
    CMessageAgent plain;
    for (const auto& c : cases) {
        MessageAddons addons{c.message, 1, false};
        ASSERT_TRUE(appending.SetMessage(&addons)) << c.what;
        ASSERT_TRUE(plain.SetMessage(&addons)) << c.what;
        // The range starts at -1 and includes kColumnKinds itself, so both calls must also agree
        // on numbers at the edges.
        for (int kind = -1; kind <= CMessageAgent::kColumnKinds; ++kind) {
            std::string text = "before\n";
            appending.AppendColumnText(kind, text);
            // ColumnText has to replace what the string held, while AppendColumnText has to keep
            // it. For module "MOD" in kind 6 they give "MOD" and "before\nMOD"; a leftover "stale"
            // would break the match.
            std::string alone = "stale";
            plain.ColumnText(kind, alone);
            EXPECT_EQ(text, "before\n" + alone) << c.what << ", column kind " << kind;
        }
    }
}

TEST_F(MessageAgentTest, MessageKindAndId)
{
    // Both start with values the first call must not return, so the checks prove that it writes
    // them even for a message that has no id.
    EMessageType kind = MESSAGE_TYPE_OMNITRACE;
    unsigned long id = 99;
    auto text = tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "hello");
    EXPECT_TRUE(CMessageAgent::GetMsgIdType(text.get(), kind, id));
    EXPECT_EQ(kind, MESSAGE_TYPE_OTHER);
    EXPECT_EQ(id, 0u);
    auto omni = Omni(CHIP_MV210, 0x10, Words({7}));
    EXPECT_TRUE(CMessageAgent::GetMsgIdType(omni.get(), kind, id));
    EXPECT_EQ(kind, MESSAGE_TYPE_OMNITRACE);
    EXPECT_EQ(id, 0x10u);
}

TEST(FormatTimeStampTest, ClocksAndLayouts)
{
    // At 32768 ticks a second, 32768 * 75 + 16384 ticks are 75.5 seconds, which mode 1 shows
    // without minutes. Mode 2 splits 3725 seconds into 01:02:05, and its one extra tick of 30.5
    // microseconds is cut to 030. The faster clocks add a digit for tenths of a microsecond: 13
    // ticks at 3250 kHz are 4.0. The raw value lies above the signed 32-bit range, so it has to be
    // printed unsigned.
    struct Case {
        uint32_t clock;
        uint32_t mode;
        uint32_t ticks;
        const char* text;
    } cases[] = {
        {CFormatData::CLOCK_RAW, 0, 4000000000u, "4000000000"},
        {CFormatData::CLOCK_32KHZ, 0, 32768, "00:01.000.000"},
        {CFormatData::CLOCK_32KHZ, 1, 32768 * 75 + 16384, "75.500.000"},
        {CFormatData::CLOCK_32KHZ, 2, 32768u * 3725 + 1, "01:02:05.000.030"},
        {CFormatData::CLOCK_32KHZ, 3, 32768, ""},
        {CFormatData::CLOCK_3686KHZ, 0, 3686, "00:00.001.000.0"},
        {CFormatData::CLOCK_3686KHZ, 1, 3686u * 61000 + 1, "61.000.000.3"},
        {CFormatData::CLOCK_3250KHZ, 0, 3250000u * 61, "01:01.000.000.0"},
        {CFormatData::CLOCK_3250KHZ, 5, 13, "0.000.004.0"},
        {4, 0, 100, ""},
    };
    for (const Case& c : cases) {
        CFormatData settings;
        settings.m_nClockKind = c.clock;
        settings.m_nDisplayMode = c.mode;
        // A clock or mode without a layout must clear this text to give the expected empty string.
        std::string text = "stale";
        CMessageAgent::FormatTimeStamp(settings, c.ticks, text);
        EXPECT_EQ(text, c.text) << c.clock << "/" << c.mode << "/" << c.ticks;
    }
}

TEST(FormatDataTest, SettingsAndTheirLife)
{
    CFormatData& settings = CFormatData::Instance();
    EXPECT_EQ(&settings, &CFormatData::Instance());
    EXPECT_EQ(settings.m_nGroupExponent, 0u);
    EXPECT_EQ(settings.m_nNumberBase, 1u);
    EXPECT_EQ(settings.m_cNumberLetter, 'X');

    CFormatData copy = settings;
    copy.m_nNumberBase = 0;
    // Derives the letter from the number base: base 1 goes with 'X', base 0 with 'u'. Only the
    // copy changes, as the next checks show.
    copy.SetFindSettingss();
    EXPECT_EQ(copy.m_cNumberLetter, 'u');
    EXPECT_EQ(settings.m_cNumberLetter, 'X');

    // The instance is fetched anew after this call, because settings refers to the one just
    // destroyed.
    CFormatData::DestroyInstance();
    EXPECT_EQ(CFormatData::Instance().m_cNumberLetter, 'X');
}

// Groups of more than one byte, as the display settings could ask for.
TEST(FormatDataTest, GroupedHexBySettings)
{
    CFormatData& settings = CFormatData::Instance();
    // FormatData takes no settings argument and reads the shared instance, so the test has to
    // change that instance and put it back for the tests that expect the defaults.
    const CFormatData saved = settings;
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // The group size is 2 to the power of the exponent, lowest byte first. With exponent 1, bytes
    // 01 02 become 0201 in hexadecimal or 0513 in decimal, and the lone last byte 05 is filled up
    // with zeros to 0005.
    struct Case {
        uint32_t exponent;
        char letter;
        const char* text;
    } cases[] = {
        {1, 'X', "0201 0403 0005 "},
        {2, 'X', "04030201 00000005 "},
        {0, 'u', "01 02 03 04 05 "},
        {1, 'u', "0513 1027 0005 "},
    };
    for (const Case& c : cases) {
        settings.m_nGroupExponent = c.exponent;
        settings.m_cNumberLetter = c.letter;
        std::string text;
        CMessageReaderEx::FormatData(bytes, 5, text);
        EXPECT_EQ(text, c.text) << c.exponent << c.letter;
    }
    // EXPECT_EQ does not leave the function on a mismatch, so the settings are restored even when
    // a case fails.
    settings = saved;
}

TEST(BuiltInNamesTest, TasksAndSignals)
{
    EXPECT_STREQ(CBuiltInNames::GetTaskName(0), "CCM_TASK_ID");
    EXPECT_STREQ(CBuiltInNames::GetTaskName(7), "CEPHY_TASK_ID");
    EXPECT_STREQ(CBuiltInNames::GetTaskName(10), "NUM_OF_REAL_TASKS");
    // 6 and 8 are gaps beside the known id 7, and 11 follows the known id 10. Unknown ids give a
    // fixed text, not null.
    for (uint16_t unknown : {6, 8, 11, 0xFFFF})
        EXPECT_STREQ(CBuiltInNames::GetTaskName(unknown), "UNKNOWN TASK") << unknown;

    EXPECT_EQ(CBuiltInNames::GetSignalCount(), 514);
    const std::pair<uint16_t, const char*> signals[] = {
        {0x0900, "SIG_CMS_BASE"},  // listed twice: the first name counts
        {0x0901, "SIG_AT_CMD_STR_REQ"},
        {0x0100, "SIG_TIMER_EXPIRY"},
        {0x0101, "SIG_HIB_TIMER_EXPIRY"},
        {0x3000, "PS_Ll_SIGNAL_BASE"},
        {0x30FF, "PS_L1_SIGNAL_END"},
        {0x1A0C, "SIG_CCM_SIM_SET_SIM_WRITE_COUNTER_REQ"},
        {0x1604, "SIG_CCM_CESM_ACT_EPS_BEARER_CTX_REQ"},
        {0x1603, "SIG_CCM_CESM_DEL_EPS_BEARER_CTX_REQ"},
        {0x2000, "UNKNOWN SIGNAL"},
        {0x0000, "UNKNOWN SIGNAL"},
    };
    // The id is printed in hexadecimal on a failure, to match the way the table above is written.
    for (const auto& [id, name] : signals)
        EXPECT_STREQ(CBuiltInNames::GetSignalName(id), name) << std::hex << id;
}

} // namespace
