/*
 * Checks that a dump name maps to a tshark dissector and that a payload comes back as a hex line
 * followed by decoded text. The tests drive the one shared CASN1Handler, either against the
 * installed tshark or against small shell scripts that print, fail or hang on demand. The fixture
 * gives each test its own data folder through ZIRK_DATA_DIR and its own notifier. Several tests
 * end by checking that the temp folder holds no leftover capture.
 */
#include "database/CASN1Handler.h"

#include "core/CNotifierHost.h"
#include "platform/CProcessRunner.h"

#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <future>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Turns pairs of hex digits into bytes, so "AB007F" gives 0xAB, 0x00, 0x7F. A lone digit at the
// end is ignored.
std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class CASN1HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZIRK_DATA_DIR", data.Path().c_str(), 1);
        CNotifierHost::Instance().Set(notifier);
    }
    void TearDown() override
    {
        // The handler outlives the fixture, so neither a script's path nor a shortened timeout may
        // stay set for the next test.
        handler.SetTsharkPath("");
        handler.SetTimeout(CASN1Handler::kDefaultTimeout);
        CNotifierHost::Instance().Set(nullptr);
        unsetenv("ZIRK_DATA_DIR");
    }

    // A stand-in for tshark that runs the given shell text with tshark's arguments.
    std::string FakeTshark(const std::string& body)
    {
        // The counter gives each script its own name, so a test can build several before it runs
        // the first.
        const std::string path = scripts / ("tshark-" + std::to_string(++m_scripts));
        zirktest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
        // Without the execute bits the script could not be started as a program.
        chmod(path.c_str(), 0755);
        return path;
    }

    bool Decode(const std::string& dissector, const std::vector<uint8_t>& payload, std::string& text)
    {
        return handler.DecodeASN1Message(dissector, payload.data(), static_cast<int>(payload.size()), text);
    }

    std::vector<std::string> ScratchFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code overload, a temp folder that does not exist gives an empty list
        // instead of an exception.
        for (const auto& e : fs::directory_iterator(data / "temp", ec))
            names.push_back(e.path().filename().string());
        return names;
    }

    CASN1Handler& handler = CASN1Handler::Instance();
    zirktest::TempDir data;
    zirktest::TempDir scripts;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();

private:
    int m_scripts = 0;
};

