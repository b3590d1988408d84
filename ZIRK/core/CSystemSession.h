#pragma once
#include "CAutoSave.h"
#include "CDatabaseLoader.h"
#include "CExporter.h"
#include "CForwardingClock.h"
#include "CFramePostsLink.h"
#include "CImcBridge.h"
#include "COptionsSettings.h"
#include "CProcessModulator.h"
#include "CProcessSampler.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CATFilterExchange;
class CNamedLock;
class CBankWrapper;
class CDeviceIDFilter;
class CDeviceLinkCalls;
class CDeviceObserver;
class CFilterMgr;
class IAtCommandLink;
class CModuleLibrary;
class CPayloadRecall;
class CSystemTime;
class CXMLAdapter;
class INotifier;
class CLogControllerSwitch;
class CLogControlRun;
class CMultiFileMerge;
class ILoggerControl;

// The main program's start-up and shutdown without a window: it owns the online services
// in start-up order and stops them in reverse. The window runs its own steps between the two
// start-up calls (the Logger module, the structure pane, the saved tabs) and hands its module
// closing to Stop, which runs it at its place in the order.
//
// The start order (RunStartup, the window's steps through IStartupWindow): in the first phase
// the command line's switches are written (ApplyCommandLine: "-b"/"-c" into Common\IsOnline,
// "-s" kept); then the data-source dialog unless "-s" was given (cancelled: nothing starts);
// the mode read from Common\IsOnline; the window's mode (online: its online toolbar); online
// only, the single-instance lock of the data folder (held: refused, nothing starts) and the
// user's alias; Start, the window's own steps, StartDevices.
//
// Start: IMC registration, the payload stores' source (payloads they let go are rendered
// again from the Logger's logs), the machine report, then (online) the device-link library through
// the process's device observer with its Init(0), the Logger, the dispatcher, the version
// query and the RAM dump supervisor, the load monitor; the database folder and its chip-type
// check. A device-link library that did not load skips all of that after it (DeviceLinkMissing).
// StartDevices: (online) the device status registration, device 0's database load, the
// auto-save settings, the remote command service, (online) the device filters, the error
// report, (online) the folders of automatic deletion.
// Stop, once, also without a Start: the auto-save timer, the remote command service, (online) the device link's
// Term(0), the RAM dump supervisor, the version query, the dispatcher, automatic deletion,
// the Logger, the export pool, the load monitor; the loading threads, the error report, the
// save at exit (online, when configured), IMC unregistration,
// the window's modules, the payload stores' source, and (online) device 0's chip type when its
// database loaded in this run.
//
// Folders: the database folder is "DB" online and "DB/0" offline, taken from the data folder
// when it holds a reports.txt there, else from the program folder's shipped copy; an update
// installs into the data folder's then (InstallDatabaseText). The remote
// command service is "libRelayHost.so" in the program folder, loaded by that absolute path.
//
// Device status: per slot 0-2 in atomic words; DeviceStatusFunc runs on the library's threads
// (and on the window's at start-up); a report for another slot is logged and dropped. A report
// of not connected for a slot the configuration enables checks its port first (PortProblem).
//
// Threads: Start, StartDevices and Stop on one thread (the window's); the bridge and the loader
// have their own contracts. A composition point: it takes the process's device observer,
// dispatcher, managers, device table, filters, disk manager, error report and clock itself.
class CSystemSession {
public:
    struct Folders {
        std::string program; // the shipped files: DB/, DB/0/, DB/reports-c1.txt, libraries
        std::string data;    // where the program writes
    };
    // The process's device observer; tests hand in one on a library of their choice.
    using DeviceLinkSource = std::function<CDeviceObserver*()>;
    static constexpr int kDevices = 3;

