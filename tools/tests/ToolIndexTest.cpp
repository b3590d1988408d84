// zirk-tool index and tdf, run as users run them.
#include "IndexTestSupport.h"

#include "platform/CProcessRunner.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

// Runs the built zirk-tool as a process of its own and hands back its exit code and output. The
// check is an EXPECT because the ASSERT macros need a function that returns void.
ProcessResult Tool(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR "/zirk-tool")};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    ProcessResult r = CProcessRunner::Run(request);
    EXPECT_TRUE(r.started) << r.error;
    return r;
}

// Each pair is a value and a kind. Samples are stamped one second apart from 10:20:00 on 14 May
// 2024; the 2 before the 14 is the day of the week. A failing ASSERT leaves only this helper, not
// the test that called it.
void WriteSamples(const std::string& path, std::initializer_list<std::pair<uint32_t, uint8_t>> samples)
{
    CThroughputFile file;
    ASSERT_EQ(file.Open(path, CFile::modeCreate | CFile::modeWrite), 1);
    uint16_t second = 0;
    for (const auto& [value, kind] : samples) {
        RWTSPt s(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, second++, 0}), value, kind);
        file.WritePT(s);
    }
}

} // namespace

TEST(ToolIndexTest, BuildLookupMerge)
{
    zirktest::TempDir dir;
    // The first log holds numbers 7 to 9 and the second 10 and 11, so their indexes can follow
    // each other. Records of 59 and 69 bytes tell the two apart later.
    WriteLog(dir / "a.otr", 7, 3, 10, {});
    WriteLog(dir / "b.otr", 10, 2, 20, {});

    ProcessResult r = Tool({"index", "build", dir / "a.otr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "index: " + dir / "a.lif" + "\nelements: 3\ndevice 0: value 1\ndevice 1: value 1\ndevice 2: value 327687\n");
    ASSERT_EQ(Tool({"index", "build", dir / "b.otr"}).exitCode, 0);

    // Numbers may be given in decimal or as 0x hex. Record 9 lies right behind record 8: 63 + 59 =
    // 122.
    r = Tool({"index", "lookup", dir / "a.lif", "8", "0x9"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "8: offset 63, length 59\n9: offset 122, length 59\n");
    // One number below and one above the range 7 to 9: both are answered on stdout, and the exit
    // code is 1. The -1 after them counts as wrong use, 2.
    r = Tool({"index", "lookup", dir / "a.lif", "6", "12"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "6: not in the index\n12: not in the index\n");
    EXPECT_EQ(Tool({"index", "lookup", dir / "a.lif", "-1"}).exitCode, 2);

    r = Tool({"index", "merge", dir / "a.lif", dir / "b.lif"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Tool({"index", "info", dir / "a.lif"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The second area is moved by the length of the first log's records, 3 x 59 = 177. Record 11
    // lies at 4 + 69 = 73 in its own log, so the lookup below answers 73 + 177 = 250.
    EXPECT_EQ(r.out, "index: " + dir / "a.lif" +
                         "\nversion: 2.0\nelements: 5\nnumbers: 7 to 11\n"
                         "area at 16: 3 elements, offsets moved by 0\narea at 64: 2 elements, offsets moved by 177\n");
    r = Tool({"index", "lookup", dir / "a.lif", "11"});
    EXPECT_EQ(r.out, "11: offset 250, length 69\n");

    r = Tool({"index", "merge", dir / "a.lif", dir / "none.lif"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("merge failed"), std::string::npos) << r.err;
    r = Tool({"index", "build", dir / "none.otr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot build the index of " + dir / "none.otr"), std::string::npos) << r.err;
    zirktest::WriteFile(dir / "bad.lif", "junk");
    r = Tool({"index", "info", dir / "bad.lif"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Invalid Signature"), std::string::npos) << r.err;
    EXPECT_EQ(Tool({"index", "build"}).exitCode, 2);
}

// The index of a log with no record is its header alone: built without complaint, and said to
// be empty.
TEST(ToolIndexTest, EmptyLogGetsAnEmptyIndex)
{
    zirktest::TempDir dir;
    WriteLog(dir / "empty.otr", 1, 0);
    ProcessResult r = Tool({"index", "build", dir / "empty.otr"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "index: " + dir / "empty.lif" + "\nno records: empty index written\n");
    EXPECT_EQ(zirktest::ReadFile(dir / "empty.lif"), indextest::IndexHeader(16));
    r = Tool({"index", "info", dir / "empty.lif"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "index: " + dir / "empty.lif" + "\nempty: its log holds no records\n");
}

// Numbers with gaps: a missing number answers the next higher one met stepping back from
// where it should be, never the one standing there.
TEST(ToolIndexTest, LookupOfMissingNumbers)
{
    zirktest::TempDir dir;
    {
        // Writes numbers 0, 4, 8, 12, 16 and 20, and closes the log before the tool opens it.
        COmnitraceFile log;
        ASSERT_EQ(log.Open(dir / "gaps.otr", 1, 1, 0), 1);
        for (uint64_t n = 0; n < 24; n += 4)
            ASSERT_EQ(log.WriteMessage(*MessageOf(n)), 1);
        log.Close();
    }
    ASSERT_EQ(Tool({"index", "build", dir / "gaps.otr"}).exitCode, 0);
    // 1 is due at position 1, where 4 stands, and one step back meets 0, so no next number is
    // named. 5 is due at position 5, where 20 stands; stepping back over 16 and 12 ends at 8, the
    // last one above 5. Finding 8 itself does not change the exit code 1.
    ProcessResult r = Tool({"index", "lookup", dir / "gaps.lif", "1", "5", "8"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "1: not in the index\n5: not in the index; the next is 8 at offset 122\n8: offset 122, length 59\n");
}

TEST(ToolIndexTest, ThroughputInfoAndMerge)
{
    zirktest::TempDir dir;
    WriteSamples(dir / "a.tdf", {{100, 0}, {300, 1}});
    WriteSamples(dir / "b.tdf", {{50, 1}});

    ProcessResult r = Tool({"tdf", "merge", dir / "m.tdf", dir / "a.tdf", dir / "b.tdf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Tool({"tdf", "info", dir / "m.tdf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Samples keep the order of the sources and are not sorted by time: the last is the one from
    // b.tdf at 10:20:00, although a.tdf ends at 10:20:01. Kind 1 adds 300 and 50.
    EXPECT_EQ(r.out, "file: " + dir / "m.tdf" +
                         "\nsamples: 3\nfirst: 2024-05-14 10:20:00.000\nlast: 2024-05-14 10:20:00.000\n"
                         "kind 0: 1 samples, total 100, largest 100\nkind 1: 2 samples, total 350, largest 300\n");

    // Kept to compare after a merge with a missing source, which must leave the existing
    // destination as it was.
    const std::string merged = zirktest::ReadFile(dir / "m.tdf");
    r = Tool({"tdf", "merge", dir / "m.tdf", dir / "a.tdf", dir / "none.tdf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Merge file failed!\n");
    EXPECT_EQ(zirktest::ReadFile(dir / "m.tdf"), merged) << "the earlier merge is kept";

    zirktest::WriteFile(dir / "bad.tdf", "junk");
    r = Tool({"tdf", "info", dir / "bad.tdf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a readable throughput file"), std::string::npos) << r.err;
}
