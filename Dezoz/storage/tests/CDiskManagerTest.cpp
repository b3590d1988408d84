/*
 * Checks the disk manager against real files whose write times the tests set themselves. Most
 * tests fill a temporary folder, call CheckStatistic through the fixture's Pass, wait for the pool
 * to finish the deletions, then compare the disk and the trace log with what should be left. The
 * expected order comes from find(1), so it does not rest on the code under test. One test drives
 * the manager's own thread with a replaceable waiter, and the last starts separate writer
 * processes to leave temporary files behind.
 */
#include "storage/CDiskManager.h"

#include <TraceLogCapture.h>
#include "core/CXMLAdapter.h"
#include "platform/CProcessRunner.h"
#include "platform/CReplacingFile.h"
#include "storage/CDelFileJob.h"
#include "storage/CJobManager.h"
#include "storage/COpenFileRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <regex>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Polls up to 5000 times with 2 ms between, so about ten seconds at least before giving up. The
// last check catches a condition that came true during the final sleep.
bool WaitUntil(const std::function<bool()>& cond)
{
    for (int i = 0; i < 5000; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return cond();
}

// A file with the given last-write time.
void MakeFile(const std::string& path, time_t sec, long nsec = 0)
{
    zirktest::WriteFile(path, "x");
    // utimensat takes the access time first and the write time second; both get the same value.
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The folder's files of an extension, oldest first, as find(1) reports their write times;
// files written within the same instant ordered by path.
std::vector<std::string> OldestFirstByFind(const std::string& folder, const std::string& extension)
{
    ProcessRequest request;
    request.argv = {"find", folder, "-maxdepth", "1", "-type", "f", "-name", "*." + extension, "-printf", "%T@ %p\\n"};
    const ProcessResult r = CProcessRunner::Run(request);
    EXPECT_TRUE(r.Succeeded()) << r.error << r.err;
    struct Entry { long long sec; long long nsec; std::string path; };
    std::vector<Entry> entries;
    std::istringstream in(r.out);
    std::string stamp, path;
    // Reading by whitespace works as long as the paths hold no blanks, which is so for the names
    // the tests make up; a blank would shift stamps and paths against each other.
    while (in >> stamp >> path) {
        const auto dot = stamp.find('.');
        std::string frac = dot == std::string::npos ? "" : stamp.substr(dot + 1);
        // Brings the fraction to exactly nine digits so that it reads as nanoseconds: a stamp
        // ending in ".0000000050" is cut to "000000005", which is 5, and a shorter fraction is
        // filled with zeros on the right. Seconds and nanoseconds stay integers, because a double
        // could not tell neighbouring nanoseconds apart at present-day times.
        frac = (frac + "000000000").substr(0, 9);
        entries.push_back({std::stoll(stamp.substr(0, dot)), std::stoll(frac), path});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.sec, a.nsec, a.path) < std::tie(b.sec, b.nsec, b.path);
    });
    std::vector<std::string> paths;
    for (auto& e : entries)
        paths.push_back(e.path);
    return paths;
}

// Paths from the trace log's lines that match, in log order.
std::vector<std::string> LoggedPaths(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> paths;
    const std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        paths.push_back((*it)[1]);
    return paths;
}

// Picks up successful deletions alone, in the order they were logged: the line for a failed one
// reads "failed, error:" after the path and does not match.
std::vector<std::string> DeletedInLog(const std::string& text)
{
    return LoggedPaths(text, R"(Delete log file (\S+) automatically\.)");
}

class CDiskManagerTest : public ::testing::Test {
protected:
    // Runs one pass on the calling thread, so no test has to sit out the manager's period. The
    // pass leaves the deleting to pool jobs, hence the wait for an empty queue and no running job
    // before anything is looked at. A failed ASSERT here leaves just this helper, not the calling
    // test.
    void Pass(CDiskManager& manager)
    {
        manager.CheckStatistic();
        ASSERT_TRUE(WaitUntil([&] { return pool.GetQueueLength(1) == 0 && pool.GetRunningCount() == 0; }));
    }
    // Looks at the name itself without following links, so a dangling symbolic link counts as
    // existing.
    bool Exists(const std::string& path) const { return fs::exists(fs::symlink_status(path)); }
    std::string Folder(const std::string& name) const
    {
        fs::create_directories(dir / name);
        return dir / name;
    }

    zirktest::TempDir dir;
    // Declared after dir and so destroyed before it: the pool is gone by the time the temporary
    // folder's object is.
    CJobManager pool;
};

