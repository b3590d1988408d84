/*
 * Exercises the merging of several chosen files into one: the list the user arranges, the choice
 * between raw joining and log merging, and the merge itself. The list tests need no real merge;
 * the others call Start, which answers at once with an outcome and, when it is Started, reports
 * the end through a recorder that the test blocks on. Results are checked with outside programs
 * such as cmp and python3, so a mistake shared by our reader and writer would still show.
 */
#include "CMultiFileMerge.h"
#include "IMultiFileMergeView.h"

#include "ExportTestSupport.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using exporttest::RunProgram;
using zirktest::ReadFile;
using zirktest::TempDir;
using zirktest::WriteFile;

// Waits for the merge's one post.
class DoneRecorder : public IMultiFileMergeView {
public:
    // Fills in the result before waking the waiter, all under the lock, so a thread that sees
    // m_done set also sees the matching target and error.
    void PostMergeDone(bool merged, const std::string& target, const std::string& error) override
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_merged = merged;
        m_target = target;
        m_error = error;
        m_cond.notify_all();
    }
    // Blocks until the post has come, also when it came before this call, because the predicate
    // looks at m_done and not at the signal. After a minute the expectation fails and the result
    // is false. m_target and m_error may be read without the lock once this has returned for a
    // single merge. m_done is never reset, so on a second merge with the same recorder this would
    // return at once with whatever is stored.
    bool Merged()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_cond.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; }));
        return m_merged;
    }
    std::string m_target;
    std::string m_error;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    bool m_merged = false;
};

