// The start-up and shutdown without a window, offline and online, over folders of its own
// with the program folder's sample databases.
#include "CSystemSession.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/ILoggerControl.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "platform/CNamedLock.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <TraceLogCapture.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Set by the build. The tests copy the sample databases from here and take the device-link library
// and the bank's key file from it.
const std::string kShippedFolder = ZIRK_PROGRAM_DIR;

// The lines' positions in the log, in the given order; fails for a missing or a repeated one.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    // Each text is searched from the start of the log, not from the last hit, so a step that came
    // too early is reported as out of order and not as missing. The ASSERT leaves this function
    // only; the calling test goes on with its other checks.
    size_t last = 0;
    for (const std::string& line : lines) {
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "once: " << line;
        EXPECT_GE(at, last) << "in order: " << line;
        last = at;
    }
}

// Gives a test its own program folder, filled with four database texts, and an empty data folder.
// While the data folder holds no reports.txt, the database folder is found in the program folder.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path belongs to the class and not to an object, so it outlives the test. TearDown
        // puts it back, as a path into this test's temporary folder would name a deleted folder
        // for the next test.
        m_oldFolder = CBankWrapper::GetDBPath();
        for (const char* sub : {"DB/0", "DB"})
            std::filesystem::create_directories(m_program / sub);
        std::filesystem::copy_file(kShippedFolder + "/DB/reports.txt", m_program / "DB/reports.txt");
        std::filesystem::copy_file(kShippedFolder + "/DB/0/reports.txt", m_program / "DB/0/reports.txt");
        std::filesystem::copy_file(kShippedFolder + "/DB/reports-c1.txt", m_program / "DB/reports-c1.txt");
        std::filesystem::copy_file(kShippedFolder + "/DB/reports-n.txt", m_program / "DB/reports-n.txt");
    }
    void TearDown() override { CBankWrapper::SetDBPath(m_oldFolder); }

    CSystemSession::Folders Folders() const { return {m_program.Path(), m_data.Path()}; }

    zirktest::TempDir m_program;
    zirktest::TempDir m_data;
    std::string m_oldFolder;
    // The configuration needs m_data and the bank needs m_reader, so both must stay declared after
    // them. In the reverse order of destruction the folders then go last.
    CXMLAdapter m_config{m_data / "zirk.xml"};
    CDataReader m_reader;
    CBankWrapper m_bank{m_reader, kShippedFolder + "/config/dbkey"};
};


TEST_F(SessionFixture, DatabaseFolderByModeAndWhatTheDataFolderHolds)
{
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), true), m_program / "DB");
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), false), m_program / "DB/0");
    zirktest::WriteFile(m_data / "DB/reports.txt", "x");
    std::filesystem::create_directories(m_data / "DB/0"); // a folder without the text
    // The choice is made separately for each mode and asks for reports.txt, not for the folder.
    // Online the data folder now wins; offline its DB/0 exists but holds no text, so the program
    // folder's stays in use.
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), true), m_data / "DB");
    EXPECT_EQ(CSystemSession::DatabaseFolder(Folders(), false), m_program / "DB/0");
}

// Records the Logger's start and stop as the session calls them.
class RecordingLogger : public ILoggerControl {
public:
    void Create() override { ++created; }
    void Stop() override { ++stopped; }
    int created = 0;
    int stopped = 0;
};