TEST_F(CASN1HandlerTest, DissectorTableAnswersExactDumpNames)
{
    EXPECT_EQ(handler.ProtocolTable().size(), 33u);
    const struct {
        const char* dumpName;
        const char* dissector; // null: no row
    } cases[] = {
        {"LTE_RRC_UL_CCCH_DUMP", "lte-rrc.ul.ccch"},
        {"NB_RRC_DL_PCCH_DUMP", "lte-rrc.pcch.nb"},
        {"NR_RRC_UL_CCCH1_DUMP", "nr-rrc.ul.ccch1"},
        {"EPS_PLAIN_DUMP", "nas-eps_plain"},
        {"TCPIP_PKG_DUMP/rndis", "eth_maybefcs"},
        {"TCPIP_PKG_DUMP", "ip"},
        {"SIP_PLAIN_DUMP", "sip"},
        {"lte_rrc_ul_ccch_dump", nullptr},
        {"TCPIP_PKG_DUMP/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // The preset text shows that a failed lookup leaves the caller's string alone. The near
        // misses demand an exact match: lower case, a trailing slash and an empty name all find
        // nothing.
        std::string dissector = "unchanged";
        EXPECT_EQ(handler.IsAsn1Message(c.dumpName), c.dissector != nullptr) << c.dumpName;
        EXPECT_EQ(handler.GetProtString(c.dumpName, dissector), c.dissector != nullptr) << c.dumpName;
        EXPECT_EQ(dissector, c.dissector ? c.dissector : "unchanged");
    }
}

TEST_F(CASN1HandlerTest, PcapOfThreeBytesIsReadByCapinfosAndTshark)
{
    const std::string path = data / "three.pcap";
    const uint8_t payload[] = {0xAB, 0x00, 0x7F};
    ASSERT_TRUE(CASN1Handler::WritePcapFile(path, payload, 3));
    // Global header (magic, 2.4, zone, accuracy, snapshot 0x40000, link type 147), record header, payload.
    const auto bytes = Bytes("D4C3B2A1" "0200" "0400" "00000000" "00000000" "00000400" "93000000"
                             "00000000" "00000000" "03000000" "03000000" "AB007F");
    // Built from iterators because the bytes contain zeros, at which a C string would end.
    const std::string expected(bytes.begin(), bytes.end());
    const std::string written = zirktest::ReadFile(path);
    // 24 bytes of global header, 16 of record header and 3 of payload make 43.
    EXPECT_EQ(written.size(), 43u);
    EXPECT_EQ(written, expected);

    ProcessRequest capinfos;
    capinfos.argv = {"capinfos", path};
    ProcessResult info = CProcessRunner::Run(capinfos);
    ASSERT_TRUE(info.Succeeded()) << info.error << info.err;
    // USER 0 is the name capinfos gives to link type 147.
    EXPECT_NE(info.out.find("USER 0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Number of packets:   1"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Data size:           3 bytes"), std::string::npos) << info.out;

    ProcessRequest read;
    read.argv = {"tshark", "-r", path};
    ProcessResult r = CProcessRunner::Run(read);
    ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
    EXPECT_NE(r.out.find("3"), std::string::npos);

    EXPECT_FALSE(CASN1Handler::WritePcapFile(data / "no-such-folder/x.pcap", payload, 3));
}

// The text begins with the line break that ends the DLT line. When that line is absent or nothing
// follows it, the result is empty, and the preset "stale" shows that old content is replaced.
TEST_F(CASN1HandlerTest, DecodedTextStartsAfterTheLinkTypeLine)
{
    const struct {
        const char* output;
        const char* text;
    } cases[] = {
        {"Frame 1\n    Encapsulation\nDLT: 147, Payload: ip (Internet Protocol)\nInternet Protocol\n    Version: 4\n",
         "\nInternet Protocol\n    Version: 4\n"},
        {"Frame 1\nDLT: 147, Payload: sip", ""},
        {"Frame 1\nsomething else\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        CASN1Handler::ExtractDecodedText(c.output, text);
        EXPECT_EQ(text, c.text) << c.output;
    }
}

TEST_F(CASN1HandlerTest, SipIsShownAsTextWithoutTshark)
{
    // This program does not exist, so a successful decode means that none was needed.
    handler.SetTsharkPath(scripts / "no-tshark-here");
    const std::string sip = "INVITE sip:b\xC3\xB6@example.com SIP/2.0\r\n";
    std::string text;
    ASSERT_TRUE(Decode("sip", std::vector<uint8_t>(sip.begin(), sip.end()), text));
    // The result is the payload in upper-case hex, two line breaks, then the payload itself. The
    // two UTF-8 bytes of the o-umlaut show up as C3B6 in the hex and pass unchanged through the
    // text.
    EXPECT_EQ(text, "494E56495445207369703A62C3B6406578616D706C652E636F6D205349502F322E300D0A\r\n\r\n" + sip);
    EXPECT_TRUE(ScratchFiles().empty());
}

// Only the table's dissector names reach tshark; anything else, even "SIP", is refused.
TEST_F(CASN1HandlerTest, NamesOutsideTheTableAreRefused)
{
    // The script would create this file and print a DLT line, so a name that got through would
    // show as a decode and as the marker.
    const std::string marker = scripts / "ran";
    handler.SetTsharkPath(FakeTshark("touch '" + marker + "'; echo 'DLT: 147'"));
    for (const char* name : {"SIP", "lte-rrc", "ip\",\"0\",\"\",\"0\",\"\"", "", "-V"}) {
        std::string text;
        EXPECT_FALSE(Decode(name, {0x45}, text)) << name;
        EXPECT_NE(text.find("Unknown dissector"), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(marker)) << "tshark was started";
}

TEST_F(CASN1HandlerTest, LteRrcAndEpsNasDecodeThroughTshark)
{
    ASSERT_FALSE(handler.GetTsharkPath().empty()) << "tshark is not installed";
    const struct {
        const char* dissector;
        const char* hex;
        std::vector<const char*> fields;
    } cases[] = {
        {"lte-rrc.ul.ccch", "404D1C1E8E56",
         {"UL-CCCH-Message", "rrcConnectionRequest", "mmec: 04", "establishmentCause: mo-Signalling"}},
        {"nas-eps_plain", "07417108091010103254769802E0E000040201D011",
         {"Attach request (0x41)", "IMSI: 001010123456789", "EPS attach type: EPS attach (1)",
          "PDN connectivity request (0xd0)"}},
        {"nas-eps", "07417108091010103254769802E0E000040201D011",
         {"Security header type: Plain NAS message", "Attach request (0x41)"}},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(Decode(c.dissector, Bytes(c.hex), text)) << text;
        // The last line feed is the one that ended the DLT line; the decoded text starts with it.
        const std::string head = std::string(c.hex) + "\r\n\r\n\n";
        EXPECT_EQ(text.substr(0, head.size()), head);
        for (const char* field : c.fields)
            EXPECT_NE(text.find(field), std::string::npos) << field << " in\n" << text;
        EXPECT_EQ(text.find("DLT: 147"), std::string::npos) << "the frame summary is cut off";
    }
    EXPECT_TRUE(ScratchFiles().empty()) << "the scratch capture is removed";
}

TEST_F(CASN1HandlerTest, EveryDissectorOfTheTableIsKnownToTshark)
{
    ASSERT_FALSE(handler.GetTsharkPath().empty()) << "tshark is not installed";
    // tshark takes a second or more of processor time to start: a few at a time, with room
    // for a machine that is busy with other tests.
    handler.SetTimeout(std::chrono::minutes(3));
    std::vector<std::string> names;
    // sip is left out because it is answered without tshark and would prove nothing here.
    for (const auto& [dump, dissector] : handler.ProtocolTable())
        if (dissector != "sip")
            names.push_back(dissector);
    constexpr size_t kAtOnce = 4;
    for (size_t first = 0; first < names.size(); first += kAtOnce) {
        std::vector<std::pair<std::string, std::future<std::pair<bool, std::string>>>> runs;
        // std::min trims the last batch: 10 names would run as 0-3, 4-7 and 8-9.
        for (size_t i = first; i < std::min(names.size(), first + kAtOnce); ++i) {
            const std::string name = names[i];
            // The async policy starts each decode on its own thread; the default policy could
            // defer them until get and run them one after the other.
            runs.emplace_back(name, std::async(std::launch::async, [this, name] {
                                  std::string text;
                                  bool ok = Decode(name, {0x00, 0x00, 0x00, 0x00}, text);
                                  return std::make_pair(ok, text);
                              }));
        }
        // Collecting all results before the next batch starts keeps at most four decodes running.
        // The tasks only return their outcome, and the checks are made on the test's own thread.
        for (auto& [name, run] : runs) {
            auto [ok, text] = run.get();
            EXPECT_TRUE(ok) << name << ": " << text;
        }
    }
    EXPECT_TRUE(ScratchFiles().empty());
}

// The capture is a private file in the data folder's temp, handed over as its own argument.
TEST_F(CASN1HandlerTest, TsharkGetsAnArgumentVectorAndAPrivateCapture)
{
    // The script prints its arguments behind the DLT line, so they come back as decoded text. The
    // capture is $4, after -o, the preference and -r.
    handler.SetTsharkPath(FakeTshark(R"(echo "DLT: 147"
for a in "$@"; do echo "[$a]"; done
stat -c '%a %s' "$4"
dirname "$4")"));
    std::string text;
    ASSERT_TRUE(Decode("ip", {0x45, 0x00}, text)) << text;
    // The x in the delimiter is needed: the text holds a closing bracket followed by a quote,
    // which would end a plain raw string.
    const std::string dlt = R"x(uat:user_dlts:"User 0 (DLT=147)","ip","0","","0","")x";
    EXPECT_NE(text.find("\n[-o]\n[" + dlt + "]\n[-r]\n[" + data.Path() + "/temp/temp_out-"), std::string::npos)
        << text;
    // 600 is the file mode, readable and writable by the owner only. 42 is the size: 24 + 16
    // header bytes and 2 of payload.
    EXPECT_NE(text.find(".pcap]\n[-V]\n600 42\n" + data.Path() + "/temp\n"), std::string::npos) << text;
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(CASN1HandlerTest, FailedTsharkRunsAreFailuresWithTheirReason)
{
    // The cases fail at different stages: with an exit code, by a signal, and before the program
    // starts. The first also prints a DLT line, so the exit code must outweigh usable output, and
    // what went to stderr becomes part of the reason.
    const struct {
        std::string program;
        std::string reason;
    } cases[] = {
        {FakeTshark("echo 'DLT: 147'; echo 'tshark: Invalid -o flag' >&2; exit 2"), "exit code 2: tshark: Invalid -o flag"},
        {FakeTshark("kill -TERM $$"), "ended by signal 15"},
        {scripts / "missing-tshark", "cannot start"},
    };
    for (const auto& c : cases) {
        handler.SetTsharkPath(c.program);
        std::string text;
        EXPECT_FALSE(Decode("nas-5gs", {0x7E, 0x00, 0x41}, text)) << c.program;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // These failures are told in the text alone. Only MissingTsharkIsToldToTheUser, where no
    // program was found at all, expects a shown message.
    EXPECT_TRUE(notifier->shown.empty());
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(CASN1HandlerTest, HangingTsharkIsKilledAtTheTimeout)
{
    handler.SetTsharkPath(FakeTshark("sleep 30"));
    handler.SetTimeout(500ms);
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    EXPECT_FALSE(Decode("ip", {0x45}, text));
    // 10 seconds leaves room for a busy machine, yet waiting for the script's 30-second sleep to
    // end would still fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_NE(text.find("did not finish within 500 ms"), std::string::npos) << text;
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(CASN1HandlerTest, MissingTsharkIsToldToTheUser)
{
    // Copied, because a later setenv may invalidate the pointer that getenv returned.
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", scripts.Path().c_str(), 1);
    // The empty path sets off the search while PATH names only the scripts folder, where this test
    // has put nothing. PATH is restored before the first check, so a failing check cannot leave it
    // changed.
    handler.SetTsharkPath("");
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_TRUE(handler.GetTsharkPath().empty());
    std::string text;
    EXPECT_FALSE(Decode("lte-rrc.pcch", {0x40}, text));
    // An ASSERT, because the lines below index the first message.
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_NE(notifier->shown[0].find("tshark"), std::string::npos);
    EXPECT_EQ(text, notifier->shown[0]);
}

// Characters that straddle the pipe's read sizes arrive whole.
TEST_F(CASN1HandlerTest, MultiByteCharactersAcrossChunkBoundariesSurvive)
{
    // "DLT: 147\n" is 9 bytes: the euro sign sits on bytes 4094-4096, the o-umlaut on 8190-8191.
    const std::string pad1(4094 - 9, 'x');
    // The 4085 x fill bytes 9 to 4093, and the 4093 y fill 4097 to 8189. So the 4096 boundary
    // splits the euro sign, while the o-umlaut ends right before 8192.
    const std::string pad2(8190 - 4097, 'y');
    // The characters are octal escapes for the shell's printf, since POSIX defines no hex form
    // there. The doubled backslashes carry them through the C++ literal.
    handler.SetTsharkPath(FakeTshark("printf 'DLT: 147\\n" + pad1 + "\\342\\202\\254" + pad2 + "\\303\\266\\n'"));
    std::string text;
    ASSERT_TRUE(Decode("ip", {0x45}, text)) << text;
    EXPECT_EQ(text, "45\r\n\r\n\n" + pad1 + "\xE2\x82\xAC" + pad2 + "\xC3\xB6\n");
}

} // namespace