// Sets the file's last-write time to the local time given.
void SetWriteTime(const std::string& path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: May 2024 is stored as 124 and 4.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime find out whether summer time holds on that day. A fixed 0 would move a summer
    // date by an hour in zones that have it.
    local.tm_isdst = -1;
    // The first entry is the access time, the second the write time; both get the same whole
    // second.
    const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

SYSTEMTIME At(uint16_t second, uint16_t ms)
{
    // The third field is the day of the week, not the day: 4 is Thursday, and 2 May 2024 was one.
    return SYSTEMTIME{2024, 5, 4, 2, 14, 10, second, ms};
}

TEST(MultiFileMergeTest, FilesOfOneAddAreListedOldestFirstWithTheirWriteTimes)
{
    TempDir dir;
    // Made oldest first, by birth time and, where there is none, by write time.
    const std::vector<std::string> made{dir / "old.bin", dir / "mid.bin", dir / "new.bin"};
    // Write times rise by a second per file (14:10:20, 21, 22) in the order of creation, so the
    // expected list is the same whichever of the two times the sort can use.
    for (size_t i = 0; i < made.size(); ++i) {
        WriteFile(made[i], "x");
        SetWriteTime(made[i], 2024, 5, 2, 14, 10, 20 + static_cast<int>(i));
        // File times come from the kernel's coarse clock (a tick of up to 10 ms): two ticks apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    CMultiFileMerge merge(dir.Path());
    // Handed over shuffled, so the order below can only come from sorting.
    merge.Add({made[2], made[0], made[1]});
    EXPECT_EQ(merge.Paths(), made);
    const CMultiFileMerge::Row row = CMultiFileMerge::RowOf(made[1]);
    EXPECT_EQ(row.name, "mid.bin");
    EXPECT_EQ(row.pcTime, "20240502 14:10:21") << "the last-write time, not the creation time";
    EXPECT_EQ(row.path, made[1]);
    // A file that cannot be read gets an all-zero time instead of an error. The date then has five
    // digits: the year as a plain 0, month and day as two digits each.
    EXPECT_EQ(CMultiFileMerge::RowOf(dir / "gone.bin").pcTime, "00000 00:00:00");

    // Files with one time are all kept, by path.
    EXPECT_EQ(CMultiFileMerge::InCreationOrder({{At(3, 7), "/b"}, {At(3, 7), "/a"}, {At(2, 999), "/c"}}),
              (std::vector<std::string>{"/c", "/a", "/b"}));
    TempDir same;
    WriteFile(same / "a.bin", "a");
    WriteFile(same / "b.bin", "b");
    SetWriteTime(same / "a.bin", 2024, 1, 1, 0, 0, 0);
    SetWriteTime(same / "b.bin", 2024, 1, 1, 0, 0, 0);
    CMultiFileMerge twins(same.Path());
    twins.Add({same / "b.bin", same / "a.bin"});
    // Only the count is checked. The write times are equal but the birth times may differ by a
    // tick, so the order is not fixed; what matters is that neither file replaces the other.
    EXPECT_EQ(twins.Paths().size(), 2u);
}

TEST(MultiFileMergeTest, RowsMoveAndGoAndTheKindFollowsTheLatestAdd)
{
    CMultiFileMerge merge("/data");
    EXPECT_EQ(merge.GetKind(), CMultiFileMerge::Kind::Bin);
    merge.Add({"/missing/a.bin", "/missing/b.bin", "/missing/c.bin"}); // equal (zero) times: by path
    // Moves that would leave the list, and an index one past its end, are refused and change
    // nothing. From a, b, c, MoveDown(0) then gives b, a, c and MoveUp(2) gives b, c, a.
    EXPECT_FALSE(merge.MoveUp(0));
    EXPECT_FALSE(merge.MoveDown(2));
    EXPECT_FALSE(merge.Remove(3));
    EXPECT_TRUE(merge.MoveDown(0));
    EXPECT_TRUE(merge.MoveUp(2));
    EXPECT_EQ(merge.Paths(), (std::vector<std::string>{"/missing/b.bin", "/missing/c.bin", "/missing/a.bin"}));
    EXPECT_TRUE(merge.Remove(1));
    EXPECT_EQ(merge.Paths(), (std::vector<std::string>{"/missing/b.bin", "/missing/a.bin"}));

    // The ending is matched without case, and one added log switches the kind for the whole list,
    // though the rows before it end in .bin.
    merge.Add({"/missing/d.OTR"});
    EXPECT_EQ(merge.GetKind(), CMultiFileMerge::Kind::Otr) << "every row is now merged as a log";
    EXPECT_EQ(merge.Extension(), "OTR");
    merge.Add({});
    EXPECT_EQ(merge.GetKind(), CMultiFileMerge::Kind::Otr) << "a cancelled Add changes nothing";
    EXPECT_EQ(merge.Paths().size(), 3u);

    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 9;
    local.tm_hour = 8;
    local.tm_min = 7;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    // The name is the local time as yyyymmdd_hhmmss, in the omni_data folder below the folder
    // given to the constructor. The ending is in lower case even though Extension() is in upper
    // case.
    EXPECT_EQ(merge.DefaultTarget(mktime(&local)), "/data/omni_data/20250109_080706.otr");
    merge.Clear();
    EXPECT_TRUE(merge.Paths().empty());
}

TEST(MultiFileMergeTest, RawDumpsAreJoinedByteForByteIntoAFolderMadeForThem)
{
    TempDir dir;
    // 70000 bytes are more than 64 KiB (65536), so a copy that stopped after one block of that
    // size would be noticed.
    WriteFile(dir / "1.bin", std::string(70000, 'a'));
    WriteFile(dir / "2.bin", "second part");
    CMultiFileMerge merge(dir.Path());
    // Added in two calls to fix the order: the sort by time covers the files of one Add, and a
    // later Add goes below the rows already there.
    merge.Add({dir / "1.bin"});
    merge.Add({dir / "2.bin"});
    const std::string target = dir / "out/deeper/all.bin";
    DoneRecorder done;
    std::string result;
    ASSERT_EQ(merge.Start(target, done, result), CMultiFileMerge::Outcome::Started);
    EXPECT_EQ(result, target);
    ASSERT_TRUE(done.Merged()) << done.m_error;
    merge.Wait();
    // The second "sh" only fills $0, so the two parts are $1 and $2 and the target is $3. The
    // status of a pipeline is that of its last command, here cmp. Passing the paths as arguments
    // keeps them out of the script text.
    EXPECT_TRUE(RunProgram({"sh", "-c", "cat \"$1\" \"$2\" | cmp - \"$3\"", "sh", dir / "1.bin", dir / "2.bin", target})
                    .Succeeded());
}

TEST(MultiFileMergeTest, LogsAreMergedRecordByRecordUnderOneHeader)
{
    TempDir dir;
    const std::vector<std::string> logs{dir / "a.otr", dir / "b.otr"};
    // The numbers are the first record's and the count: this log holds 100 and 101, the next one
    // 200, 201 and 202, which the listing must show at the end.
    logtest::WriteLog(logs[0], 100, 2, 1);
    logtest::WriteLog(logs[1], 200, 3, 1);
    CMultiFileMerge merge(dir.Path());
    merge.Add({logs[0]});
    merge.Add({logs[1]});
    const std::string target = merge.DefaultTarget(std::time(nullptr));
    DoneRecorder done;
    std::string result;
    ASSERT_EQ(merge.Start(target, done, result), CMultiFileMerge::Outcome::Started);
    ASSERT_TRUE(done.Merged()) << done.m_error;
    merge.Wait();
    // The header offset word read apart from our code: 4 + the records of both logs.
    const std::string script = "import struct,sys\n"
                               "size=lambda p: struct.unpack('<I',open(p,'rb').read(4))[0]-4\n"
                               "print(struct.unpack('<I',open(sys.argv[1],'rb').read(4))[0]==4+size(sys.argv[2])+size(sys.argv[3]))\n";
    ProcessResult python = RunProgram({"python3", "-c", script, target, logs[0], logs[1]});
    ASSERT_TRUE(python.Succeeded()) << python.err;
    EXPECT_EQ(python.out, "True\n");
    ProcessResult list = RunProgram({exporttest::Tool(), "log", "list", target});
    ASSERT_TRUE(list.Succeeded()) << list.err;
    for (int n : {100, 101, 200, 201, 202})
        EXPECT_NE(list.out.find(std::to_string(n)), std::string::npos) << n;
}

TEST(MultiFileMergeTest, OneRowIsHandedOnUnmergedAndNoRowsDoNothing)
{
    TempDir dir;
    CMultiFileMerge merge(dir.Path());
    DoneRecorder done;
    std::string result;
    // With an empty list Start has nothing to hand back and begins no merge, so nobody waits on
    // the recorder in this test.
    EXPECT_EQ(merge.Start(dir / "t.bin", done, result), CMultiFileMerge::Outcome::Nothing);
    WriteFile(dir / "only.otr", "x");
    merge.Add({dir / "only.otr"});
    // A single file needs no copy: the result is the row's own path, not the target asked for, and
    // the target is never created.
    EXPECT_EQ(merge.Start(dir / "t.otr", done, result), CMultiFileMerge::Outcome::Single);
    EXPECT_EQ(result, dir / "only.otr");
    EXPECT_FALSE(fs::exists(dir / "t.otr"));
}

TEST(MultiFileMergeTest, ATargetAmongTheChosenFilesIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    WriteFile(dir / "a.bin", "first");
    WriteFile(dir / "b.bin", "second");
    const std::string before = dir / "before.bin";
    fs::copy_file(dir / "a.bin", before);
    CMultiFileMerge merge(dir.Path());
    merge.Add({dir / "a.bin"});
    merge.Add({dir / "b.bin"});
    DoneRecorder done;
    std::string result;
    // The second spelling differs as text but names the same file, so comparing the path strings
    // alone would let it through, and the merge would overwrite one of its own inputs.
    for (const std::string& target : {dir / "a.bin", dir.Path() + "/./a.bin"})
        EXPECT_EQ(merge.Start(target, done, result), CMultiFileMerge::Outcome::Refused) << target;
    EXPECT_NE(merge.Failure().find("a.bin: "), std::string::npos) << merge.Failure();
    EXPECT_TRUE(RunProgram({"cmp", before, dir / "a.bin"}).Succeeded());
}

TEST(MultiFileMergeTest, AFailedMergeSaysWhichFile)
{
    TempDir dir;
    WriteFile(dir / "a.bin", "first");
    CMultiFileMerge merge(dir.Path());
    merge.Add({dir / "a.bin"});
    // A missing file can be added and does not stop Start either. It shows up only when the merge
    // reads it, so the error arrives with the post.
    merge.Add({dir / "gone.bin"});
    DoneRecorder done;
    std::string result;
    ASSERT_EQ(merge.Start(dir / "out.bin", done, result), CMultiFileMerge::Outcome::Started);
    EXPECT_FALSE(done.Merged());
    EXPECT_NE(done.m_error.find("gone.bin"), std::string::npos) << done.m_error;
    merge.Wait();
    EXPECT_EQ(merge.Failure(), done.m_error);
    // A good merge after it leaves no failure behind.
    WriteFile(dir / "gone.bin", "again");
    ASSERT_EQ(merge.Start(dir / "out.bin", done, result), CMultiFileMerge::Outcome::Started);
    // Wait() and not Merged() ends this second merge: the recorder still holds the first one's
    // post and would answer at once.
    merge.Wait();
    EXPECT_EQ(merge.Failure(), "");
}

} // namespace