TEST_F(CDiskManagerTest, KeepsTheNewestNInTheOrderFindReports)
{
    constexpr time_t base = 1700000000;
    struct File { const char* name; time_t sec; long nsec; };
    // In "distinct times" the order is a, b, c, d, e, with d after c by 5 ns alone; keeping 3 of 5
    // deletes a and b. "Same second" deletes s1, s2, s3 in nanosecond order, and "same instant"
    // falls back to the path, deleting a and m and keeping z.
    struct Case {
        const char* title;
        int keep;
        std::vector<File> files;
    } cases[] = {
        {"distinct times", 3,
         {{"e.otr", base + 40, 0}, {"a.otr", base + 10, 0}, {"d.otr", base + 30, 5},
          {"b.otr", base + 20, 0}, {"c.otr", base + 30, 0}}},
        {"same second", 2,
         {{"s3.otr", base, 900000000}, {"s1.otr", base, 100}, {"s2.otr", base, 200},
          {"later.otr", base + 1, 0}, {"latest.otr", base + 2, 0}}},
        {"same instant", 1,
         {{"z.otr", base, 7}, {"m.otr", base, 7}, {"a.otr", base, 7}}},
        {"keep none", 0, {{"x.otr", base, 0}, {"y.otr", base + 1, 0}}},
        {"negative keeps all", -1, {{"x.otr", base, 0}, {"y.otr", base + 1, 0}}},
        {"fewer than N", 5, {{"x.otr", base, 0}, {"y.otr", base + 1, 0}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string folder = Folder("case" + std::to_string(n++));
        for (const auto& f : c.files)
            MakeFile(folder + "/" + f.name, f.sec, f.nsec);
        MakeFile(folder + "/old.lif", base - 1000);     // another extension
        MakeFile(folder + "/sub/old.otr", base - 1000); // not looked into
        // Listed before the pass, while the files that will go are still there. The count check
        // makes sure that neither the other extension nor the subfolder slipped into the
        // expectation.
        const auto ordered = OldestFirstByFind(folder, "otr");
        ASSERT_EQ(ordered.size(), c.files.size());

        CDiskManager manager(pool, c.keep);
        manager.AddWorkSpaceFolder(folder, "otr");
        manager.EnableWork(true);
        TraceLogCapture caseLog;
        Pass(manager);

        // The min keeps the unsigned subtraction from wrapping when fewer files exist than may be
        // kept: 2 files with keep 5 give 2 - 2 = 0. The first excess entries of the ordered list
        // are the ones to go.
        const size_t excess = c.keep < 0 ? 0 : ordered.size() - std::min<size_t>(ordered.size(), c.keep);
        const std::vector<std::string> expected(ordered.begin(), ordered.begin() + excess);
        EXPECT_EQ(DeletedInLog(caseLog.Text()), expected) << "one job, oldest first";
        for (size_t i = 0; i < ordered.size(); ++i)
            EXPECT_EQ(Exists(ordered[i]), i >= excess) << ordered[i];
        EXPECT_TRUE(Exists(folder + "/old.lif"));
        EXPECT_TRUE(Exists(folder + "/sub/old.otr"));

        Pass(manager);
        EXPECT_EQ(OldestFirstByFind(folder, "otr").size(), ordered.size() - excess) << "a second pass deletes nothing";
    }
}

// The open file is registered twice under two spellings of its path, so the test covers both the
// matching of spellings and the counting of writers: it takes two removals before the file may go.
// With keep 1, closed2 stays as the newest closed file, and live.otr, once released, is older than
// it and goes.
TEST_F(CDiskManagerTest, FilesOpenForWritingAreNeverDeleted)
{
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        const std::string name = "omni_data" + std::to_string(keep);
        const std::string folder = Folder(name);
        for (int i = 0; i < 3; ++i)
            MakeFile(folder + "/closed" + std::to_string(i) + ".otr", 1000 + i);
        const std::string live = folder + "/live.otr";
        MakeFile(live, 10); // the oldest, yet being written

        CDiskManager manager(pool, keep);
        manager.AddWorkSpaceFolder(folder, "otr");
        manager.EnableWork(true);
        // Backslashes and a "." part stand in the path on purpose; the manager has to take it for
        // the same file as live.
        const std::string spelled = dir.Path() + "\\" + name + "\\.\\live.otr"; // the same file
        manager.AddOpenFile(spelled);
        manager.AddOpenFile(live); // a second writer
        Pass(manager);
        EXPECT_TRUE(Exists(live));
        EXPECT_EQ(Exists(folder + "/closed2.otr"), keep == 1) << "the live file takes no kept place";
        EXPECT_FALSE(Exists(folder + "/closed1.otr"));

        manager.RemoveOpenFile(live);
        Pass(manager);
        EXPECT_TRUE(Exists(live)) << "still open for the first writer";

        manager.RemoveOpenFile(spelled);
        Pass(manager);
        EXPECT_FALSE(Exists(live)) << "closed, it is old like any other";
    }
}

// Runs the job directly, without manager or pool. The file that can be deleted comes last in the
// list, so its removal proves that neither the open nor the missing one ended the loop, and DoWork
// still returns true.
TEST_F(CDiskManagerTest, DeletionJobSkipsOpenAndMissingFilesAndGoesOn)
{
    const std::string open = dir / "open.bin";
    const std::string gone = dir / "gone.bin";
    const std::string old = dir / "old.bin";
    MakeFile(open, 1);
    MakeFile(old, 1);
    auto registry = std::make_shared<COpenFileRegistry>();
    registry->Add(open);

    TraceLogCapture log;
    CDelFileJob job({open, gone, old}, registry);
    EXPECT_STREQ(job.GetName(), "DelFileJob");
    EXPECT_TRUE(job.DoWork());
    EXPECT_TRUE(Exists(open));
    EXPECT_FALSE(Exists(old));
    const std::string text = log.Text();
    // Error 2 is ENOENT, as gone.bin was never created.
    EXPECT_NE(text.find("Delete log file " + gone + " failed, error:2."), std::string::npos) << text;
    EXPECT_NE(text.find("Keep log file " + open), std::string::npos) << text;
    EXPECT_EQ(DeletedInLog(text), std::vector<std::string>{old});
}

// The dangling link makes reading a file time fail with ENOENT. It must not count towards the
// limit either: four readable files with 2 kept give two deletions, d0 and d1, while counting the
// link as a fifth would give three.
TEST_F(CDiskManagerTest, UnreadableFileTimeSkipsOnlyThatFile)
{
    const std::string folder = Folder("RecvDump");
    for (int i = 0; i < 4; ++i)
        MakeFile(folder + "/d" + std::to_string(i) + ".bin", 100 + i);
    fs::create_symlink(dir / "nowhere", folder + "/dangling.bin");

    CDiskManager manager(pool, 2);
    manager.AddWorkSpaceFolder(folder, "bin");
    manager.EnableWork(true);
    TraceLogCapture log;
    Pass(manager);
    const std::string text = log.Text();
    EXPECT_NE(text.find("FindFirstFile() Fail! ErrCode: 2"), std::string::npos) << text;
    EXPECT_EQ(DeletedInLog(text), (std::vector<std::string>{folder + "/d0.bin", folder + "/d1.bin"}));
    EXPECT_TRUE(Exists(folder + "/d2.bin"));
    EXPECT_TRUE(Exists(folder + "/dangling.bin"));
}

// With a count of 0, whatever the manager looks after is deleted, so a surviving file shows that
// its folder is not watched. b.otr survives because the second folder given for "otr" does not
// replace or join the first.
TEST_F(CDiskManagerTest, FirstFolderOfAnExtensionStaysAndFoldersAreTrimmedOnlyWithWorkOn)
{
    const std::string first = Folder("first");
    const std::string second = Folder("second");
    const std::string dumps = Folder("dumps");
    MakeFile(first + "/a.otr", 1);
    MakeFile(second + "/b.otr", 1);
    MakeFile(dumps + "/c.tdf", 1);

    CDiskManager manager(pool, 0);
    manager.AddWorkSpaceFolder(first, "otr");
    manager.AddWorkSpaceFolder(second, "otr");
    manager.AddWorkSpaceFolder(dumps, "tdf");
    Pass(manager);
    EXPECT_TRUE(Exists(first + "/a.otr")) << "work is off";

    manager.EnableWork(true);
    Pass(manager);
    EXPECT_FALSE(Exists(first + "/a.otr"));
    EXPECT_TRUE(Exists(second + "/b.otr"));
    EXPECT_FALSE(Exists(dumps + "/c.tdf"));
}

TEST_F(CDiskManagerTest, LoopSavingKeepsTheNewestNZipLogs)
{
    const std::string folder = Folder("export");
    CDiskManager manager(pool, 2);
    std::vector<std::string> zips;
    for (int i = 0; i < 5; ++i) {
        // Reported order counts, not the files' times.
        zips.push_back(folder + "/log" + std::to_string(i) + ".zip");
        // Write times fall as the reported order rises: log0 gets 2000 and log4 gets 1996. Sorting
        // by time would keep log0 and log1, whereas the reported order keeps log3 and log4.
        MakeFile(zips.back(), 2000 - i);
        manager.AddZipLogFile(zips.back());
    }
    manager.EnableWork(true);
    Pass(manager);
    EXPECT_TRUE(Exists(zips[0])) << "loop saving is off";

    manager.EnableLoopSaving(true);
    TraceLogCapture log;
    Pass(manager);
    EXPECT_EQ(DeletedInLog(log.Text()), (std::vector<std::string>{zips[0], zips[1], zips[2]}));
    EXPECT_TRUE(Exists(zips[3]));
    EXPECT_TRUE(Exists(zips[4]));

    // Two zips are left from the pass before; the third report would push log3 out under the old
    // count of 2.
    manager.SetThresholdCount(-1);
    manager.AddZipLogFile(folder + "/more.zip");
    Pass(manager);
    EXPECT_TRUE(Exists(zips[3])) << "a negative count deletes nothing";
}

// Stands in for the five-minute wait: records it and waits only as long as the test says.
class TestWaiter {
public:
    void operator()(CEvent& wake, std::chrono::milliseconds period)
    {
        {
            // The lock covers just the recording and is released before the wait, so the test can
            // call Calls and Periods while the manager's thread is waiting.
            std::lock_guard lock(m_mutex);
            m_periods.push_back(period);
        }
        wake.Wait(std::chrono::milliseconds(m_waitMs.load()));
    }
    // Takes effect from the next wait on; one already running keeps the length it started with.
    void SetWait(std::chrono::milliseconds ms) { m_waitMs = ms.count(); }
    size_t Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_periods.size();
    }
    std::vector<std::chrono::milliseconds> Periods()
    {
        std::lock_guard lock(m_mutex);
        return m_periods;
    }

private:
    std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_periods;
    // Ten minutes by default, longer than WaitUntil's patience, so that in a test such a wait ends
    // by the event and not by time. Atomic because the test's thread sets it while the manager's
    // thread may read it.
    std::atomic<long> m_waitMs{600000};
};