TEST_F(SessionFixture, StartAndStopInOrderEachStepOnce)
{
    // The last argument overwrites the value an earlier test left, whose temporary folder is gone
    // by now.
    setenv("ZIRK_DATA_DIR", m_data.Path().c_str(), 1);
    CMessageDispatcher dispatcher;
    CDeviceObserver library(kShippedFolder + "/libCommunications.so", dispatcher);
    // SetUp copies no library into the temporary program folder, so this observer has none to
    // load. Both observers stand outside the loop and outlive the sessions that are handed a
    // pointer to them.
    CDeviceObserver noLibrary(m_program / "libCommunications.so", dispatcher);
    ASSERT_NE(library.GetLibraryHandle(), nullptr);
    const std::vector<std::string> onlineStart = {
        "IMC registration", "CPU:", " Startup Modules...", "Load Communications...",
        "starting the Logger", "starting the dispatcher", "starting the load monitor",
        "database folder " + (m_program / "DB"), "device status registration", "loading the database of device 0",
        "device filters", "starting the error report", "throughput registration", "start-up done (online)"};
    const std::vector<std::string> onlineStop = {
        "shutdown (online)", "throughput unregistration", "Terminating Communication", "stopping the RAM dump supervisor",
        "stopping the version query and the dispatcher", "automatic deletion off", "stopping the Logger",
        "stopping the export pool", "stopping the load monitor", "stopping the error report", "IMC unregistration", "closing the modules",
        "chip type 100 remembered", "shutdown done"};
    // The first list is taken by value, so onlineStart stays as it was.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The rows differ in how far the start gets. Offline skips the Logger and the device link.
    // Without the library the online start ends before the database folder step, yet device 0 is
    // still loaded and the shutdown runs. In the last row Start is not called at all, and Stop
    // must cope with that. The number 200 tells an untouched chip setting from the 100 that a full
    // online shutdown writes.
    const struct {
        const char* name;
        bool start, online;
        CDeviceObserver* observer;
        std::vector<std::string> steps;
        std::vector<std::string> absent;
        int announcements; // of device 0's database; -1: not counted
        int chipRemembered; // 200, as set before: not written
        int loggerCalls;
    } cases[] = {
        {"offline",
         true,
         false,
         &library,
         {"IMC registration", "CPU:", " Startup Modules...", "database folder " + (m_program / "DB/0"),
          "loading the database of device 0", "starting the error report", "start-up done (offline)", "shutdown (offline)",
          "stopping the error report", "IMC unregistration", "closing the modules", "shutdown done"},
         {"Load Communications...", "Terminating Communication", "automatic deletion off"},
         1,
         200,
         0},
        {"online", true, true, &library, join(onlineStart, onlineStop), {}, 1, 100, 1},
        {"online without the device-link library",
         true,
         true,
         &noLibrary,
         {" Startup Modules...", "Load Communications...", "Communications.dll is missing",
          "loading the database of device 0", "start-up done (online)", "shutdown (online)",
          "automatic deletion off", "stopping the export pool", "IMC unregistration", "closing the modules",
          "shutdown done"},
         {"database folder", "starting the Logger", "device status registration", "Terminating Communication"},
         -1,
         -1,
         0},
        {"never started (a cancelled dialog)",
         false,
         false,
         &library,
         {"shutdown (offline)", "IMC unregistration", "closing the modules", "shutdown done"},
         {"stopping the error report"},
         0,
         200,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config.SetInt("Common\\IsC1Chip", 200); // the installed MV220 text stays
        // Set up before the session exists, so that no announcement is missed. Either of the two
        // messages counts as the announcement of a finished load.
        zirktest::ImcProbe announcements({IMC_DATABASE_CHANGED, IMC_LOADDB_DONE_VER_UNCHANGED});
        TraceLogCapture capture;
        RecordingLogger logger;
        int modulesClosed = 0;
        {
            CSystemSession session(m_config, m_bank, Folders(), &logger, [&c] { return c.observer; });
            if (c.start) {
                session.Start(c.online);
                session.StartDevices();
            }
            EXPECT_EQ(session.DeviceLinkMissing(), c.observer == &noLibrary && c.online);
            session.Stop([&] { ++modulesClosed; });
            // The second call, like the destructor after it, must do nothing: modulesClosed has to
            // stay 1, and ExpectInOrder fails if a shutdown line appears twice.
            session.Stop([&] { ++modulesClosed; });
        } // and the destructor
        // The announcements pass through the hub, so it is emptied before they are counted; a
        // count taken earlier could miss one still on its way.
        ASSERT_TRUE(zirktest::DrainImcHub());
        ExpectInOrder(capture.Text(), c.steps);
        for (const std::string& line : c.absent)
            EXPECT_EQ(capture.Text().find(line), std::string::npos) << line;
        EXPECT_EQ(modulesClosed, 1);
        EXPECT_EQ(logger.created, c.loggerCalls);
        EXPECT_EQ(logger.stopped, c.loggerCalls);
        if (c.announcements >= 0) {
            EXPECT_EQ(announcements.Count(), static_cast<size_t>(c.announcements)) << "device 0's database, once";
        }
        if (c.chipRemembered >= 0) {
            EXPECT_EQ(m_config.GetInt("Common\\IsC1Chip", 0), c.chipRemembered);
        }
    }
}

// The device-link library's status reports: a slot turning connected with the trace protocol
// starts one load (its announcement follows the load), others are passed on to the viewers,
// and a slot the program does not have is dropped.
TEST_F(SessionFixture, DeviceStatusReports)
{
    CSystemSession session(m_config, m_bank, Folders());
    // StartDevices is left out on purpose of the count: device 0's own load would otherwise mix
    // with the loads that the reports start.
    session.Start(false); // the database folder
    // One session takes the rows in turn, so their order matters. The third row equals the second
    // but starts no load, because slot 1 is already recorded as connected. Slots 3 and -1 lie
    // outside the range: their status reads -1 and nothing is announced.
    const struct {
        int device, status, protocol, fourth;
        int recorded;       // the slot's status afterwards
        bool announced;     // IMC_DEVICE_CHANGED with these values
        bool loads;         // a database load started
    } reports[] = {
        {0, -1, 1, 0, -1, true, false},
        {1, 1, 1, 0, 1, true, true},  // connected: loaded, then announced by the loader
        {1, 1, 1, 0, 1, true, false}, // again: already connected, just passed on
        {2, 1, 0, 0, 1, true, false}, // AT text: no database
        {0, 1, 1, 1, 1, true, false}, // a serial console
        {1, 0, 1, 0, 0, true, false}, // removed
        {3, 1, 1, 0, -1, false, false},
        {-1, 1, 1, 0, -1, false, false},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(testing::Message() << r.device << " " << r.status << " " << r.protocol << " " << r.fourth);
        // New probes for each report, made before the call, so that the counts belong to this row
        // alone.
        zirktest::ImcProbe changes({IMC_DEVICE_CHANGED});
        zirktest::ImcProbe loads({IMC_DATABASE_CHANGED, IMC_LOADDB_DONE_VER_UNCHANGED});
        TraceLogCapture capture;
        // The callback is static and gets its session as the first argument, so the test can call
        // it directly in the library's place.
        CSystemSession::DeviceStatusFunc(&session, r.device, r.status, r.protocol, r.fourth);
        // The loader is brought to rest before the hub is emptied. The other way round, a load
        // could still post its announcement after the draining and the counts would be too low.
        session.Loader().Stop();
        ASSERT_TRUE(zirktest::DrainImcHub());
        EXPECT_EQ(session.DeviceStatus(r.device), r.recorded);
        EXPECT_EQ(loads.Count(), r.loads ? 1u : 0u);
        // An ASSERT, because the message at index 0 is read next and must exist.
        ASSERT_EQ(changes.Count(), r.announced ? 1u : 0u);
        if (r.announced) {
            const auto* m = static_cast<const CMsgDeviceChanged*>(changes.All()[0].message);
            EXPECT_EQ(m->m_device, r.device);
            EXPECT_EQ(m->m_status, r.status);
            EXPECT_EQ(m->m_protocolType, r.protocol);
            // The report with a fourth value of 1 starts no load and must arrive with that 1;
            // where the loader makes the announcement, 0 is expected.
            EXPECT_EQ(m->m_linkValue, r.loads ? 0 : r.fourth);
        }
        // Large enough for the 40 characters of fixed text and three ints of up to 11 characters
        // each. The line is expected for the dropped slots as well.
        char line[80];
        std::snprintf(line, sizeof line, "NewDevice , DeviceNum:%d Status:%d Protocol:%d", r.device, r.status,
                      r.protocol);
        EXPECT_NE(capture.Text().find(line), std::string::npos);
    }
}

// A pseudo-terminal whose slave exists while the object lives; its path goes with it.
class CPtyPort {
public:
    CPtyPort() : m_master(posix_openpt(O_RDWR | O_NOCTTY))
    {
        // The slave can be opened only after grantpt and unlockpt. If a step fails the path stays
        // empty, which the test checks for. ptsname returns a shared buffer, so the text is copied
        // at once, before another object calls it.
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_path = ptsname(m_master);
    }
    ~CPtyPort()
    {
        if (m_master >= 0)
            close(m_master);
    }
    const std::string& Path() const { return m_path; }

private:
    int m_master;
    std::string m_path;
};

TEST_F(SessionFixture, PortProblemOfAnEnabledSlotReportedNotConnected)
{
    // Opened before the port that is closed again. Opened afterwards, it could be given the number
    // just freed, and the removed path would exist once more.
    CPtyPort live;
    std::string removed;
    {
        CPtyPort gone;
        removed = gone.Path();
    }
    ASSERT_FALSE(live.Path().empty());
    ASSERT_FALSE(std::filesystem::exists(removed)) << "a closed pseudo-terminal's path goes";
    // What follows "/dev/pts/" is the terminal's number, which the table needs for its COM number:
    // 1000 + n stands for /dev/pts/n, so COM1005 would be /dev/pts/5.
    const std::string removedNumber = removed.substr(std::string("/dev/pts/").size());
    const struct {
        int enabled;
        std::string comName;
        int comNumber;
        int status;
        std::string problem;
    } cases[] = {
        {1, removed, 0, 0, "Port " + removed + " is missing"},
        {1, removed, 0, 2, "Port " + removed + " is missing"},
        {1, "", 1000 + std::stoi(removedNumber), 0, "Port " + removed + " is missing"}, // by its COM number
        {1, "", 0, 0, "Port \"USB Serial Port\" (COM0) is not a serial port of this machine"},
        {1, live.Path(), 0, 0, ""}, // there and usable: not connected for another reason
        {1, "SIM", 0, 0, ""},
        {0, removed, 0, 0, ""},  // disabled
        {1, removed, 0, 1, ""},  // connected after all
        {1, removed, 0, -1, ""},
    };
    CSystemSession session(m_config, m_bank, Folders());
    // The rows share one session and one slot, so a row that expects no problem also shows that
    // the text of the row before it was cleared.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " '" << c.comName << "' COM" << c.comNumber << " " << c.status);
        const std::string section = "Communications\\Device_1_Settings\\";
        m_config.SetInt(section + "Enabled", c.enabled);
        m_config.SetText(section + "COMName", c.comName);
        m_config.SetInt(section + "COMNumber", c.comNumber);
        // With no driver name stored, the COM0 row's message names the port "USB Serial Port".
        m_config.Remove(section + "DriverName");
        CSystemSession::DeviceStatusFunc(&session, 1, c.status, 0, 0);
        EXPECT_EQ(session.PortProblem(1), c.problem);
        EXPECT_EQ(session.PortProblem(0), "") << "only the reporting slot";
    }
    ASSERT_TRUE(zirktest::DrainImcHub());
}

