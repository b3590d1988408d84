/*
 * Checks automatic, exit-time and remote saving together with the exporter that builds the
 * archives. A fixture stands in for the Logger: it answers the close and file-name messages, and
 * the close requests it counts tell how many saves began. Most size checks are called by hand
 * after the timer is stopped, while the timer test moves a manual clock. Exports run on a pool, so
 * their results arrive later as message answers, window notices or message boxes, and the tests
 * wait for these before they look at files.
 */
#include "CAutoSave.h"
#include "CExportManager.h"
#include "CExporter.h"
#include "CFramePostsLink.h"

#include "ExportTestSupport.h"
#include "FramePostsStub.h"

#include "core/CXMLAdapter.h"
#include "core/CImcBulidIn.h"
#include "core/CNotifierHost.h"
#include "core/INotifier.h"
#include "core/ImcMessages.h"
#include "platform/CEvent.h"
#include "storage/CDiskManager.h"
#include "storage/CJobManager.h"

#include <DbTestSupport.h>
#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zirktest::ReadFile;
using zirktest::TempDir;
using zirktest::WriteFile;

// The window's side of saving: the save-wait notices, in order.
class SaveWaitRecorder : public FramePostsStub {
public:
    // Returns a copy under the lock, because a test polls this while a pool worker may be posting.
    // Notice 1 begins the save dialog's wait and 2 ends it.
    std::vector<int> Notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }
    void PostSaveWait(int notice) override
    {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(notice);
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_notices;
};

// Logs in the Logger's layout, the Logger's answers (the newest n, newest first), the
// exporter on a pool of its own and the automatic saving over them. Each save the exporter
// starts closes the online log first (IMC 6035): those requests count the saves.
struct SavingFixture {
    // Members are built in this order and destroyed in reverse. The root comes first because the
    // data, folder and config paths are made from it, and the exporter follows the pool, manager
    // and window it is given.
    TempDir root;
    std::string data = root / "data";
    std::string folder = root / "auto";
    std::string archiver; // empty: 7-Zip
    // Guards the log list, the asked counts, the close count and the stored size, which the
    // message handler and the test both touch.
    std::mutex mutex;
    std::vector<std::string> logs; // oldest first
    std::vector<int> asked;        // counts of 6031, in order
    int closes = 0;
    uint64_t stored = 0;
    // Declared after the mutex and the lists, since its callback uses them as soon as a message
    // comes in.
    zirktest::ImcProbe logger{{IMC_CLOSE_ONLINELOG, IMC_GET_LOGFILENAMES}, [this](CMessage* m) { Answer(m); }};
    zirktest::ImcProbe answers{{IMC_IPC_ACTION_DONE}};
    CXMLAdapter config{root / "zirk.xml"};
    SaveWaitRecorder recorder;
    CFramePostsLink window;
    CExportManager manager{""};
    CJobManager pool;
    std::unique_ptr<CDiskManager> disk;
    // The options come from a callback, so an archiver that a test sets after the fixture is built
    // still takes effect for the next save.
    CExporter exporter{pool, manager, window, CNotifierHost::Instance(), [this] { return Options(); }, [] { return true; }, nullptr};
    // Time stands still until a test advances it, so no periodic check runs by surprise.
    zirktest::ManualClock clock;
    std::unique_ptr<CAutoSave> autoSave;

    explicit SavingFixture(CDiskManager* withDisk = nullptr)
    {
        window.Attach(&recorder);
        autoSave = MakeAutoSave(withDisk);
    }
    ~SavingFixture()
    {
        // The automatic saving goes first, because its callbacks read this fixture and it uses the
        // exporter. The window is detached while the recorder it points to still exists.
        autoSave.reset();
        window.Detach();
    }

    std::unique_ptr<CAutoSave> MakeAutoSave(CDiskManager* withDisk)
    {
        CAutoSave::Options options;
        options.dataDir = data;
        options.disk = withDisk;
        // Called again for each check, so a test can change the stored size between two checks
        // with SetStored.
        options.storedDumpSize = [this] {
            std::lock_guard lock(mutex);
            return stored;
        };
        // 1 TiB free, well above the 10 GiB below which switching on shows a warning.
        options.freeSpace = [](const std::string&) { return int64_t{1} << 40; };
        options.periodMs = 1000;
        return std::make_unique<CAutoSave>(config, CImcBulidIn::Instance(), exporter, clock, options);
    }