TEST_F(CDiskManagerTest, ThreadRunsWhileASwitchIsOnAndPassesAfterEachWait)
{
    const std::string folder = Folder("omni_data");
    MakeFile(folder + "/old.otr", 1);
    MakeFile(folder + "/new.otr", 2);
    TestWaiter waiter;
    // The lambda refers to waiter, which therefore has to be declared before the manager, whose
    // thread calls it.
    CDiskManager manager(pool, 1, [&](CEvent& e, std::chrono::milliseconds p) { waiter(e, p); });
    manager.AddWorkSpaceFolder(folder, "otr");
    EXPECT_EQ(manager.GetName(), "DiskManager");

    manager.EnableWork(true);
    EXPECT_TRUE(manager.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return waiter.Calls() == 1; }));
    EXPECT_EQ(waiter.Periods()[0], 300000ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Exists(folder + "/old.otr")) << "no pass before the first wait ends";

    // The thread is still in its ten-minute wait here, so stopping has to wake it through the
    // event. Being woken this way must not be taken for the end of a period, or old.otr would be
    // gone.
    manager.EnableWork(false);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_TRUE(Exists(folder + "/old.otr")) << "stopping makes no pass";

    // Set before the thread starts again, so that its first wait is already the short one. Loop
    // saving alone is enough to start the thread, but trimming the folder needs work switched on
    // as well.
    waiter.SetWait(10ms);
    manager.EnableLoopSaving(true);
    EXPECT_TRUE(manager.IsRunning());
    manager.EnableWork(true);
    ASSERT_TRUE(WaitUntil([&] { return !Exists(folder + "/old.otr"); }));
    EXPECT_TRUE(Exists(folder + "/new.otr"));
    // The first run accounts for one call, so four mean at least three waits in the second run.
    ASSERT_TRUE(WaitUntil([&] { return waiter.Calls() >= 4; })) << "a pass after every wait";

    manager.EnableWork(false);
    EXPECT_TRUE(manager.IsRunning()) << "loop saving is still on";
    manager.EnableLoopSaving(false);
    EXPECT_FALSE(manager.IsRunning());
    for (auto period : waiter.Periods())
        EXPECT_EQ(period, 300000ms);
}