// The auto-save timer runs on the clock given before it starts. A running timer keeps its
// clock, and so does a session that shut down (a module's clock is gone by then).
TEST_F(SessionFixture, AutoSaveTimerOnTheClockGivenBeforeItStarts)
{
    setenv("ZIRK_DATA_DIR", m_data.Path().c_str(), 1);
    // Both clocks are declared before the session, so they are destroyed after it and a running
    // timer does not lose its clock.
    zirktest::ManualClock clock;
    zirktest::ManualClock other;
    CSystemSession session(m_config, m_bank, Folders());
    ASSERT_TRUE(session.SetAutoSaveClock(clock));
    session.Start(false);
    ASSERT_NE(session.AutoSave(), nullptr);
    // This starts the timer, which is why the clock can no longer be exchanged on the next line.
    ASSERT_TRUE(session.AutoSave()->OnAutoSaveLog(1, 20, m_data / "autosave"));
    EXPECT_FALSE(session.SetAutoSaveClock(other)) << "the timer runs";
    // Moves the clock by exactly one period without waiting for real time; the 60 seconds below
    // are just the limit for the check to be carried out. Had the refused clock been taken over,
    // this step would not set off a check.
    clock.Advance(CAutoSave::kPeriodMs);
    EXPECT_TRUE(session.AutoSave()->WaitForChecks(1, std::chrono::seconds(60))) << "one period of the clock given";
    session.Stop();
    EXPECT_FALSE(session.SetAutoSaveClock(other)) << "shut down";
    ASSERT_TRUE(zirktest::DrainImcHub());
}