    CExportJob::Options Options()
    {
        CExportJob::Options options;
        options.dataDir = data;
        options.archiver = archiver;
        return options;
    }

    void Answer(CMessage* m)
    {
        std::lock_guard lock(mutex);
        if (auto* close = dynamic_cast<CMsgCloseOnlineLog*>(m)) {
            close->m_result = 0;
            ++closes;
        }
        if (auto* names = dynamic_cast<CMsgGetLogFilesName*>(m)) {
            asked.push_back(names->m_requestValue);
            // Clamps the request to what exists: 20 asked with two logs gives 2, and a negative
            // count gives 0, so the iterator range below stays inside the list.
            const size_t n = std::min(logs.size(), static_cast<size_t>(std::max(names->m_requestValue, 0)));
            // The list is kept oldest first, so reading it backwards gives the newest first, as
            // the Logger answers.
            names->m_names.assign(logs.rbegin(), logs.rbegin() + static_cast<long>(n));
            names->m_result = 0;
        }
    }

    // A log of the Logger's layout; returns its size.
    uint64_t AddLog(int records = 3)
    {
        const std::string path = data + "/omni_data/L" + std::to_string(logs.size()) + ".otr";
        fs::create_directories(fs::path(path).parent_path());
        logtest::WriteLog(path, 100 * logs.size() + 1, records);
        std::lock_guard lock(mutex);
        logs.push_back(path);
        // The size lets a test work out how much stored data is needed to land exactly on the
        // limit.
        return fs::file_size(path);
    }
    void SetStored(uint64_t bytes)
    {
        std::lock_guard lock(mutex);
        stored = bytes;
    }
    int Saves()
    {
        std::lock_guard lock(mutex);
        return closes;
    }
    std::vector<int> Asked()
    {
        std::lock_guard lock(mutex);
        // Hands over the counts and empties the list, so each call tells only what was asked since
        // the previous one.
        return std::exchange(asked, {});
    }
    // The results of the 6066 answers so far, with their action names.
    std::vector<std::string> Answers()
    {
        std::vector<std::string> texts;
        for (const auto& seen : answers.All()) {
            auto* done = dynamic_cast<CMsgIpcActionDone*>(seen.message);
            // A successful action has an empty result, so it reads as the action name, a colon and
            // a space, for example "Save log: ".
            texts.push_back(done->m_action + ": " + done->m_result);
        }
        return texts;
    }
};

