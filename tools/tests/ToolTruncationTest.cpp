// zirk-tool on cut files: "log repair" keeps exactly the complete records of a log cut at any
// byte of its last three records, and "index build" makes a good index whatever the cut index
// beside the log holds.
#include "IndexTestSupport.h"

#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

constexpr int kCutRecords = 6;
constexpr uint64_t kCutFirst = 70;

ProcessResult RunTool(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR "/zirk-tool")};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    ProcessResult r = CProcessRunner::Run(request);
    EXPECT_TRUE(r.started) << r.error;
    return r;
}

std::vector<std::string> RecordsIn(const std::string& path)
{
    COmnitraceFile log;
    EXPECT_EQ(log.Open(path, 0, 0, 1), 1) << log.GetLastErrorText();
    return ReadAll(log);
}

TEST(ToolTruncationTest, RepairKeepsTheCompleteRecordsOfACutLog)
{
    zirktest::TempDir dir;
    const std::string full = dir / "full.otr";
    WriteLog(full, kCutFirst, kCutRecords, 9);
    const std::string bytes = zirktest::ReadFile(full);
    const std::vector<std::string> written = Split(kCutFirst, kCutRecords, 9);
    std::vector<size_t> ends;
    size_t at = COmnitraceFile::kFirstRecord;
    for (const std::string& record : written)
        ends.push_back(at += record.size());
    const std::string path = dir / "cut.otr";
    // Every byte of the last three records (the core's own test also cuts inside the header).
    for (size_t cut = ends[kCutRecords - 4]; cut <= ends.back(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        zirktest::WriteFile(path, bytes.substr(0, cut));
        const ProcessResult r = RunTool({"log", "repair", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut)
            ++complete;
        EXPECT_EQ(RecordsIn(path), std::vector<std::string>(written.begin(), written.begin() + complete));
    }
}

// A recording killed right after it began a log leaves the log's zero offset word alone: the log
// reads as unfinished with no records, and the repair makes it a whole empty log.
TEST(ToolTruncationTest, ALogCutBeforeItsFirstRecordRepairsToAnEmptyLog)
{
    zirktest::TempDir dir;
    const std::string path = dir / "begun.otr";
    zirktest::WriteFile(path, std::string(COmnitraceFile::kFirstRecord, '\0'));
    ProcessResult r = RunTool({"log", "info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("state: unfinished"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("records: 0\n"), std::string::npos) << r.out;
    r = RunTool({"log", "repair", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "repaired: header offset 4\n");
    r = RunTool({"log", "info", path});
    EXPECT_NE(r.out.find("state: finished"), std::string::npos) << r.out;
    EXPECT_TRUE(RecordsIn(path).empty());
    EXPECT_EQ(RunTool({"log", "list", path}).exitCode, 0);
    // Four bytes that are not the offset word of a new log stay refused.
    zirktest::WriteFile(path, "abcd");
    EXPECT_EQ(RunTool({"log", "repair", path}).exitCode, 1);
}

TEST(ToolTruncationTest, IndexBuildReplacesACutIndex)
{
    zirktest::TempDir dir;
    const std::string log = dir / "log.otr";
    WriteLog(log, kCutFirst, kCutRecords, 9);
    ASSERT_EQ(RunTool({"index", "build", log}).exitCode, 0);
    const std::string index = dir / "log.lif";
    const std::string whole = zirktest::ReadFile(index);
    const std::vector<CLogExtFile::ExtElement> good = indextest::ReadElements(index);
    ASSERT_EQ(good.size(), static_cast<size_t>(kCutRecords));
    const size_t firstCut = CLogExtFile::kHeaderSize + (kCutRecords - 3) * CLogExtFile::kElementSize;
    for (size_t cut = firstCut; cut <= firstCut + 3 * CLogExtFile::kElementSize; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        zirktest::WriteFile(index, whole.substr(0, cut));
        const ProcessResult r = RunTool({"index", "build", log});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(indextest::ReadElements(index), good);
    }
}

} // namespace
