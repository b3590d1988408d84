// zirk-tool log, run as users run it.
#include "LogTestSupport.h"

#include "platform/CProcessRunner.h"

#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

using namespace logtest;

namespace {

// Runs the zirk-tool program from the build's program folder as a separate process, with "log" put
// before the caller's arguments, so the tests judge real exit codes, stdout and stderr. A failure
// to start is reported here, but the result is still returned and the caller's own check of
// exitCode decides whether its test goes on.
ProcessResult Tool(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR "/zirk-tool"), "log"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    ProcessResult r = CProcessRunner::Run(request);
    EXPECT_TRUE(r.started) << r.error;
    return r;
}

} // namespace

TEST(ToolLogTest, InfoAndList)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    // Three records numbered from 7 give "numbers: 7 to 9". With a 4-byte lead and 59 bytes a
    // record, the header starts at 4 + 3 * 59 = 181.
    WriteLog(path, 7, 3, 10, {{1, {1, 4, "device one"}}});

    ProcessResult r = Tool({"info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The newline is part of each expected text, so "records: 3" cannot match a count such as 30.
    for (const std::string line : {"header offset: 181\n", "state: finished\n", "records: 3\n", "numbers: 7 to 9\n",
                                   "version: Header Version 1.0\n", "hex text: 0x00000000\n",
                                   "created: 2023-11-16 08:30:05.250\n", "extension: HeaderExVersion0.7\n",
                                   "device 1: value 4, text \"device one\"\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;

    r = Tool({"info", dir / "missing.otr"});
    EXPECT_EQ(r.exitCode, 1);
    // The / binds tighter than the +, so the path is joined first and then appended to the
    // message.
    EXPECT_NE(r.err.find("cannot open " + dir / "missing.otr"), std::string::npos) << r.err;
    // Wrong use exits 2, which keeps it apart from the 1 of a file that cannot be opened.
    EXPECT_EQ(Tool({"list"}).exitCode, 2);
}

namespace {

// Gives the four bytes of w, lowest first; each cast keeps the low 8 bits. 0x200808 becomes 08 08
// 20 00.
std::string Word(uint32_t w)
{
    return std::string{static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
                       static_cast<char>(w >> 24)};
}

// An omnitrace record of message id with the given payload words, as chip 100 frames it.
std::shared_ptr<CZIRKMessage> Omnitrace(uint64_t number, uint32_t id, std::initializer_list<uint32_t> words)
{
    // The first word holds the id from bit 11 up and the payload's byte count below it. Id 0x401
    // with two words gives 0x200800 | 8 = 0x200808. The count must stay under 2048, so at most 511
    // words fit before it runs into the id.
    std::string data = Word(id << 11 | static_cast<uint32_t>(4 * words.size()));
    for (uint32_t w : words)
        data += Word(w);
    auto m = std::make_shared<CZIRKMessage>(CZIRKMessage::PROTOCOL_OMNITRACE, 1, 0,
                                            reinterpret_cast<unsigned char*>(data.data()),
                                            static_cast<int>(data.size()), 0x1000, 1, 0);
    m->SetMessageNumber(number);
    // SYSTEMTIME has the weekday third, so this is Tuesday 14 May 2024, 10:20:07.007.
    m->SetPCTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, 7, 7});
    return m;
}

// ZIRK_DATA_DIR for the tool runs of one test.
class DataDirScope {
public:
    explicit DataDirScope(const std::string& dir)
    {
        // The old value is copied into a string before setenv runs, because setenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv("ZIRK_DATA_DIR"))
            m_old = old;
        setenv("ZIRK_DATA_DIR", dir.c_str(), 1);
    }
    // Puts the variable back as it was, so later tests in this process and the programs they start
    // don't see this test's folder.
    ~DataDirScope()
    {
        if (m_old)
            setenv("ZIRK_DATA_DIR", m_old->c_str(), 1);
        else
            unsetenv("ZIRK_DATA_DIR");
    }

private:
    // Empty when the variable was not set at all, which is different from set to an empty string;
    // the destructor unsets it in the first case only.
    std::optional<std::string> m_old;
};

} // namespace

// With a database the listing has the list view's columns and leaves out what the default
// filter hides; a database that cannot be found is an error, not an empty listing.
TEST(ToolLogTest, ListDecodesThroughTheDatabaseAndFilter)
{
    zirktest::TempDir dir;
    // Declared after dir and so destroyed before it: the variable stops naming the folder before
    // the folder object goes.
    const DataDirScope scope(dir.Path());
    // The second field of a row is the id shifted by 11, the same place Omnitrace puts it in a
    // record's first word: 0x401 gives 2099200 and 0x402 gives 2101248.
    zirktest::WriteFile(dir / "reports.txt",
                        "DbVersion\n1,100\n<end>\nEnumVals\n"
                        "1," + std::to_string(0x401u << 11) + ",0,0,PS,RRC,state,P_INFO,"
                        "MVTEL_TRACE(\"RRC state %u -> %u\", a, b);\n"
                        "2," + std::to_string(0x402u << 11) + ",0,0,PS,MAC,rach,P_INFO,"
                        "MVTEL_TRACE(\"RACH preamble %u\", a);\n<end>\n");
    // The last field decides: 0 hides MAC rach, so record 41 must go, and 1 keeps RRC state, so 40
    // and 42 stay.
    zirktest::WriteFile(dir / "config/defaultfilter.txt", "[Omnitrace_Filters]\nPS,MAC,rach,0\nPS,RRC,state,1\n");
    const std::string path = dir / "log.otr";
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
        ASSERT_EQ(log.WriteMessage(*Omnitrace(40, 0x401, {1, 2})), 1);
        ASSERT_EQ(log.WriteMessage(*Omnitrace(41, 0x402, {23})), 1);
        ASSERT_EQ(log.WriteMessage(*Omnitrace(42, 0x401, {2, 0})), 1);
        // Closed before the tool, another process, reads the file.
        log.Close();
    }

    ProcessResult r = Tool({"list", "--db", dir / "reports.txt", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string title, first, second, extra;
    std::getline(lines, title);
    std::getline(lines, first);
    std::getline(lines, second);
    // A fourth line would mean the hidden record was listed; the title and two records are the
    // whole output.
    EXPECT_FALSE(std::getline(lines, extra)) << r.out;
    EXPECT_EQ(title, "Index\tDevice\tPC Time\tUE Time\tModuleName\tSubName\tDebug Level\tLength\tMessage");
    EXPECT_EQ(first.substr(0, 3), "40\t") << first;
    EXPECT_NE(first.find("RRC state 1 -> 2"), std::string::npos) << first;
    // The tabs on both sides tie the word to a column of its own; the "state" inside the message
    // text has spaces around it and would not match.
    EXPECT_NE(first.find("\tstate\t"), std::string::npos) << first;
    EXPECT_EQ(second.substr(0, 3), "42\t") << second;
    EXPECT_NE(second.find("RRC state 2 -> 0"), std::string::npos) << second;
    // The count goes to stderr, which leaves stdout with nothing but the table.
    EXPECT_NE(r.err.find("1 records hidden by the message filter"), std::string::npos) << r.err;

    r = Tool({"list", "--db", dir / "missing.txt", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(dir / "missing.txt" + ": No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(Tool({"list", path, "--db"}).exitCode, 2);
}

TEST(ToolLogTest, RepairOnlyWhatNeedsIt)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    WriteLog(path, 1, 2);
    // Kept to compare with the repaired log at the end: both hold records 1 and 2.
    const std::string sound = zirktest::ReadFile(path);
    AgeFile(path);
    const timespec written = WriteTime(path);
    ProcessResult r = Tool({"repair", path});
    EXPECT_EQ(r.exitCode, 0);
    // Two records put the header at 4 + 2 * 59 = 122.
    EXPECT_EQ(r.out, "sound: header offset 122\n");
    EXPECT_TRUE(SameTime(WriteTime(path), written)) << "a sound log is not written";

    // A zero header offset marks the log as unfinished. After it come two whole records and four
    // bytes that are not a record.
    zirktest::WriteFile(path, U32(0) + Records(1, 2) + "half");
    {
        CFile held; // a writer in this process holds the damaged log
        ASSERT_TRUE(held.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite));
        r = Tool({"repair", path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot repair"), std::string::npos) << r.err;
        // Reading is still allowed while the writer holds the file, and the trailing "half" is not
        // counted as a record.
        r = Tool({"info", path});
        EXPECT_NE(r.out.find("state: unfinished"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;
    }
    // The inner block has ended and released the file, so the same command now succeeds. The
    // header goes to 122, where "half" began, so the fragment is not kept.
    r = Tool({"repair", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "repaired: header offset 122\n");
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(path)), RecordsOf(sound));
}

// A header followed by other bytes reads as finished, with its own time, texts and devices,
// and needs no repair; one cut short is damage: repaired, its records kept.
TEST(ToolLogTest, InfoAndRepairOfHeadersFollowedByOtherBytes)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    const std::string created = "created: 2023-11-16 08:30:05.250\n";
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        std::string devices; // the last lines of log info
        for (const auto& [number, d] : c.devices)
            devices += "device " + std::to_string(d.m_device) + ": value " + std::to_string(d.m_value) + ", text \"" +
                       d.m_text + "\"\n";
        // Each case overwrites the same file, so nothing of the previous case's repair is left.
        zirktest::WriteFile(path, c.bytes);
        ProcessResult r = Tool({"info", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.reads ? "state: finished\n" : "state: unfinished"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("records: 3\n"), std::string::npos) << r.out;
        // Comparing with c.reads checks both ways: the time must be there when the header reads
        // and must be missing when it doesn't.
        EXPECT_EQ(r.out.find(created) != std::string::npos, c.reads) << r.out;
        EXPECT_TRUE(r.out.ends_with(devices)) << r.out;

        r = Tool({"repair", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The offset is 181 either way, since a rebuilt header goes right after the three records.
        EXPECT_EQ(r.out, std::string(c.reads ? "sound" : "repaired") + ": header offset 181\n");
        r = Tool({"info", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("state: finished\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("records: 3\n"), std::string::npos) << r.out;
        // Repair does not bring back the creation time of a header that could not be read, while
        // the hex text and the devices below are expected in both kinds of case.
        EXPECT_EQ(r.out.find(created) != std::string::npos, c.reads) << r.out;
        EXPECT_NE(r.out.find("hex text: " + c.hex + "\n"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(devices)) << r.out;
    }
}

TEST(ToolLogTest, Merge)
{
    zirktest::TempDir dir;
    WriteLog(dir / "a.otr", 1, 2);
    WriteLog(dir / "b.otr", 3, 1);
    ProcessResult r = Tool({"merge", dir / "m.otr", dir / "a.otr", dir / "b.otr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Records 1 and 2 from the first log and 3 from the second form one run, with one header in
    // place of two.
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(dir / "m.otr")), Records(1, 3));

    r = Tool({"merge", "--raw", dir / "m.bin", dir / "a.otr", dir / "b.otr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A raw merge joins the files byte for byte, the first log's header included.
    EXPECT_EQ(zirktest::ReadFile(dir / "m.bin"), zirktest::ReadFile(dir / "a.otr") + zirktest::ReadFile(dir / "b.otr"));

    // The first source is good and only the second is missing, so the merge must fail without
    // having replaced the m.otr made above.
    r = Tool({"merge", dir / "m.otr", dir / "a.otr", dir / "missing.otr"});
    EXPECT_EQ(r.exitCode, 1);
    // The whole of stderr is compared, so a second message would fail the test too.
    EXPECT_EQ(r.err, "zirk-tool log: cannot open " + dir / "missing.otr" + ": No such file or directory\n");
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(dir / "m.otr")), Records(1, 3)) << "the old merge is kept";
}