    // What the window does at its places in RunStartup's order.
    class IStartupWindow {
    public:
        virtual ~IStartupWindow() = default;
        // The data-source dialog (it may write Common\IsOnline); false when it was cancelled.
        virtual bool AskDataSource() = 0;
        // The mode is known: online the window makes its online toolbar (false: start-up fails).
        virtual bool ShowMode(bool online) = 0;
        // Online, the user's alias (Common\AliasName) when one is set.
        virtual void ShowAlias(const std::string& alias) = 0;
        // Just before Start: the window's commands follow the mode.
        virtual void BeforeStart() = 0;
        // Between Start and StartDevices: the Logger module, the structure pane, the saved tabs.
        virtual void RunWindowSteps() = 0;
    };
    enum class Startup { done, cancelled, refused, failed };
    static constexpr const char* kAnotherOnlineInstance =
        "Another ZIRK Online instance is running in current directory.\nPlease copy 'Bin' folder to "
        "another directory and run ZIRK in it.\n\nIf there is no ZIRK on taskbar, you may find it in "
        "windows task manager";

    // The logger may be null (no Logger linked). Without a source the process's observer is used.
    CSystemSession(CXMLAdapter& config, CBankWrapper& bank, Folders folders, ILoggerControl* logger = nullptr,
                   DeviceLinkSource deviceLink = {});
    ~CSystemSession();
    CSystemSession(const CSystemSession&) = delete;
    CSystemSession& operator=(const CSystemSession&) = delete;

    // The session of the running program: its configuration, device 0's bank and its folders.
    static std::unique_ptr<CSystemSession> ForProcess(ILoggerControl* logger);
    // What the main window is handed: the process's configuration, opened from the data folder
    // (throws, naming the file and the reason, when it cannot be read), and the process's
    // notifier, which follows whatever the application sets.
    static CXMLAdapter& OpenProcessConfig();
    static INotifier& ProcessNotifier();

    CFramePostsLink& FrameLink() { return m_frame; }
    CBankWrapper& Bank() { return m_bank; }
    CImcBridge& Bridge() { return m_bridge; }
    CDatabaseLoader& Loader() { return m_loader; }
    // The exporter and the automatic saving; null until Start has registered the IMC endpoint
    // (the export manager asks it for the run's trace-log folder).
    CExporter* Exporter() { return m_exporter.get(); }
    CAutoSave* AutoSave() { return m_autoSave.get(); }
    // The auto-save timer's clock, the steady one unless set: set before the timer starts (the
    // window passes on a module's before start-up). False, and the clock stays, while the
    // timer runs or once Stop ran; Stop forgets it before the modules close.
    bool SetAutoSaveClock(IClock& clock);
    // What the main window's dialogs drive: a run of device 0's log controller (null offline),
    // the options pages' settings, a merge of log files into the data folder.
    std::unique_ptr<CLogControlRun> NewLogControlRun();
    COptionsSettings OptionsSettings();
    std::unique_ptr<CMultiFileMerge> NewMultiFileMerge();

    CXMLAdapter& Config() { return m_config; }
    void SetLogFolder(const std::string& folder) { m_bridge.SetLogFolder(folder); }

    // The first phase: the switches' effects (see above). A line that does not parse is
    // logged and changes nothing.
    void ApplyCommandLine(const std::vector<std::string>& args);
    bool SkipDialog() const { return m_skipDialog; }
    // The second phase, in the order above; once.
    Startup RunStartup(IStartupWindow& window);
    // The lock file that keeps a second online instance out of a data folder.
    static std::string OnlineLockPath(const std::string& dataFolder);
    // Claims the data folder's single-instance lock (held until the session goes); false
    // when another instance holds it.
    bool ClaimOnlineInstance();
    bool IsOnline() const { return m_online; }
    // The mode as soon as the window has read it: a start refused before Start shuts down in it.
    void SetOnline(bool online)
    {
        if (!m_started)
            m_online = online;
    }
    bool IsStarted() const { return m_started; }
    // True when online start-up found no device-link library; the window says so.
    bool DeviceLinkMissing() const { return m_deviceLinkMissing; }
    // The device-link library's connection dialog: false when the library is not loaded.
    bool ActiveDevDlg();
    // True while the RAM dump supervisor captures a dump (never before the online services).
    bool IsDumping() const;

    // The AT filter dialogs' exchange on device 2's command channel, made on first use; the
    // window's closer destroys the dialogs in the shutdown step after the error report, before
    // the exchange's worker is joined.
    CATFilterExchange& AtFilter();
    void SetFilterDialogsCloser(std::function<void()> closer) { m_closeFilterDialogs = std::move(closer); }

