/*
 * Feeds AT command text to a responder and compares everything that comes back: the answer lines,
 * the trace messages, the log-control value and the crash flag. Commands sent to the same
 * responder build on each other, because it remembers settings such as the echo, the CFUN value
 * and the log filters, so the order of the table rows is part of the tests. Trace answers are
 * checked down to their header bits, for catalogues of two chip families that lay out the header
 * differently.
 */
#include "CAtResponder.h"
#include "DevsimTestSupport.h"

using namespace devsimtest;

namespace {
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

using Lines = std::vector<std::string>;
} // namespace

TEST(CAtResponderTest, EachCommandGetsItsLinesEndingInAFinalResult)
{
    // One responder serves all rows: "AT+CFUN?" reports 4 only because "AT+CFUN=4" came before it.
    // An empty command gives no lines at all, not even an error.
    auto catalog = Catalog(100);
    CAtResponder at(catalog, 0x22010305);
    const struct {
        const char* command;
        Lines lines;
    } cases[] = {
        {"AT", {"OK\r\n"}},
        {"  at  ", {"OK\r\n"}},
        {"ATI", {"MV220 simulated device\r\n", "Revision: 0x22010305\r\n", "OK\r\n"}},
        {"AT+CGMM", {"MV220\r\n", "OK\r\n"}},
        {"AT+CSQ", {"+CSQ: 23,99\r\n", "OK\r\n"}},
        {"AT+CFUN=4", {"OK\r\n"}},
        {"AT+CFUN?", {"+CFUN: 4\r\n", "OK\r\n"}},
        {"ATD*99#", {"CONNECT\r\n"}},
        {"AT+MVULGCFG=1,2", {"OK\r\n"}},
        {"AT+MVPCFG=level,3", {"OK\r\n"}},
        {"AT+MVPCFG=logCtrl,abc", {"ERROR\r\n"}},
        {"AT+MVPCFG=logCtrl,", {"ERROR\r\n"}},
        {"at+mvcrash", {"OK\r\n"}},
        {"AT+UNKNOWN", {"ERROR\r\n"}},
        {"hello", {"ERROR\r\n"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto answer = at.Respond(c.command);
        EXPECT_EQ(answer.lines, c.lines) << c.command;
        EXPECT_TRUE(answer.traces.empty()) << c.command;
        EXPECT_FALSE(answer.logCtrl) << c.command;
        EXPECT_EQ(answer.crash, std::string(c.command) == "at+mvcrash") << c.command;
    }
}

TEST(CAtResponderTest, VersionQueryAndLogControlAreAnsweredInTheTraceStreamToo)
{
    auto catalog = Catalog(100);
    CAtResponder at(catalog, 0xABCD0123);
    auto version = at.Respond("at^logversion");
    EXPECT_EQ(version.lines, Lines{"OK\r\n"});
    ASSERT_EQ(version.traces.size(), 1u);
    const std::string& v = version.traces[0].data;
    EXPECT_EQ(version.traces[0].protocol, 1);
    EXPECT_EQ(Word(v, 0) >> 11, catalog->VersionId());
    // The length 12 is given explicitly because the text holds zero bytes: ten characters and two
    // zeros of padding. The header's low 11 bits carry the same 12, and the bits above them the
    // message's id.
    EXPECT_EQ(v.substr(4), std::string("0xABCD0123\0\0", 12)) << "hexadecimal text, more than 11 bytes";
    EXPECT_EQ(Word(v, 0) & 0x7FF, 12u);

    auto off = at.Respond("AT+MVPCFG=logCtrl,0");
    EXPECT_EQ(off.lines, Lines{"OK\r\n"});
    ASSERT_TRUE(off.logCtrl);
    EXPECT_EQ(*off.logCtrl, 0);
    ASSERT_EQ(off.traces.size(), 1u);
    EXPECT_EQ(Word(off.traces[0].data, 0) >> 11, catalog->LogCtrlOkId());
    EXPECT_EQ(Word(off.traces[0].data, 4), 0u);
    auto on = at.Respond("AT+MVPCFG=logCtrl,3");
    EXPECT_EQ(Word(on.traces[0].data, 4), 3u);

    // The eight-byte header of the other family.
    auto catalog0 = Catalog(0);
    CAtResponder at0(catalog0, 1);
    const std::string v0 = at0.Respond("AT^LOGVERSION").traces.at(0).data;
    // Here the first word is the id alone, and the length of the arguments, without the eight
    // header bytes, sits in the low 12 bits of the second.
    EXPECT_EQ(Word(v0, 0), catalog0->VersionId());
    EXPECT_EQ(Word(v0, 4) & 0xFFF, v0.size() - 8);
}

TEST(CAtResponderTest, SeveralCommandsInOneTextAndTheEcho)
{
    auto catalog = Catalog(100);
    CAtResponder at(catalog, 1);
    EXPECT_EQ(at.RespondAll("AT\r\nAT+CSQ\r\n").lines, (Lines{"OK\r\n", "+CSQ: 23,99\r\n", "OK\r\n"}));
    // The echo setting applies from the next command on: "ATE1" itself is not echoed, while "ATE0"
    // still is.
    EXPECT_EQ(at.RespondAll("ATE1\r").lines, Lines{"OK\r\n"});
    EXPECT_TRUE(at.Echo());
    EXPECT_EQ(at.RespondAll("AT\r").lines, (Lines{"AT\r\n", "OK\r\n"}));
    EXPECT_EQ(at.RespondAll("ATE0\r").lines, (Lines{"ATE0\r\n", "OK\r\n"}));
    EXPECT_EQ(at.RespondAll("AT\r").lines, Lines{"OK\r\n"});
}

TEST(CAtResponderTest, LogFiltersAreKeptAsTheyAreSent)
{
    // The refused rows must leave the earlier settings alone, which the reads further down
    // confirm. Level 6 for owner 1 reads back as 0x30, that is 6 shifted left by 3 bits.
    CAtResponder at(Catalog(200), 0x40010305);
    const std::string owner3(64, '5');
    const std::string two = std::string(64, 'A') + std::string(64, 'f');
    const struct {
        std::string command;
        Lines lines;
    } cases[] = {
        {"AT+MVPCFG=\"logLevel\",4", {"OK\r\n"}},
        {"AT+MVPCFG=\"logOwnerId\",1,\"logOwnerLevel\",6", {"OK\r\n"}},
        {"AT+MVPCFG=\"logOwnerId\",10,\"logOwnerLevel\",1", {"ERROR\r\n"}},
        {"AT+MVPCFG=\"logLevel\",x", {"ERROR\r\n"}},
        {"AT+MVPCFG?", {"+MVPCFG: \"logLevel\": 4\r\n", "+MVPCFG: \"logOwnerId&logOwnerLevel\": 0x30\r\n", "OK\r\n"}},
        {"AT+MVULGCFG = onlineLogHwFilter, 1, 0x201", {"OK\r\n"}},
        {"AT+MVULGCFG = onlineLogHwFilter, 0", {"+MVULGCFG: onlineLogHwFilter: 0x201\r\n", "OK\r\n"}},
        {"AT+MVULGCFG = offlineLogHwFilter, 1, zz", {"ERROR\r\n"}},
        {"AT+MVULGCFG = swLogFilterLevel, 1, 3, 3, " + owner3, {"OK\r\n"}},
        {"AT+MVULGCFG = swLogFilterLevel, 1, 3, 3, " + owner3.substr(2), {"ERROR\r\n"}},
        {"AT+MVULGCFG = swLogFilterLevel, 1, 2, " + two, {"OK\r\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at.Respond(c.command).lines, c.lines) << c.command;
    EXPECT_EQ(at.HwMask(true), 0x201u);
    // Each owner has 64 hexadecimal digits, or 32 bytes. The form with a count of 2 fills owners 0
    // and 1 with 0xAA and 0xFF, so owner 3 must still hold the 0x55 written before it.
    EXPECT_EQ(at.SoftwareLevels(0)[0], 0xAA);
    EXPECT_EQ(at.SoftwareLevels(1)[31], 0xFF);
    EXPECT_EQ(at.SoftwareLevels(3)[0], 0x55) << "the all-owners form wrote two owners only";
    const auto read = at.Respond("AT+MVULGCFG = swLogFilterLevel, 0").lines;
    ASSERT_EQ(read.size(), 17u);
    EXPECT_EQ(read[3], "+MVULGCFG: swLogFilterLevel[3]: " + owner3 + "\r\n");
}
