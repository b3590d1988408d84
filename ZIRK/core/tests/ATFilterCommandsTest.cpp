// The AT filter dialogs' codecs: the text helpers, the log-level commands and replies, the
// hardware masks and the software levels, owners and modules.
#include "CLogLevelCommands.h"
#include "CUeFilterCommands.h"
#include "TextConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

using ::testing::ElementsAre;

namespace {

using Owners = CLogLevelCommands::OwnerLevels;

TEST(TextConversion, SplitAndHexExamples)
{
    // The token between the two adjacent commas is dropped, and blanks around the kept ones are
    // trimmed. Dropping is decided before trimming, which is why the blank token two lines below
    // survives as an empty string.
    EXPECT_THAT(SplitText(u"  a, b,,c ", u","), ElementsAre(u"a", u"b", u"c"));
    EXPECT_THAT(SplitText(u",,,", u","), ElementsAre());
    EXPECT_THAT(SplitText(u"a: :b", u":"), ElementsAre(u"a", u"", u"b")) << "a token of blanks stays, empty";
    EXPECT_THAT(SplitText(u"\u00a0x\u00a0", u","), ElementsAre(u"\u00a0x\u00a0")) << "0x80 characters are kept";

    uint8_t out[2] = {0x55, 0x55};
    // The count is in characters, two per byte, high digit first: "0a" gives 0x0A and "Ff" gives
    // 0xFF.
    HexTextToBytes(u"0aFf", 4, out);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    // Reset to the filler, so the three-character call shows that it leaves the second byte
    // unwritten.
    out[1] = 0x55;
    HexTextToBytes(u"0aFf", 3, out);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x55) << "an odd last character is ignored";
    // Worked out: -1 * 16 + 1 = -15, which is 0xF1 in 8 bits.
    HexTextToBytes(u"g1", 2, out);
    EXPECT_EQ(out[0], 0xF1) << "a non-digit counts as -1, wrapping in 8 bits";
}

TEST(TextConversion, Utf8RoundTripAndMalformedInputThrows)
{
    // One character for each UTF-8 length from 1 to 4 bytes; the last is a surrogate pair in
    // UTF-16.
    const std::u16string text = u"A\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(ToUtf8(text), "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // In order: a lead byte without its continuation, an overlong zero, an encoded surrogate
    // (U+D800), a byte that UTF-8 never uses, and a value just past U+10FFFF.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xFF", "\xF4\x90\x80\x80"})
        EXPECT_THROW(FromUtf8(bad), std::range_error) << bad;
    // A high surrogate at the end of the text, then a low one with no high one before it; neither
    // has a UTF-8 form.
    EXPECT_THROW(ToUtf8(std::u16string(1, u'\xD800')), std::range_error);
    EXPECT_THROW(ToUtf8(std::u16string{u'\xDC00', u'a'}), std::range_error);
}

