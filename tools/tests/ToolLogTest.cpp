// zirk-tool log, run as users run it.
#include "storage/tests/LogTestSupport.h"

#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

ProcessResult Tool(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR) + "/zirk-tool", "log"};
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
    WriteLog(path, 7, 3, 10, {{1, {1, 4, "device one"}}});

    ProcessResult r = Tool({"info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string line : {"header offset: 181\n", "state: finished\n", "records: 3\n", "numbers: 7 to 9\n",
                                   "version: Header Version 1.0\n", "hex text: 0x00000000\n",
                                   "created: 2023-11-16 08:30:05.250\n", "extension: HeaderExVersion0.7\n",
                                   "device 1: value 4, text \"device one\"\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;

    r = Tool({"list", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "number\tprotocol\tlength\ttime\n"
                     "7\t1\t10\t2024-05-14 10:20:07.007\n"
                     "8\t7\t10\t2024-05-14 10:20:08.008\n"
                     "9\t1\t10\t2024-05-14 10:20:09.009\n");

    r = Tool({"info", dir / "missing.otr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot read " + dir / "missing.otr"), std::string::npos) << r.err;
    EXPECT_EQ(Tool({"list"}).exitCode, 2);
}

TEST(ToolLogTest, RepairOnlyWhatNeedsIt)
{
    zirktest::TempDir dir;
    const std::string path = dir / "log.otr";
    WriteLog(path, 1, 2);
    const std::string sound = zirktest::ReadFile(path);
    AgeFile(path);
    const timespec written = WriteTime(path);
    ProcessResult r = Tool({"repair", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "sound: header offset 122\n");
    EXPECT_TRUE(SameTime(WriteTime(path), written)) << "a sound log is not written";

    zirktest::WriteFile(path, U32(0) + Records(1, 2) + "half");
    {
        CFile held; // a writer in this process holds the damaged log
        ASSERT_TRUE(held.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite));
        r = Tool({"repair", path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot repair"), std::string::npos) << r.err;
        r = Tool({"info", path});
        EXPECT_NE(r.out.find("state: unfinished"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;
    }
    r = Tool({"repair", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "repaired: header offset 122\n");
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(path)), RecordsOf(sound));
}

TEST(ToolLogTest, Merge)
{
    zirktest::TempDir dir;
    WriteLog(dir / "a.otr", 1, 2);
    WriteLog(dir / "b.otr", 3, 1);
    ProcessResult r = Tool({"merge", dir / "m.otr", dir / "a.otr", dir / "b.otr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(dir / "m.otr")), Records(1, 3));

    r = Tool({"merge", "--raw", dir / "m.bin", dir / "a.otr", dir / "b.otr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(zirktest::ReadFile(dir / "m.bin"), zirktest::ReadFile(dir / "a.otr") + zirktest::ReadFile(dir / "b.otr"));

    r = Tool({"merge", dir / "m.otr", dir / "a.otr", dir / "missing.otr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Merge file failed!\n");
    EXPECT_EQ(RecordsOf(zirktest::ReadFile(dir / "m.otr")), Records(1, 3)) << "the old merge is kept";
}