// The window's side of the start order: each step a line of the trace log, so the steps fall
// in order with the session's own; the dialog's choice written as the real dialog writes it.
class StartupWindow : public CSystemSession::IStartupWindow {
public:
    explicit StartupWindow(CXMLAdapter& config) : m_config(config) {}
    bool AskDataSource() override
    {
        ZLOG_NOTICE("window: data-source dialog");
        // A cancelled dialog leaves the setting untouched and returns false. The window writes to
        // the same configuration object as the session reads, which is how the choice gets there.
        if (m_choice)
            m_config.SetBool("Common\\IsOnline", *m_choice);
        return m_choice.has_value();
    }
    bool ShowMode(bool online) override
    {
        ZLOG_NOTICE("window: %s mode", online ? "online" : "offline");
        return true;
    }
    void ShowAlias(const std::string& alias) override { ZLOG_NOTICE("window: alias %s", alias.c_str()); }
    void BeforeStart() override { ZLOG_NOTICE("window: commands"); }
    void RunWindowSteps() override { ZLOG_NOTICE("window: modules and tabs"); }

    // To be set before RunStartup, which asks for it through AskDataSource.
    std::optional<bool> m_choice; // the data source chosen; none: cancelled

private:
    CXMLAdapter& m_config;
};

// The switches are written in the first phase; then the dialog, the mode it leaves, and online
// only the single-instance lock: a second online instance is refused before anything starts.
TEST_F(SessionFixture, StartOrderOnlineOfflineAndASecondInstance)
{
    setenv("ZIRK_DATA_DIR", m_data.Path().c_str(), 1);
    CMessageDispatcher dispatcher;
    CDeviceObserver library(kShippedFolder + "/libCommunications.so", dispatcher);
    const std::string lockPath = CSystemSession::OnlineLockPath(m_data.Path());
    using Startup = CSystemSession::Startup;
    // Here -b asks for offline, -c for online, and -s leaves out the dialog. The dialog has the
    // last word: -b with online chosen starts online and takes the lock, -c with offline chosen
    // starts offline without it. A lock held elsewhere refuses an online start but does not hinder
    // an offline one.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<bool> dialog; // the dialog's choice; none: cancelled (when it is shown)
        bool otherOnline;           // another instance holds the lock
        Startup result;
        bool lockHeld;
        std::vector<std::string> steps;
        std::vector<std::string> absent;
    } cases[] = {
        {"offline without the dialog", {"ZIRK", "-b", "-s"}, std::nullopt, false, Startup::done, false,
         {"Command line: ZIRK -b -s", "window: offline mode", "window: commands", "IMC registration",
          "database folder " + (m_program / "DB/0"), "window: modules and tabs", "loading the database of device 0",
          "Start-up done: offline"},
         {"window: data-source dialog", "window: alias", "Load Communications..."}},
        {"online through the dialog", {"ZIRK", "-b"}, true, false, Startup::done, true,
         {"Command line: ZIRK -b", "window: data-source dialog", "window: online mode", "window: alias Bench",
          "window: commands", "IMC registration", "Load Communications...", "window: modules and tabs",
          "device status registration", "Start-up done: online"},
         {}},
        {"online switch, offline chosen", {"ZIRK", "-c"}, false, false, Startup::done, false,
         {"window: data-source dialog", "window: offline mode", "IMC registration", "Start-up done: offline"},
         {"window: alias", "Load Communications..."}},
        {"cancelled dialog", {"ZIRK", "-c"}, std::nullopt, false, Startup::cancelled, false,
         {"window: data-source dialog"},
         {"window: online mode", "window: offline mode", "IMC registration", "Start-up done"}},
        {"second online instance", {"ZIRK", "-c", "-s"}, std::nullopt, true, Startup::refused, false,
         {"window: online mode"},
         {"window: alias", "window: commands", "IMC registration", "window: modules and tabs", "Start-up done"}},
        {"offline beside an online instance", {"ZIRK", "-b", "-s"}, std::nullopt, true, Startup::done, false,
         {"window: offline mode", "IMC registration", "Start-up done: offline"},
         {"window: alias"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left another mode in the shared configuration, so both settings
        // are written afresh.
        m_config.SetBool("Common\\IsOnline", false);
        m_config.SetText("Common\\AliasName", "Bench");
        CNamedLock other(lockPath);
        if (c.otherOnline) {
            // The other instance is played by a second lock object in this same process, so the
            // lock must also keep apart two holders within one process.
            ASSERT_TRUE(other.try_lock());
        }
        TraceLogCapture capture;
        {
            CSystemSession session(m_config, m_bank, Folders(), nullptr, [&library] { return &library; });
            StartupWindow window(m_config);
            window.m_choice = c.dialog;
            session.ApplyCommandLine(c.args);
            const bool switched = c.args[1] == "-c";
            // The default is the opposite of the expected value, so a setting that was not written
            // fails here: after -b a missing one would read as true.
            EXPECT_EQ(m_config.GetBool("Common\\IsOnline", !switched), switched) << "written in the first phase";
            EXPECT_EQ(session.SkipDialog(), c.args.size() > 2);
            EXPECT_EQ(session.RunStartup(window), c.result);
            // A second call is refused whatever the first one returned, also after a cancelled or
            // refused start.
            EXPECT_EQ(session.RunStartup(window), Startup::failed) << "once";
            // Tries the lock from outside while the session is alive. If it gets the lock it gives
            // it back at once, so that the probe itself does not block anyone. With another holder
            // the attempt would say nothing about the session and is left out.
            CNamedLock probe(lockPath);
            if (!c.otherOnline) {
                const bool free = probe.try_lock();
                EXPECT_EQ(free, !c.lockHeld) << "the lock is held while the session lives";
                if (free)
                    probe.unlock();
            }
            // Also called after a cancelled or refused start, where little or nothing was started.
            session.Stop();
        }
        if (c.otherOnline)
            other.unlock();
        ASSERT_TRUE(zirktest::DrainImcHub());
        const std::string log = capture.Text();
        ExpectInOrder(log, c.steps);
        for (const std::string& line : c.absent)
            EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
    // Gone with the session.
    CNamedLock after(lockPath);
    EXPECT_TRUE(after.try_lock());
}

} // namespace