TEST(LogLevelCommands, RepliesCommandsAndStateText)
{
    uint16_t level = 0;
    Owners owners{};
    // The two keys arrive on separate lines, one with a blank after the colon and one without.
    // Each owner takes three bits, owner 0 lowest: 0x9 is binary 001 001, so owners 0 and 1 get
    // level 1 and the others 0.
    ASSERT_TRUE(CLogLevelCommands::ParseLevels({"+MVPCFG: \"logLevel\": 2", "\"logOwnerId&logOwnerLevel\":0x9"}, level,
                                               owners));
    EXPECT_EQ(level, 2);
    EXPECT_EQ(owners, (Owners{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Owner 0 is shown as a switch rather than a level: 1 reads Disable here, and 0 reads Enable
    // further down.
    const std::string state = CLogLevelCommands::StateText(true, level, owners);
    EXPECT_EQ(state, "Loglevel:VALUE\r\nHARDWARE:Disable\r\nPHY ONLINE:INFO\r\nPHY OFFLINE:DEBUG\r\nPLAT AP:DEBUG\r\n"
                     "PLAT CP:DEBUG\r\nPS1:DEBUG\r\nPS2:DEBUG\r\nCUSTOMER:DEBUG\r\nPLAT AP2:DEBUG\r\nPLAT CP2:DEBUG\r\n");

    // Owner values 6 and 7, octal and decimal bases, both keys on one line.
    ASSERT_TRUE(CLogLevelCommands::ParseLevels({"\"logLevel\": 3 \"logOwnerId&logOwnerLevel\": 0370"}, level, owners));
    // The leading 0 makes 0370 octal, and each octal digit is one owner from the right: 0, then 7,
    // then 3.
    EXPECT_EQ(owners[1], 7);
    EXPECT_EQ(owners[2], 3);
    EXPECT_EQ(owners[0], 0);
    // Set by hand so that both values without a level name, 6 and 7, must show as UNKNOWN in the
    // text.
    owners[2] = 6;
    EXPECT_NE(CLogLevelCommands::StateText(true, level, owners).find("Loglevel:SIG\r\nHARDWARE:Enable\r\nPHY ONLINE:UNKNOWN\r\nPHY OFFLINE:UNKNOWN"),
              std::string::npos);
    // Position 9 is the length of "Loglevel:", so the level itself reads Unknown although valid
    // numbers are passed along with the false flag.
    EXPECT_EQ(CLogLevelCommands::StateText(false, level, owners).find("Unknown\r\nHARDWARE:Unknown"), 9u);

    // Replies that do not read leave every level as it was.
    for (const char* bad : {"\"logLevel\": x", "\"logOwnerId&logOwnerLevel\": 0x1FFFFFFFF", "\"logLevel\":"}) {
        // The levels start at values that the replies do not contain. The first line of each reply
        // is valid, so a parser that stored its 1 before reading the bad line would be caught.
        // 0x1FFFFFFFF fails because it needs 33 bits.
        uint16_t keptLevel = 4;
        Owners kept{5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        EXPECT_FALSE(CLogLevelCommands::ParseLevels({"\"logLevel\": 1", bad}, keptLevel, kept)) << bad;
        EXPECT_EQ(keptLevel, 4) << bad;
        EXPECT_EQ(kept[0], 5) << bad;
    }

    // Names match without regard to case but only in full: "INF" is no abbreviation of INFO. The
    // results are list positions, so "plat cp2" is 9, the last of the ten owners.
    EXPECT_EQ(CLogLevelCommands::FindLevel("info"), 1);
    EXPECT_EQ(CLogLevelCommands::FindLevel("INF"), -1);
    EXPECT_EQ(CLogLevelCommands::FindOwner("plat cp2"), 9);
    EXPECT_EQ(CLogLevelCommands::GlobalLevelCommand(3), "AT+MVPCFG=\"logLevel\",3");
    EXPECT_EQ(CLogLevelCommands::OwnerLevelCommand(5, 1), "AT+MVPCFG=\"logOwnerId\",5,\"logOwnerLevel\",1");
}

TEST(UeFilterCommands, HardwareMasks)
{
    // Seventeen items in all, one bit each: 0x1FFFF is bits 0 to 16.
    EXPECT_EQ(CUeFilterCommands::AllItemsMask(), 0x1FFFFu);
    const int ap = CUeFilterCommands::GroupPosition("AP");
    const int bp = CUeFilterCommands::GroupPosition("BP");
    // The same item in two groups gives two separate bits, 0 and 9.
    EXPECT_EQ(CUeFilterCommands::Bit(ap, CUeFilterCommands::ITEM_L) | CUeFilterCommands::Bit(bp, CUeFilterCommands::ITEM_L),
              0x201u);
    EXPECT_EQ(CUeFilterCommands::GroupPosition("XP"), -1);
    EXPECT_EQ(CUeFilterCommands::HwWriteCommand(true, 0x201), "AT+MVULGCFG = onlineLogHwFilter, 1, 0x201");
    EXPECT_EQ(CUeFilterCommands::HwReadCommand(false), "AT+MVULGCFG = offlineLogHwFilter, 0");

    // The value is read as hexadecimal after the line's last colon, with or without 0x. A prefix
    // without digits, a stray letter, a 33-bit value and an empty reply are refused.
    const struct {
        std::vector<std::string> lines;
        bool ok;
        uint32_t mask;
    } cases[] = {
        {{"+MVULGCFG: onlineLogHwFilter: 0x1FFFF"}, true, 0x1FFFF},
        {{"first: 0x1", "+MVULGCFG:  2 01 "}, true, 0x201}, // the last line, blanks ignored
        {{"value:ff"}, true, 0xFF},
        {{"no colon 0x1"}, false, 0},
        {{"value: 0x"}, false, 0},
        {{"value: 12G"}, false, 0},
        {{"value: 0x100000000"}, false, 0},
        {{}, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t mask = 0;
        EXPECT_EQ(CUeFilterCommands::ParseHwReply(c.lines, mask), c.ok) << ::testing::PrintToString(c.lines);
        // The mask starts at 0, so the refused rows also check that no partly read value comes
        // out.
        EXPECT_EQ(mask, c.mask) << ::testing::PrintToString(c.lines);
    }
}

TEST(UeFilterCommands, SoftwareLevelsAndReplies)
{
    CUeFilterCommands::LevelBytes bytes{};
    bytes[1] = 0x0C; // module 5: bits 2-3 of byte 1
    // Each module has two bits, four modules to a byte, lowest first. Module 5 is in byte 5 / 4 =
    // 1 at bit (5 % 4) * 2 = 2, so 0x0C reads as 3; its neighbour 4 uses bits 0-1 and stays 0.
    EXPECT_EQ(CUeFilterCommands::ModuleLevel(bytes, 5), 3);
    EXPECT_EQ(CUeFilterCommands::ModuleLevel(bytes, 4), 0);
    CUeFilterCommands::SetModuleLevel(bytes, 127, 2);
    // Module 127 is the last one: byte 31, bits 6-7, and 2 << 6 = 0x80.
    EXPECT_EQ(bytes[31], 0x80);
    // Level 2 in all four places of a byte is binary 10101010.
    EXPECT_EQ(CUeFilterCommands::Filled(2)[0], 0xAA);
    EXPECT_EQ(CUeFilterCommands::HexText(CUeFilterCommands::Filled(3)), std::string(64, 'F'));
    // The first 45 characters reach just past the first two bytes, written in index order: 00,
    // then the 0C set above.
    EXPECT_EQ(CUeFilterCommands::OneOwnerWrite(3, bytes).substr(0, 45),
              "AT+MVULGCFG = swLogFilterLevel, 1, 3, 3, 000C");

    CUeFilterCommands::OwnerBytes owners;
    std::vector<std::string> notes;
    // 64 digits are one owner's full 32 bytes, each 0xAA, which equals level 2 for every module.
    const std::string full(64, 'a');
    ASSERT_TRUE(CUeFilterCommands::ParseSwReply({"+MVULGCFG: swLogFilterLevel[9]: " + full, "OK-ish line",
                                                 "swLogFilterLevel[1]:" + std::string(40, '5'),
                                                 "swLogFilterLevel[2]: " + full + "1234"},
                                                owners, notes));
    ASSERT_EQ(owners.size(), 3u) << "owners counted in reply order, the bracket number unread";
    EXPECT_EQ(owners[0], CUeFilterCommands::Filled(2));
    // 40 digits make 20 bytes, so index 19 is the last one sent and 20 the first one padded.
    EXPECT_EQ(owners[1][19], 0x55);
    EXPECT_EQ(owners[1][20], 0) << "a 20-byte owner is padded with zeros";
    EXPECT_EQ(owners[2], CUeFilterCommands::Filled(2)) << "a long one is cut to 32";
    EXPECT_EQ(notes.size(), 2u);

    // One line lacks the colon, one has an odd count of 65 digits, and one has the right length
    // but ends in characters that are not hexadecimal.
    for (const std::string& bad : {std::string("swLogFilterLevel[0] ") + full, "swLogFilterLevel[0]: " + full + "a",
                                   "swLogFilterLevel[0]: " + std::string(62, '0') + "zz"}) {
        // Owner 7 is already in the map and must survive each refused reply.
        CUeFilterCommands::OwnerBytes kept{{7, {}}};
        EXPECT_FALSE(CUeFilterCommands::ParseSwReply({bad}, kept, notes)) << bad;
        EXPECT_EQ(kept.count(7), 1u) << bad;
    }
}

TEST(UeFilterCommands, OwnersAndModulesFromTheDatabase)
{
    // PLAT_PS1 contains both PLAT and PS1 and must count as PLAT. Categories 0 to 5 are also the
    // positions of the module tables used below; HW gets 6, past the last of them.
    const struct {
        const char* name;
        int category;
    } owners[] = {{"PLAT_PS1", 2}, {"PS1", 3}, {"PS2", 4}, {"PHY", 1}, {"PCU", 0}, {"CUST", 5}, {"HW", 6}};
    for (const auto& o : owners)
        EXPECT_EQ(CUeFilterCommands::Category(o.name), o.category) << o.name;
    // The prefix is removed wherever it occurs, not just at the start.
    EXPECT_EQ(CUeFilterCommands::DisplayName("OMNITRACE_PLAT_OMNITRACE_AP"), "PLAT_AP");

    std::map<std::string, std::map<std::string, uint32_t>> db = {
        {"OmnitraceOwnerIdType_e", {{"OMNITRACE_PHY", 1}, {"OMNITRACE_HW", 7}}},
        {"OmnitracePcuDumpModIdType_e", {{"OMNITRACE_PCU_A", 0}}},
        {"OmnitracePlatModIdType_e", {{"OMNITRACE_HAL", 5}}},
        {"OmnitracePs1ModIdType", {}},
        {"OmnitracePs2ModIdType", {}},
        {"OmnitracePhyModuleIdType", {{"OMNITRACE_MEAS", 127}, {"OMNITRACE_BIG", 128}}},
    };
    // Holds db by reference, so the enumeration added after the first, failing read is seen by the
    // second.
    const auto lookup = [&db](const std::string& name, std::map<std::string, uint32_t>& members) {
        const auto it = db.find(name);
        if (it == db.end())
            return false;
        members = it->second;
        return true;
    };
    CUeFilterCommands::NameTables tables;
    std::string missing;
    std::vector<std::string> notes;
    EXPECT_FALSE(CUeFilterCommands::ReadNameTables(lookup, tables, missing, notes));
    EXPECT_EQ(missing, "OmnitraceCustModIdType_e") << "the six are read in their order, Cust last";
    // An enumeration without members still counts as found, as the two PS ones already do.
    db["OmnitraceCustModIdType_e"] = {};
    // Emptied so that the count checked at the end covers the second read alone.
    notes.clear();
    ASSERT_TRUE(CUeFilterCommands::ReadNameTables(lookup, tables, missing, notes));
    EXPECT_EQ(tables.owners.at(1), "PHY");
    EXPECT_EQ(tables.modules[1].size(), 1u) << "module 128 has no place in the level bytes";
    // 127 is the highest module number that fits: 32 bytes of four modules each hold 0 to 127.
    EXPECT_EQ(tables.modules[1].at(127), "MEAS");
    EXPECT_EQ(tables.modules[2].at(5), "HAL");
    EXPECT_EQ(notes.size(), 1u);
}

// The packing, read the other way by a python reference over random levels and masks.
TEST(UeFilterCommands, PythonReferenceAgrees)
{
    const std::string command = std::string(ZIRK_PYTHON " ") + ZIRK_SOURCE_DIR "/ZIRK/core/tests/filter_reference.py 50";
    // The smart pointer closes the pipe if an assertion leaves the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before closing, so the script is not cut off while it still
    // writes.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    // Released first, so the pipe is closed once and the script's exit status can be checked.
    ASSERT_EQ(pclose(pipe.release()), 0) << output;
    std::istringstream lines(output);
    std::string kind;
    int checked = 0;
    // Input is read word by word, not by line, so each branch must consume exactly the words of
    // its record; a leftover would be taken for the next kind and end in the failure below.
    while (lines >> kind) {
        if (kind == "owners") {
            Owners levels{};
            for (auto& l : levels)
                lines >> l;
            uint32_t packed = 0;
            // The hex setting stays on the stream, so it is switched back before the next decimal
            // number is read.
            lines >> std::hex >> packed >> std::dec;
            EXPECT_EQ(CLogLevelCommands::PackOwnerLevels(levels), packed);
            Owners back{};
            uint16_t level = 0;
            char reply[64];
            // Sends the packed value back through the reply parser, so packing and unpacking are
            // both held to the reference.
            std::snprintf(reply, sizeof reply, "\"logOwnerId&logOwnerLevel\": 0x%x", packed);
            ASSERT_TRUE(CLogLevelCommands::ParseLevels({reply}, level, back));
            EXPECT_EQ(back, levels);
        } else if (kind == "hw") {
            uint32_t mask = 0;
            int count = 0;
            lines >> std::hex >> mask >> std::dec >> count;
            uint32_t built = 0;
            for (int i = 0; i < count; ++i) {
                std::string group;
                int item = 0;
                lines >> group >> item;
                // Looks the group up by name, so the check covers the group order as well as the
                // bit arithmetic.
                built |= CUeFilterCommands::Bit(CUeFilterCommands::GroupPosition(group),
                                                static_cast<CUeFilterCommands::Item>(item));
            }
            EXPECT_EQ(built, mask);
        } else if (kind == "sw") {
            CUeFilterCommands::LevelBytes bytes{};
            for (unsigned m = 0; m < CUeFilterCommands::kModules; ++m) {
                int level = 0;
                lines >> level;
                CUeFilterCommands::SetModuleLevel(bytes, m, level);
                // Checks each module right after it is set; the comparison of the whole text below
                // then shows that later modules did not disturb earlier ones.
                ASSERT_EQ(CUeFilterCommands::ModuleLevel(bytes, m), level);
            }
            std::string hex;
            lines >> hex;
            EXPECT_EQ(CUeFilterCommands::HexText(bytes), hex);
        } else {
            FAIL() << "unknown line " << kind;
        }
        ++checked;
    }
    // Without this, a script that printed nothing and exited with 0 would pass.
    EXPECT_GT(checked, 0);
}

} // namespace