    // The message filters and the device table, for the message filter window.
    CFilterMgr& Filters();
    const CDeviceIDFilter& Devices() const;

    // The stored ASN.1 payloads of device 0 go (a save starts and no signalling view is open).
    void ClearAsn1Data();

    // The database folder for the mode, as chosen above.
    static std::string DatabaseFolder(const Folders& folders, bool online);

    // The window's announcement at creation: every slot disabled until the link reports.
    void AnnounceDevices();
    // The device status callback of the device-link library; the user value is the session.
    static void DeviceStatusFunc(void* user, int device, int status, int protocol, int fourth);
    void OnDeviceStatus(int device, int status, int protocol, int fourth);
    // A slot's last status, -1 for a slot outside 0-2.
    int DeviceStatus(int device) const;
    // Why an enabled slot last reported not connected cannot open its configured port, in
    // plain words (CPortCheck); empty when it is connected, disabled or its port is usable.
    std::string PortProblem(int device) const;
    // The library's throughput callback (user value: the session): WM_USER+220 to the window
    // while one is attached. Registered online at the end of start-up, removed at shutdown.
    static void ThroughputFunc(void* user, CSystemTime* time, unsigned int throughput);
    // WM_USER+215: the library learns the chip type of a device's loaded database.
    void SetDbNewFormat(int device, int chipType);

    // Start-up from the IMC registration to the database folder, in the mode the window read.
    void Start(bool online);
    // Start-up from the device status registration on, after the window's own steps.
    void StartDevices();
    // Shutdown, once; also when Start never ran (a cancelled data-source dialog). The window's
    // modules are closed through closeModules at their place in the order; savingOnExit runs
    // just before the log is saved at exit (the window shows "AutoSaving...").
    void Stop(const std::function<void()>& closeModules = {}, const std::function<void()>& savingOnExit = {});

private:
    void LoadDeviceLink();
    void CheckPort(int device, int status);
    void RegisterDeviceStatus();
    void StartRemoteService();
    void InitReportError();
    void StopRemoteService();
    void RegisterThroughput();
    void CloseCommunication();
    void StopCoreServices();
    void MakeSaving();
    void SaveOnExit(const std::function<void()>& savingOnExit);

    CXMLAdapter& m_config;
    CBankWrapper& m_bank;
    Folders m_folders;
    ILoggerControl* m_logger;
    DeviceLinkSource m_deviceLinkSource;
    CFramePostsLink m_frame;
    CImcBridge m_bridge;
    CDatabaseLoader m_loader;
    CProcessSampler m_sampler;
    std::unique_ptr<CProcessModulator> m_monitor;
    std::shared_ptr<CPayloadRecall> m_payloadRecall;
    CDeviceObserver* m_observer = nullptr;
    std::unique_ptr<CDeviceLinkCalls> m_deviceLink;
    std::unique_ptr<CModuleLibrary> m_remoteService;
    std::unique_ptr<CExporter> m_exporter;
    CForwardingClock m_autoSaveClock; // before the auto-save, which runs on it
    std::unique_ptr<CAutoSave> m_autoSave;
    std::unique_ptr<CLogControllerSwitch> m_logControl;
    std::unique_ptr<CNamedLock> m_onlineInstance;
    std::unique_ptr<IAtCommandLink> m_atLink;
    std::unique_ptr<CATFilterExchange> m_atFilter;
    std::function<void()> m_closeFilterDialogs;
    std::array<std::atomic<int>, kDevices> m_deviceStatus;
    mutable std::mutex m_portMutex;
    std::array<std::string, kDevices> m_portProblems; // under m_portMutex
    bool m_coreServices = false;
    bool m_loggerCreated = false;
    bool m_statusRegistered = false;
    bool m_throughputRegistered = false;
    bool m_deviceLinkMissing = false;
    bool m_device0Loaded = false; // its load was started in this run
    bool m_online = false;
    bool m_skipDialog = false;
    bool m_startupRan = false;
    bool m_started = false;
    bool m_stopped = false;
};