// The size check against the limit, the kept-file count and the 100-file branch, with logs
// written in the Logger's layout and the device link's stored data making up the rest.
TEST(AutoSaveTest, SizeCheckSavesOnlyAboveTheLimitAndOnlyWhatIsNew)
{
    const uint64_t limit = 100 * CAutoSave::kMiB; // 104,857,600
    {
        SCOPED_TRACE("exactly the limit saves nothing, one byte more saves");
        SavingFixture f;
        const uint64_t logs = f.AddLog() + f.AddLog();
        f.autoSave->OnAutoSaveLog(1, 100, f.folder);
        // Stop ends the timer but keeps the limit and the folder, so from here on checks run only
        // when the test calls them.
        f.autoSave->Stop();
        // Logs and stored data now add up to exactly the limit, and the comparison is strictly
        // greater.
        f.SetStored(limit - logs);
        f.autoSave->SizeCheck();
        // Without a disk manager the check asks for the newest 20 logs.
        EXPECT_EQ(f.Asked(), std::vector<int>{20});
        EXPECT_EQ(f.Saves(), 0);
        f.SetStored(limit - logs + 1);
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Saves(), 1);

        // The next tick counts nothing of what that save took.
        f.Asked();
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Saves(), 1) << "the same logs are not archived again";
        // New capture counts again: a new log and the stored data that grew past its figure.
        const uint64_t fresh = f.AddLog();
        // The stored data grew by (2 * limit - logs + 1 - fresh) - (limit - logs + 1) = limit -
        // fresh. With the new log's fresh bytes the total is exactly the limit, so one byte more
        // must save.
        f.SetStored(2 * limit - logs + 1 - fresh);
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Saves(), 1) << "exactly the limit again";
        f.SetStored(2 * limit - logs + 2 - fresh);
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Saves(), 2);
    }
    {
        SCOPED_TRACE("a kept count of 5 sums 5 logs and never archives up to 100");
        CJobManager deletions;
        // A kept count of 5 replaces the 20 in the first question, so the branch that needs 20
        // returned logs is never reached, even with 25 logs present.
        CDiskManager disk(deletions, 5);
        disk.EnableWork(true);
        SavingFixture f(&disk);
        for (int i = 0; i < 25; ++i)
            f.AddLog(1);
        f.autoSave->OnAutoSaveLog(1, 100, f.folder);
        f.autoSave->Stop();
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Asked(), std::vector<int>{5});
        EXPECT_EQ(f.Saves(), 0);
        disk.EnableWork(false);
    }
    {
        SCOPED_TRACE("20 logs below the limit archive up to 100");
        SavingFixture f;
        for (int i = 0; i < 20; ++i)
            f.AddLog(1);
        f.autoSave->OnAutoSaveLog(1, 100, f.folder);
        f.autoSave->Stop();
        f.autoSave->SizeCheck();
        const std::vector<int> asked = f.Asked();
        // The first question got all 20 it asked for, which leads to the second one for 100. The
        // third belongs to the save itself, and asserting the size first keeps the indexing below
        // in range.
        ASSERT_GE(asked.size(), 3u);
        EXPECT_EQ(asked[0], 20);
        EXPECT_EQ(asked[1], 100);
        EXPECT_EQ(asked[2], 20) << "the save takes the 20 that are there";
        EXPECT_EQ(f.Saves(), 1);
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Saves(), 1) << "those 20 are not archived again";
    }
    {
        SCOPED_TRACE("a negative limit never saves");
        SavingFixture f;
        f.AddLog();
        f.autoSave->OnAutoSaveLog(1, -1, f.folder);
        f.autoSave->Stop();
        EXPECT_EQ(f.autoSave->SizeLimit(), -1);
        // 1 PiB of stored data would pass any real limit, so only the negative value can hold the
        // save back.
        f.SetStored(uint64_t{1} << 50);
        f.autoSave->SizeCheck();
        EXPECT_EQ(f.Saves(), 0);
    }
}

TEST(AutoSaveTest, NoSizeCheckWhileARamDumpIsCaptured)
{
    SavingFixture f;
    std::atomic<bool> dumping{true};
    CAutoSave::Options options;
    // The callback is read at each check, so the same object starts checking once the flag is
    // cleared.
    options.dumping = [&] { return dumping.load(); };
    CAutoSave autoSave(f.config, CImcBulidIn::Instance(), f.exporter, f.clock, options);
    f.AddLog();
    // With a limit of 0 a single log is already too much, so only the running capture can stop the
    // save.
    autoSave.OnAutoSaveLog(1, 0, f.folder);
    autoSave.Stop();
    autoSave.SizeCheck();
    // The check must end before it asks the Logger for anything, not merely before it saves.
    EXPECT_TRUE(f.Asked().empty());
    dumping = false;
    autoSave.SizeCheck();
    EXPECT_EQ(f.Saves(), 1);
}

// One timer however often auto-save is switched on; off stops it, on again restarts it.
TEST(AutoSaveTest, OneTimerAtATime)
{
    SavingFixture f;
    f.autoSave->OnAutoSaveLog(1, 100, f.folder);
    f.autoSave->OnAutoSaveLog(1, 100, f.folder);
    EXPECT_TRUE(f.autoSave->TimerRunning());
    EXPECT_TRUE(fs::is_directory(f.folder)) << "the folder is made";
    // One full period of the 1000 ms set in the fixture. The check may run on another thread, so
    // the test waits for it.
    f.clock.Advance(1000);
    ASSERT_TRUE(f.autoSave->WaitForChecks(1, 10s));
    f.autoSave->OnAutoSaveLog(0, 0, "");
    EXPECT_FALSE(f.autoSave->TimerRunning());
    // A second timer left over from the repeated switch-on would have counted two checks here.
    EXPECT_EQ(f.autoSave->Checks(), 1u);
    EXPECT_EQ(f.Asked(), std::vector<int>{20}) << "one check for one period";
    EXPECT_EQ(f.autoSave->Folder(), f.folder) << "off keeps the folder";
    f.autoSave->OnAutoSaveLog(1, 100, f.folder);
    EXPECT_TRUE(f.autoSave->TimerRunning());
    f.clock.Advance(1000);
    // The check count goes on over a restart, so the first check of the new timer is the second in
    // total.
    EXPECT_TRUE(f.autoSave->WaitForChecks(2, 10s));
}