// The adapter is given the file before the manager is asked for, so that the count of 7 is there
// to be read. Obtaining the instance must not switch work on or start the thread.
TEST(CDiskManagerInstance, TakesItsCountFromTheConfiguration)
{
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "zirk.xml", "<config><Common><DumpFileCount>7</DumpFileCount></Common></config>");
    CXMLAdapter::Instance(dir / "zirk.xml");
    CDiskManager* manager = CDiskManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, CDiskManager::Instance());
    EXPECT_EQ(manager->GetThresholdCount(), 7);
    EXPECT_FALSE(manager->Enable());
    EXPECT_FALSE(manager->IsRunning());
}

// A replacing writer in a process of its own; it has written when this returns.
class WriterProcess {
public:
    // Starts the program with its standard output on a pipe and blocks until it has sent one line
    // or closed the pipe. If anything fails, Said stays empty and the test's check for "ready"
    // reports it.
    WriterProcess(const char* how, const std::string& target)
    {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the started program; the copy that adddup2 makes
        // on standard output does not carry the flag and stays open there.
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = ZIRK_REPLACING_WRITER, mode = how, path = target;
        char* argv[] = {program.data(), mode.data(), path.data(), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end, or read would never report end of file if the
        // program died without a newline.
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            m_said += c;
        close(out[0]);
    }
    ~WriterProcess() { Kill(); }

    const std::string& Said() const { return m_said; }
    // Ends it the hard way and reaps it.
    void Kill()
    {
        // Passing -1 to kill would signal every process the user may signal, and 0 the whole
        // process group. Reap sets -1, so the destructor does nothing after an earlier Kill or
        // Reap.
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        Reap();
    }
    void Reap()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_said;
};

std::vector<std::string> TempsIn(const std::string& folder)
{
    std::vector<std::string> temps;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (CReplacingFile::IsTempName(e.path().filename().string()))
            temps.push_back(e.path().string());
    return temps;
}

// A writer that dies between writing and renaming leaves the old file whole; the start-up
// clean-up takes its temp away, and nothing else: neither a living writer's temp nor files
// that only look alike.
TEST(CDiskManagerStartUp, RemovesTheTempsOfDeadWritersOnly)
{
    // The "exit" writer ends by itself and needs just reaping; the "hold" writer stays alive until
    // it is killed, which allows the extra check that a living writer's temp is left alone.
    const struct {
        const char* how;
        bool killed;
    } cases[] = {{"exit", false}, {"hold", true}};
    for (const auto& c : cases) {
        zirktest::TempDir dir;
        fs::create_directories(dir / "config");
        const std::string target = dir / "config/zirk.xml";
        zirktest::WriteFile(target, "old content");
        const char* lookAlikes[] = {"zirk.xml.zirk-tmp-abc123", "zirk.xml.zirk-abc12", "zirk.xml.tmp", "log.otr.merge-a1B2c3"};
        for (const char* name : lookAlikes)
            zirktest::WriteFile(dir / name, "keep");

        WriterProcess writer(c.how, target);
        // rfind with position 0 tests for a prefix: the writer's line must begin with "ready " and
        // name a temp beside the target.
        ASSERT_EQ(writer.Said().rfind("ready " + target + ".zirk-", 0), 0u) << c.how << ": " << writer.Said();
        if (c.killed) {
            EXPECT_EQ(CDiskManager::RemoveStaleTemps({dir.Path()}), 0u) << "the writer still lives";
            EXPECT_EQ(TempsIn(dir.Path()).size(), 1u);
            writer.Kill();
        } else {
            writer.Reap();
        }
        EXPECT_EQ(zirktest::ReadFile(target), "old content") << c.how;
        // The look-alikes lie in the same tree, so a count of one also shows that IsTempName
        // accepts none of them.
        ASSERT_EQ(TempsIn(dir.Path()).size(), 1u) << c.how << ": the dead writer's temp is still there";

        TraceLogCapture log;
        // The folder "missing" does not exist; it must neither stop the clean-up nor change the
        // count of one removed temp.
        EXPECT_EQ(CDiskManager::RemoveStaleTemps({dir.Path(), dir / "missing"}), 1u) << c.how;
        EXPECT_TRUE(TempsIn(dir.Path()).empty()) << c.how;
        EXPECT_NE(log.Text().find("Delete stale temporary file " + target + ".zirk-"), std::string::npos) << log.Text();
        EXPECT_EQ(zirktest::ReadFile(target), "old content") << c.how;
        for (const char* name : lookAlikes)
            EXPECT_TRUE(fs::exists(dir / name)) << c.how << ": " << name;
    }
}

} // namespace