TEST(AutoSaveTest, LowFreeSpaceWarnsAndStillSwitchesOn)
{
    SavingFixture f;
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(notifier);
    // A value of -1 and one byte under 10 GiB both warn, while exactly 10 GiB does not. In all
    // three cases switching on still returns true.
    for (int64_t free : {int64_t{-1}, (int64_t{10} << 30) - 1, int64_t{10} << 30}) {
        CAutoSave::Options options;
        options.freeSpace = [free](const std::string&) { return free; };
        CAutoSave autoSave(f.config, CImcBulidIn::Instance(), f.exporter, f.clock, options);
        EXPECT_TRUE(autoSave.OnAutoSaveLog(1, 100, f.folder));
        // Take also empties the notifier, otherwise the last round would still see the earlier
        // warnings.
        const auto shown = notifier->Take();
        if (free < (int64_t{10} << 30)) {
            EXPECT_EQ(shown, std::vector<std::string>{"Insufficient space in folder " + f.folder +
                                                      ", \n It is recommended to reserve at least 10GB of free space."});
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST(AutoSaveTest, ExitWithoutAFolderSavesNothing)
{
    SavingFixture f;
    f.AddLog();
    f.config.SetBool("Common\\AutoSave", true);
    f.config.SetBool("Common\\AutoSaveOnExit", true);
    EXPECT_FALSE(f.autoSave->SavesOnExit(false)) << "offline never";
    // The settings alone decide this answer. The missing folder is only noticed in SaveOnExit,
    // which then returns without starting a save.
    ASSERT_TRUE(f.autoSave->SavesOnExit(true));
    f.autoSave->SaveOnExit();
    EXPECT_EQ(f.Saves(), 0);

    // With a folder the archive is complete when the call returns.
    f.autoSave->OnAutoSaveLog(1, 100, f.folder);
    f.autoSave->SaveOnExit();
    EXPECT_FALSE(f.autoSave->TimerRunning());
    std::vector<std::string> archives;
    // The folder is read at once with no wait, which holds only because SaveOnExit waits for the
    // export to finish.
    for (const auto& entry : fs::directory_iterator(f.folder))
        archives.push_back(entry.path().filename().string());
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_TRUE(std::regex_match(archives[0], std::regex(R"(\d{8}_\d{6}\.zip)"))) << archives[0];
}

// Remote saves: where the archive goes, and what the requester hears (IMC 6066).
TEST(AutoSaveTest, RemoteSavesAnswerFromTheRealResult)
{
    const std::string failing = "#!/bin/sh\nexit 2\n";
    {
        SCOPED_TRACE("an absolute path whose folder is missing");
        SavingFixture f;
        f.AddLog();
        // Neither folder of this path exists yet, so the save has to create both levels.
        const std::string path = f.root / "made/below/remote.zip";
        f.autoSave->RemoteSave(1, path);
        // A real archiver process runs here, hence the long limit. The answer is sent after the
        // archive is finished, so the file can be checked right away.
        ASSERT_TRUE(f.answers.WaitFor(1, 120s));
        EXPECT_EQ(f.Answers(), std::vector<std::string>{"Save log: "});
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    {
        SCOPED_TRACE("no path and no folder: autolog below the data folder");
        SavingFixture f;
        f.AddLog();
        // A first argument of 2 asks for the default place, while 1 with an empty path is refused
        // further down.
        f.autoSave->RemoteSave(2, "");
        ASSERT_TRUE(f.answers.WaitFor(1, 120s));
        EXPECT_EQ(f.Answers(), std::vector<std::string>{"Save log: "});
        ASSERT_TRUE(fs::is_directory(f.data + "/autolog"));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(f.data + "/autolog"))
            names.push_back(entry.path().filename().string());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{8}_\d{6}\.zip)"))) << names[0];
        // Opening the archive in Python raises an error if the file is no zip, and testzip then
        // reads through its members, so the program's exit code shows a readable archive.
        ProcessResult read = exporttest::RunProgram(
            {"python3", "-c", "import sys,zipfile\nzipfile.ZipFile(sys.argv[1]).testzip()", f.data + "/autolog/" + names[0]});
        EXPECT_TRUE(read.Succeeded()) << read.err;
    }
    {
        SCOPED_TRACE("a relative path lies below the data folder; an existing file is replaced");
        SavingFixture f;
        f.AddLog();
        WriteFile(f.data + "/saved/old.zip", "an older file");
        f.autoSave->RemoteSave(1, "saved/old.zip");
        ASSERT_TRUE(f.answers.WaitFor(1, 120s));
        EXPECT_EQ(f.Answers(), std::vector<std::string>{"Save log: "});
        EXPECT_NE(ReadFile(f.data + "/saved/old.zip"), "an older file");
    }
    {
        SCOPED_TRACE("an existing file and a failing archiver: left as it was");
        SavingFixture f;
        f.AddLog();
        f.archiver = f.root / "bin/archiver";
        WriteFile(f.archiver, failing);
        // The script needs the execute right, or it could not be started and the exit code 2
        // expected below would never appear.
        fs::permissions(f.archiver, fs::perms::owner_all);
        const std::string path = f.root / "out/kept.zip";
        WriteFile(path, "the earlier archive");
        // A second copy of the old content, so that cmp can compare the kept file byte for byte
        // after the failed save.
        WriteFile(f.root / "expected.zip", "the earlier archive");
        f.autoSave->RemoteSave(1, path);
        ASSERT_TRUE(f.answers.WaitFor(1, 120s));
        EXPECT_EQ(f.Answers(), std::vector<std::string>{"Save log: save log failed! " + path +
                                                        ": the archiver failed with exit code 2"});
        EXPECT_TRUE(exporttest::RunProgram({"cmp", path, f.root / "expected.zip"}).Succeeded());
    }
    {
        SCOPED_TRACE("a folder that cannot be made or written");
        SavingFixture f;
        f.AddLog();
        // A plain file stands where a parent folder is needed, so the folder below it cannot be
        // created, whoever runs the test.
        WriteFile(f.root / "plain", "a file, not a folder");
        f.autoSave->RemoteSave(1, f.root / "plain/sub/a.zip");
        const std::string locked = f.root / "locked";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        // Root writes anywhere: the locked folder only refuses other users.
        if (geteuid() != 0)
            f.autoSave->RemoteSave(1, locked + "/sub/a.zip");
        // No wait is needed: a folder that cannot be used is refused inside RemoteSave, before any
        // job is queued.
        const auto texts = f.Answers();
        ASSERT_EQ(texts.size(), geteuid() != 0 ? 2u : 1u);
        EXPECT_NE(texts[0].find("Save log: cannot save log to " + std::string(f.root / "plain/sub/a.zip")),
                  std::string::npos);
        EXPECT_NE(texts[0].find("is not a folder"), std::string::npos);
        if (texts.size() > 1) {
            EXPECT_NE(texts[1].find("cannot write in " + locked), std::string::npos);
        }
        // The refusals come before the online log is closed, so a save that cannot succeed does
        // not disturb the running capture.
        EXPECT_EQ(f.Saves(), 0);
        EXPECT_FALSE(fs::exists(locked + "/sub"));
        // Gives the rights back so that the temporary folder can be removed at the end.
        fs::permissions(locked, fs::perms::owner_all);
    }
    {
        SCOPED_TRACE("a request without a path text and a stopped pool");
        SavingFixture f;
        f.AddLog();
        f.autoSave->RemoteSave(1, "");
        // With the pool stopped the export cannot be queued. The requester still gets an answer,
        // and it is the no-logs text although a log exists.
        f.pool.Stop();
        f.autoSave->RemoteSave(1, f.root / "x.zip");
        EXPECT_EQ(f.Answers(), (std::vector<std::string>{"Save log: no path given",
                                                         std::string("Save log: ") + CAutoSave::kNoLogsText}));
    }
}

TEST(AutoSaveTest, RemoteSizeAndFolder)
{
    SavingFixture f;
    zirktest::ImcProbe enable({IMC_ENABLE_AUTOSAVE_LOG});
    // An empty folder is refused before any setting is written, so auto-save stays off.
    EXPECT_FALSE(f.autoSave->SetSaveSizeAndFolder(300, ""));
    EXPECT_FALSE(f.config.GetBool("Common\\AutoSave", false));

    EXPECT_TRUE(f.autoSave->SetSaveSizeAndFolder(300, f.folder));
    ASSERT_TRUE(f.answers.WaitFor(1, 10s));
    EXPECT_EQ(f.Answers(), std::vector<std::string>{"SetSaveSizeAndFolder: "});
    // Saving is switched on through the same enable message that LoadSettings sends, so the probe
    // sees the size and folder it would start with.
    ASSERT_TRUE(enable.WaitFor(1, 10s));
    auto* request = dynamic_cast<CMsgAutoSaveLog*>(enable.All()[0].message);
    EXPECT_EQ(request->m_enable, 1);
    EXPECT_EQ(request->m_size, 300);
    EXPECT_EQ(request->m_folder, f.folder);
    // A second adapter reads the file from disk, which proves the settings were stored and not
    // only held in memory. Deletion of old files is switched on along with auto-save.
    CXMLAdapter reread(f.root / "zirk.xml");
    EXPECT_EQ(reread.GetInt("Common\\MaxSaveFileSize", 0), 300);
    EXPECT_EQ(reread.GetText("Common\\AutoSaveFolder", ""), f.folder);
    EXPECT_TRUE(reread.GetBool("Common\\AutoSave", false));
    EXPECT_TRUE(reread.GetBool("Common\\AutoDelOldFiles", false));
}

TEST(AutoSaveTest, StartupSettingsAndDeletionFolders)
{
    SavingFixture f;
    zirktest::ImcProbe enable({IMC_ENABLE_AUTOSAVE_LOG});
    // With nothing configured the message still goes out: disabled, a size of 100 and no folder.
    f.autoSave->LoadSettings();
    f.config.SetBool("Common\\AutoSave", true);
    f.config.SetInt("Common\\MaxSaveFileSize", 40);
    f.config.SetText("Common\\AutoSaveFolder", f.folder);
    f.autoSave->LoadSettings();
    ASSERT_TRUE(enable.WaitFor(2, 10s));
    auto* off = dynamic_cast<CMsgAutoSaveLog*>(enable.All()[0].message);
    auto* on = dynamic_cast<CMsgAutoSaveLog*>(enable.All()[1].message);
    EXPECT_EQ(std::make_tuple(off->m_enable, off->m_size, off->m_folder), std::make_tuple(0, 100, std::string()));
    EXPECT_EQ(std::make_tuple(on->m_enable, on->m_size, on->m_folder), std::make_tuple(1, 40, f.folder));

    CJobManager deletions;
    CDiskManager disk(deletions, 50);
    CAutoSave::Options options;
    options.dataDir = f.data;
    options.disk = &disk;
    CAutoSave autoSave(f.config, CImcBulidIn::Instance(), f.exporter, f.clock, options);
    // With this setting off, the online call below enables the disk manager but leaves loop saving
    // off.
    f.config.SetBool("Common\\AutoDelOldZipLogFiles", false);
    autoSave.SetAutoDeleteFolders(false);
    EXPECT_FALSE(disk.Enable()) << "offline leaves deletion alone";
    autoSave.SetAutoDeleteFolders(true);
    EXPECT_TRUE(disk.Enable());
    EXPECT_FALSE(disk.IsLoopSaving());
    disk.EnableWork(false);
}

// A gate job that holds a worker until the test opens it.
class GateJob : public CJob {
public:
    // Only a reference is kept, so the event must live for as long as the job may run.
    explicit GateJob(CEvent& open) : m_open(open) {}
    bool DoWork() override { return m_open.Wait(120s); }
    const char* GetName() const override { return "Gate"; }

private:
    CEvent& m_open;
};

// Three exports run, eight wait: a new save re-queues all eight without index files, in their
// order, ahead of itself; a user's save among them still ends its dialog and shows its box.
TEST(ExporterTest, PileUpRequeuesTheWaitingExportsAheadOfTheNewOne)
{
    SavingFixture f;
    f.AddLog();
    f.archiver = f.root / "bin/archiver";
    WriteFile(f.archiver, "#!/bin/sh\nexit 2\n");
    fs::permissions(f.archiver, fs::perms::owner_all);
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    dbtest::NotifierScope scope(notifier);

    // One Set has to release all three gates, so the event must stay set after the first of them
    // wakes.
    CEvent open(true, false);
    // One at a time: the pool starts a worker only when every worker it has is busy.
    for (size_t running = 1; running <= 3; ++running) {
        ASSERT_NE(f.pool.AddJob(std::make_unique<GateJob>(open), nullptr, 1), 0);
        // Waits up to 20 seconds (2000 times 10 ms) for this gate to occupy a worker before the
        // next one is added.
        for (int i = 0; i < 2000 && f.pool.GetRunningCount() < running; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(f.pool.GetRunningCount(), running);
    }
    for (int i = 0; i < 8; ++i) {
        auto job = std::make_unique<CExportJob>(f.root / ("w" + std::to_string(i) + ".zip"), f.logs, f.manager,
                                                f.Options());
        // Only w3 counts as a user's save, so it alone of the eight ends a dialog and shows a box.
        job->m_notice = i == 3;
        ASSERT_NE(f.pool.AddJob(std::move(job), &f.exporter, 1), 0);
    }

    std::vector<std::string> extra{f.root / "ram.bin"};
    WriteFile(extra[0], "dump");
    // The two spaces before the extension are trimmed, which is why the last queued job is
    // expected as new.zip.
    ASSERT_EQ(f.exporter.SaveAs(f.root / "new  .zip", &extra, true), 1);
    EXPECT_TRUE(extra.empty()) << "the dumps moved into the job";
    EXPECT_EQ(f.recorder.Notices(), std::vector<int>{1});

    std::deque<JobInfo> queued;
    // This takes the jobs out of the pool so their order can be read. They have to be added again
    // below, with the exporter as listener, or none of them would run.
    f.pool.TakeQueuedJobs(queued);
    ASSERT_EQ(queued.size(), 9u);
    for (size_t i = 0; i < queued.size(); ++i) {
        auto* job = dynamic_cast<CExportJob*>(queued[i].job.get());
        ASSERT_NE(job, nullptr);
        const std::string name = i < 8 ? "w" + std::to_string(i) + ".zip" : "new.zip";
        EXPECT_EQ(job->GetZipPath(), std::string(f.root / name)) << i;
        EXPECT_EQ(job->m_skipIndex, 1) << i;
        EXPECT_EQ(queued[i].listener, &f.exporter);
    }
    for (JobInfo& info : queued)
        ASSERT_NE(f.pool.AddJob(std::move(info.job), &f.exporter, 1), 0);
    open.Set();
    for (int i = 0; i < 6000 && f.recorder.Notices().size() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    // The first 1 came from the new save, and the two 2s are the ends of w3 and of the new save.
    EXPECT_EQ(f.recorder.Notices(), (std::vector<int>{1, 2, 2}));
    // A box can follow its notice, so the pool must be idle before the boxes are compared.
    for (int i = 0; i < 6000 && f.pool.GetRunningCount() + f.pool.GetQueueLength(1) > 0; ++i)
        std::this_thread::sleep_for(10ms);
    const std::string why = ": the archiver failed with exit code 2";
    EXPECT_EQ(notifier->Take(), (std::vector<std::string>{"Save Log failed!\n" + (f.root / "w3.zip") + why,
                                                          "Save Log failed!\n" + (f.root / "new.zip") + why}));
}

// The completion box and the remote answer of one save tell its whole outcome: what each
// failed step's file was and why, the warning icon for anything short of a whole success.
TEST(ExporterTest, TheBoxAndTheRemoteAnswerNameEveryFailedStep)
{
    // Keeps the icon next to the text, since the icon is part of what each case checks.
    struct Shown : INotifier {
        std::mutex mutex;
        std::vector<std::pair<std::string, Icon>> boxes;
        void ShowMessage(const std::string& text, const std::string&, Icon icon) override
        {
            std::lock_guard lock(mutex);
            boxes.emplace_back(text, icon);
        }
    };
    enum class Fault { none, heldThroughput, failingArchiver };
    struct Case {
        const char* name;
        Fault fault;
        const char* boxStart;
        INotifier::Icon icon;
        const char* remoteStart;
    };
    const Case cases[] = {
        {"a whole success", Fault::none, "Save Log completed!", INotifier::Information, ""},
        {"a throughput file its writer holds", Fault::heldThroughput, "Save Log completed, but not everything is in the archive:",
         INotifier::Warning, "save log incomplete! "},
        {"no archive", Fault::failingArchiver, "Save Log failed!\n", INotifier::Warning, "save log failed! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavingFixture f;
        f.AddLog();
        f.AddLog();
        // The dumps of both logs, as the device link names them. The export merges the
        // throughput files into the first listed log's (L1, the newest first here): L0's is
        // still held by its writer, which denies others writing as the link does.
        const std::string dumps = f.data + "/RecvDump/";
        // The titles match the names AddLog gives its files, so each dump belongs to one of the
        // two logs.
        for (const char* title : {"L0", "L1"}) {
            WriteFile(dumps + title + ".bin", "raw");
            exporttest::WriteThroughput(dumps + title + ".tdf", 10, 3);
        }
        // Declared outside the condition so that the file stays open, and the other side stays
        // locked out, until the end of this round.
        CFile writer;
        if (c.fault == Fault::heldThroughput) {
            ASSERT_TRUE(writer.Open(dumps + "L0.tdf", CFile::modeWrite | CFile::shareDenyWrite));
        }
        if (c.fault == Fault::failingArchiver) {
            f.archiver = f.root / "bin/archiver";
            // The script's error output must reach the user, so "no room" is expected behind the
            // exit code in both texts.
            WriteFile(f.archiver, "#!/bin/sh\necho no room >&2\nexit 2\n");
            fs::permissions(f.archiver, fs::perms::owner_all);
        }
        auto shown = std::make_shared<Shown>();
        dbtest::NotifierScope scope(shown);
        // The 1 only says that the save has started. Its outcome arrives later, in the answer and
        // in the box.
        ASSERT_EQ(f.exporter.SaveToLocal(f.root / "out/save.zip", nullptr, true, 20, 1), 1);
        ASSERT_TRUE(f.answers.WaitFor(1, 120s));
        const auto answers = f.Answers();
        ASSERT_EQ(answers.size(), 1u);
        const std::string remote = answers.front().substr(std::string("Save log: ").size());
        // Finding the text at position 0 is a prefix test. An empty start matches anything, so the
        // whole success is compared exactly in the switch below.
        EXPECT_EQ(remote.rfind(c.remoteStart, 0), 0u) << remote;
        // The box and the remote answer are separate steps, so the arrival of one does not prove
        // the other is there yet.
        ASSERT_TRUE(zirktest::Eventually([&] {
            std::lock_guard lock(shown->mutex);
            return !shown->boxes.empty();
        }));
        // Held to the end of the round, because text and icon refer into the list of boxes.
        std::lock_guard lock(shown->mutex);
        ASSERT_EQ(shown->boxes.size(), 1u);
        const auto& [text, icon] = shown->boxes.front();
        EXPECT_EQ(text.rfind(c.boxStart, 0), 0u) << text;
        EXPECT_EQ(icon, c.icon);
        switch (c.fault) {
        case Fault::none:
            EXPECT_EQ(text, "Save Log completed!");
            EXPECT_EQ(remote, "");
            break;
        case Fault::heldThroughput:
            for (const std::string& said : {text, remote}) {
                EXPECT_NE(said.find(dumps + "L0.tdf: not merged: "), std::string::npos) << said;
                EXPECT_NE(said.find("in use"), std::string::npos) << "the reason: " << said;
            }
            break;
        case Fault::failingArchiver:
            for (const std::string& said : {text, remote})
                EXPECT_NE(said.find(f.root / "out/save.zip: the archiver failed with exit code 2: no room"),
                          std::string::npos)
                    << said;
            break;
        }
    }
}

TEST(ExporterTest, NamesAndRefusals)
{
    // Only the spaces just before the extension go; the one in the folder name stays.
    EXPECT_EQ(CExporter::TrimFileName("/a b/name  .zip"), "/a b/name.zip");
    // The dot in the folder name is not taken for an extension, so the trailing spaces are still
    // found and removed.
    EXPECT_EQ(CExporter::TrimFileName("/a.b/name  "), "/a.b/name");
    EXPECT_EQ(CExporter::TrimFileName("name.x.zip"), "name.x.zip");
    EXPECT_TRUE(std::regex_match(CExporter::DefaultFileName(std::time(nullptr)), std::regex(R"(\d{8}_\d{6})")));

    SavingFixture f;
    std::vector<std::string> extra{"dump.bin"};
    // An empty path is refused with 0 before the dumps are touched.
    EXPECT_EQ(f.exporter.SaveToLocal("", &extra, true, 20, 0), 0);
    EXPECT_EQ(f.exporter.SaveAs(f.root / "none.zip", &extra, false), 0) << "no logs";
    EXPECT_EQ(extra, std::vector<std::string>{"dump.bin"}) << "a refused save keeps the dumps";
    // A refused save must not post the beginning notice, since no job would ever end that wait.
    EXPECT_TRUE(f.recorder.Notices().empty());
    EXPECT_FALSE(f.exporter.AnnounceFlag());
}

} // namespace
