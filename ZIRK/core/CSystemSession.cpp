/*
 * Runs the program's session from command line to shutdown. Start-up settles the online mode,
 * claims the data folder when online, brings up the messaging bridge, saving and device link, and
 * then, after the window's own steps, loads the database and registers for device events. Device
 * reports arrive through static callbacks and either start a database load or are posted on. Flags
 * record what was brought up, and Stop uses them to take down just that, in an order that silences
 * callers before what they call goes away.
 */
#include "CSystemSession.h"

#include "CATFilterExchange.h"
#include "CChannelAtLink.h"
#include "CCommandLine.h"
#include "CLogControlRun.h"
#include "CLogControllerSwitch.h"
#include "CMultiFileMerge.h"
#include "CPortCheck.h"
#include "CSystemInfo.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/CReportError.h"
#include "core/CXMLAdapter.h"
#include "core/ILoggerControl.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "platform/CModuleLibrary.h"
#include "platform/CNamedLock.h"
#include "platform/CSteadyClock.h"
#include "storage/CDiskManager.h"
#include "CExportManager.h"
#include "storage/CJobManager.h"
#include "storage/CPayloadRecall.h"
#include "storage/CRamDumpManager.h"
#include "trace/command/CInternalCommandManager.h"
#include "trace/command/CLogController.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceLinkCalls.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <filesystem>

namespace {

// These names tag the log lines, which therefore do not carry the name of the method that writes
// them.
constexpr const char* kStartup = "CMainFrame::OnStartup";
constexpr const char* kLoadModules = "CMainFrame::LoadNormalModule";
constexpr const char* kShutdown = "CMainFrame::PostNcDestroy";
constexpr const char* kStatusFunc = "CMainFrame::DeviceStatusFunc";
// A connected serial port at this rate is reported as a console, which keeps it from starting a
// database load.
constexpr int kConsoleBaudRate = 115200;

using ServiceFn = void (*)();

} // namespace

CSystemSession::CSystemSession(CXMLAdapter& config, CBankWrapper& bank, Folders folders, ILoggerControl* logger,
                               DeviceLinkSource deviceLink)
    : m_config(config), m_bank(bank), m_folders(std::move(folders)), m_logger(logger),
      m_deviceLinkSource(std::move(deviceLink)),
      m_bridge(m_frame, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), CDiskManager::Instance(),
               [this](const std::string& path) { return m_loader.UpdateDatabaseFile(path); }),
      m_loader(bank, m_frame, CImcBulidIn::Instance(), DatabaseFolders{m_folders.program, m_folders.data}),
      m_autoSaveClock(CSteadyClock::Instance())
{
    // -1 stands for no report yet, the same value DeviceStatus gives for an unknown slot.
    for (auto& status : m_deviceStatus)
        status = -1;
    if (!m_deviceLinkSource)
        m_deviceLinkSource = [] { return CDeviceObserver::Instance(); };
}

CSystemSession::~CSystemSession()
{
    // Does nothing after an explicit Stop. Otherwise it shuts down without the window's callbacks.
    Stop();
}

std::unique_ptr<CSystemSession> CSystemSession::ForProcess(ILoggerControl* logger)
{
    return std::make_unique<CSystemSession>(CXMLAdapter::Instance(), *CBankWrapper::Instance(0),
                                            Folders{CAppPaths::ProgramDir(), CAppPaths::DataDir()}, logger);
}

void CSystemSession::ApplyCommandLine(const std::vector<std::string>& args)
{
    ZLOG_NOTICE("Command line: %s", CCommandLine::Join(args).c_str());
    try {
        const CCommandLine line = CCommandLine::Parse(args);
        // A switch that was not given leaves the stored setting alone. If the parsing throws,
        // neither setting is touched and the start goes on.
        if (line.online) {
            m_config.SetBool("Common\\IsOnline", *line.online);
            m_config.FlushLater();
        }
        if (line.skipDialog)
            m_skipDialog = true;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Parse command line error: %s", e.what());
    }
}

CSystemSession::Startup CSystemSession::RunStartup(IStartupWindow& window)
{
    // Start-up runs once per session: after a cancel or a refusal, another attempt needs a new
    // session.
    if (m_startupRan || m_started || m_stopped)
        return Startup::failed;
    m_startupRan = true;
    if (!m_skipDialog && !window.AskDataSource())
        return Startup::cancelled;
    const bool online = m_config.GetBool("Common\\IsOnline", false);
    SetOnline(online);
    if (!window.ShowMode(online))
        return Startup::failed;
    if (online) {
        // The claim comes before Start, so a refused second instance has registered nothing and
        // started no thread.
        if (!ClaimOnlineInstance())
            return Startup::refused;
        const std::string alias = m_config.GetText("Common\\AliasName", "");
        if (!alias.empty())
            window.ShowAlias(alias);
    }
    window.BeforeStart();
    // Services come first, then the window's steps, then the devices, whose reports begin only in
    // StartDevices.
    Start(online);
    window.RunWindowSteps();
    StartDevices();
    ZLOG_NOTICE("Start-up done: %s", online ? "online" : "offline");
    return Startup::done;
}

std::string CSystemSession::OnlineLockPath(const std::string& dataFolder)
{
    return dataFolder + "/ZIRK-Online.lock";
}

bool CSystemSession::ClaimOnlineInstance()
{
    // One online instance per data folder; the lock goes with the process.
    m_onlineInstance = std::make_unique<CNamedLock>(OnlineLockPath(m_folders.data));
    // The lock object stays in a member because the claim has to outlive this call.
    return m_onlineInstance->try_lock();
}

CXMLAdapter& CSystemSession::OpenProcessConfig()
{
    return CXMLAdapter::Instance(CXMLAdapter::DefaultFileName());
}

INotifier& CSystemSession::ProcessNotifier()
{
    return CNotifierHost::Instance();
}

std::string CSystemSession::DatabaseFolder(const Folders& folders, bool online)
{
    const std::string sub = online ? "/DB" : "/DB/0";
    std::error_code error;
    // The data folder wins only when it holds a reports.txt; offline that means
    // data/DB/0/reports.txt. The error argument keeps an unreadable path from throwing, and the
    // program's folder is used instead.
    if (!folders.data.empty() && std::filesystem::is_regular_file(folders.data + sub + "/reports.txt", error))
        return folders.data + sub;
    return folders.program + sub;
}

void CSystemSession::ThroughputFunc(void* user, CSystemTime*, unsigned int throughput)
{
    // The user pointer is the session that RegisterThroughput passed in. The value is posted to
    // the window through the frame holder.
    if (user)
        static_cast<CSystemSession*>(user)->m_frame.With([throughput](IMainFramePosts& w) { w.PostThroughput(throughput); });
}

void CSystemSession::SetDbNewFormat(int device, int chipType)
{
    // There is no link offline, so the call does nothing there.
    if (m_deviceLink)
        m_deviceLink->SetDbNewFormat(device, chipType);
}

CFilterMgr& CSystemSession::Filters()
{
    return CFilterMgr::Instance();
}

const CDeviceIDFilter& CSystemSession::Devices() const
{
    return CDeviceIDFilter::Instance();
}

std::unique_ptr<CLogControlRun> CSystemSession::NewLogControlRun()
{
    // Offline there is no run, and callers get null. The switch is made at the first request and
    // used again for later runs.
    if (!m_online)
        return nullptr;
    if (!m_logControl)
        m_logControl = std::make_unique<CLogControllerSwitch>(*CLogController::Instance());
    return std::make_unique<CLogControlRun>(*m_logControl, CSteadyClock::Instance());
}

COptionsSettings CSystemSession::OptionsSettings()
{
    return COptionsSettings(m_config, CDiskManager::Instance(), CImcBulidIn::Instance());
}

std::unique_ptr<CMultiFileMerge> CSystemSession::NewMultiFileMerge()
{
    return std::make_unique<CMultiFileMerge>(m_folders.data);
}

void CSystemSession::ClearAsn1Data()
{
    m_bank.ClearASN1Data();
}

void CSystemSession::AnnounceDevices()
{
    for (int device = 0; device < kDevices; ++device)
        OnDeviceStatus(device, -1, 1, 0);
}

void CSystemSession::DeviceStatusFunc(void* user, int device, int status, int protocol, int fourth)
{
    if (user)
        static_cast<CSystemSession*>(user)->OnDeviceStatus(device, status, protocol, fourth);
}

// Takes the reports of the library and of the start-up poll. A report with protocol 1, fourth 0
// and status 1 starts a load if the slot was not connected; the rest are recorded and posted to
// the viewers. For the statuses 0, 1, 1, the first is posted, the second starts the load and the
// third is posted.
void CSystemSession::OnDeviceStatus(int device, int status, int protocol, int fourth)
{
    CLog::GetInstance().LogFormat(LL_INFO, kStatusFunc, __LINE__, "NewDevice , DeviceNum:%d Status:%d Protocol:%d",
                                  device, status, protocol);
    // The device number indexes the arrays below, so it is checked before either is touched.
    if (device < 0 || device >= kDevices) {
        ZLOG_AS(LL_WARNING, kStatusFunc, "device %d is not one of ours: dropped", device);
        return;
    }
    CheckPort(device, status);
    std::atomic<int>& recorded = m_deviceStatus[static_cast<size_t>(device)];
    if (protocol == 1 && fourth == 0 && status == 1) {
        // Only the report that turns the slot to connected starts a load.
        int before = recorded.load();
        // A failed exchange reloads the old value and the loop tries again. It ends when this call
        // has set 1 or another thread already had, so two simultaneous reports start one load.
        while (before != 1 && !recorded.compare_exchange_weak(before, 1)) {
        }
        if (before != 1) {
            // The device-changed message is not posted here on this path.
            m_loader.StartLoadForNewDevice(device, 1, 1, false);
            return;
        }
    }
    recorded = status;
    CImcBulidIn::Instance().PostMsgDeviceChanged(device, status, protocol, fourth);
}

void CSystemSession::CheckPort(int device, int status)
{
    std::string problem;
    CCommProfile profile;
    // The port is examined only for status 0 or 2 and an enabled profile. In other cases the empty
    // text clears an earlier problem.
    if ((status == 0 || status == 2) && profile.LoadProfile(device, m_config) == 0 && profile.enabled)
        problem = CPortCheck::Problem(profile);
    // The check itself runs before the lock is taken, so a reader of PortProblem waits only for
    // the move.
    std::lock_guard lock(m_portMutex);
    m_portProblems[static_cast<size_t>(device)] = std::move(problem);
}

std::string CSystemSession::PortProblem(int device) const
{
    if (device < 0 || device >= kDevices)
        return {};
    // Returns a copy made under the lock, since a report may replace the text at the same time.
    std::lock_guard lock(m_portMutex);
    return m_portProblems[static_cast<size_t>(device)];
}

int CSystemSession::DeviceStatus(int device) const
{
    return device >= 0 && device < kDevices ? m_deviceStatus[static_cast<size_t>(device)].load() : -1;
}

void CSystemSession::Start(bool online)
{
    if (m_started || m_stopped)
        return;
    // Set before the work, so Stop cleans up after a start that ended early.
    m_started = true;
    m_online = online;
    // Half-written replacements of files that an earlier run died writing.
    if (!m_folders.data.empty())
        CDiskManager::RemoveStaleTemps({m_folders.data});
    ZLOG_AS(LL_NOTICE, kStartup, "IMC registration");
    m_bridge.Register();
    m_payloadRecall = std::make_shared<CPayloadRecall>(CPayloadRecall::LoggerLogs(online));
    CBankWrapper::SetPayloadSource(m_payloadRecall);
    // Made before the device link, so the auto-save object that StartDevices uses exists even when
    // the link is missing.
    MakeSaving();
    GetSysInfo();

    ZLOG_AS(LL_NOTICE, kLoadModules, " Startup Modules...");
    if (online) {
        LoadDeviceLink();
        // Without the device link no database folder is set. The later registrations check the
        // same flag and skip themselves.
        if (m_deviceLinkMissing)
            return;
    }
    const std::string folder = DatabaseFolder(m_folders, online);
    ZLOG_AS(LL_NOTICE, kLoadModules, "database folder %s", folder.c_str());
    CBankWrapper::SetDBPath(folder);
    if (online)
        m_loader.CheckChipType(m_config, m_folders.program + "/DB");
}

void CSystemSession::LoadDeviceLink()
{
    ZLOG_AS(LL_INFO, kLoadModules, "Load Communications...");
    m_observer = m_deviceLinkSource();
    m_deviceLink = std::make_unique<CDeviceLinkCalls>(*m_observer);
    if (!m_deviceLink->IsLoaded()) {
        ZLOG_AS(LL_ERROR, kLoadModules, "Communications.dll is missing");
        // The observer and link objects remain, so a non-null pointer is not enough: users of the
        // link test this flag too.
        m_deviceLinkMissing = true;
        return;
    }
    m_deviceLink->Init(0);
    // The Logger first: its IMC endpoint must see each broadcast before any viewer's.
    if (m_logger) {
        ZLOG_AS(LL_NOTICE, kLoadModules, "starting the Logger");
        m_logger->Create();
        // Remembered so that Stop ends only a Logger that was created here.
        m_loggerCreated = true;
    }
    ZLOG_AS(LL_NOTICE, kLoadModules, "starting the dispatcher, the version query and the RAM dump supervisor");
    // The returned objects are ignored; these calls are made to bring the three services up. The
    // flag after them tells shutdown that there is something to stop.
    CMessageDispatcher::Instance();
    CInternalCommandManager::Instance();
    CRamDumpManager::Instance();
    m_coreServices = true;
    ZLOG_AS(LL_NOTICE, kLoadModules, "starting the load monitor");
    m_monitor = std::make_unique<CProcessModulator>(m_sampler, CSteadyClock::Instance());
    m_monitor->Create();
}

void CSystemSession::StartDevices()
{
    // Needs Start first, which makes the auto-save object used below.
    if (!m_started || m_stopped)
        return;
    if (m_online)
        RegisterDeviceStatus();
    ZLOG_AS(LL_NOTICE, kStartup, "loading the database of device 0");
    m_loader.StartLoad(0);
    // Lets shutdown tell a run that loaded a database from one that did not.
    m_device0Loaded = true;
    ZLOG_AS(LL_NOTICE, kStartup, "auto-save settings");
    m_autoSave->LoadSettings();
    StartRemoteService();
    if (m_online) {
        ZLOG_AS(LL_NOTICE, kStartup, "device filters");
        m_bridge.InitDeviceFilters(CSteadyClock::Instance());
    }
    InitReportError();
    m_autoSave->SetAutoDeleteFolders(m_online);
    if (m_online)
        RegisterThroughput();
    ZLOG_AS(LL_NOTICE, kStartup, "start-up done (%s)", m_online ? "online" : "offline");
}

void CSystemSession::RegisterDeviceStatus()
{
    if (!m_observer || m_deviceLinkMissing)
        return;
    ZLOG_AS(LL_NOTICE, kStartup, "device status registration");
    // The current state of each slot is fed in before the callback is registered, so a device that
    // was connected before start-up gets its load as well.
    for (int device = 0; device < kDevices; ++device) {
        const int status = m_observer->GetDeviceCS(device);
        const int protocol = m_observer->GetDevicePt(device);
        CCommProfile profile;
        // Passing 1 as the fourth value makes OnDeviceStatus record and post the port instead of
        // loading a database for it.
        const bool console = status == 1 && m_observer->GetCommProfile(device, profile) &&
                             profile.commType == CCommProfile::COMM_SERIAL && profile.baudRate == kConsoleBaudRate;
        OnDeviceStatus(device, status, protocol, console ? 1 : 0);
    }
    m_statusRegistered = m_observer->RegDeviceStatusFunc(this, &CSystemSession::DeviceStatusFunc);
}

void CSystemSession::StartRemoteService()
{
    if (m_folders.program.empty())
        return;
    auto library = std::make_unique<CModuleLibrary>(m_folders.program + "/libRelayHost.so");
    if (!library->IsLoaded())
        return; // not installed: the program runs without the remote command service
    if (auto init = reinterpret_cast<ServiceFn>(library->Export("InitServices"))) {
        ZLOG_AS(LL_NOTICE, kStartup, "starting the remote command service");
        init();
    }
    // Kept even without an InitServices export. The library has to stay loaded while its service
    // runs, and StopRemoteService needs it to find TermServices.
    m_remoteService = std::move(library);
}

void CSystemSession::RegisterThroughput()
{
    if (!m_deviceLink || m_deviceLinkMissing)
        return;
    // The result decides whether shutdown unregisters the callback.
    m_throughputRegistered = m_deviceLink->RegThroughputFunc(this, &CSystemSession::ThroughputFunc);
    if (m_throughputRegistered)
        ZLOG_AS(LL_NOTICE, kStartup, "throughput registration");
}

void CSystemSession::InitReportError()
{
    ZLOG_AS(LL_NOTICE, "CMainFrame::InitReportError", "starting the error report");
    CReportError& report = CReportError::Instance(m_bridge.LogFolder());
    report.SetEnable(m_config.GetBool("Common\\ReportError", false));
    report.SetMode(!m_online);
}

CATFilterExchange& CSystemSession::AtFilter()
{
    if (!m_atFilter) {
        // The link is made first because the exchange is built on it. Both come with the first
        // use, and Stop leaves the exchange alone if there was none.
        m_atLink = CChannelAtLink::ForProcess(2);
        m_atFilter = std::make_unique<CATFilterExchange>(*m_atLink);
    }
    return *m_atFilter;
}

// Order matters here. The timer and the sources of device events stop first, then the loader; exit
// saving runs while the bridge is still registered and the modules are open; the modules close
// after that.
void CSystemSession::Stop(const std::function<void()>& closeModules, const std::function<void()>& savingOnExit)
{
    if (m_stopped)
        return;
    // Set at the top, so a nested or later call returns at once and Start can no longer run.
    m_stopped = true;
    ZLOG_AS(LL_NOTICE, kShutdown, "shutdown (%s)", m_online ? "online" : "offline");
    if (m_autoSave)
        m_autoSave->Stop();
    StopRemoteService();
    if (m_online)
        StopCoreServices();
    m_loader.Stop();
    if (m_started) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the error report");
        CReportError::Instance().Stop();
    }
    if (m_closeFilterDialogs) {
        ZLOG_AS(LL_NOTICE, kShutdown, "destroying the log-level dialog");
        m_closeFilterDialogs();
    }
    if (m_atFilter)
        m_atFilter->Stop();
    // Has to come before the modules close, as the window's callback and the save may still need
    // them.
    SaveOnExit(savingOnExit);
    ZLOG_AS(LL_NOTICE, kShutdown, "IMC unregistration");
    m_bridge.Unregister();
    // The clock may be a module's, which goes now; the timer stopped above.
    m_autoSaveClock.Set(nullptr);
    if (closeModules) {
        ZLOG_AS(LL_NOTICE, kShutdown, "closing the modules");
        closeModules();
    }
    if (m_payloadRecall) {
        // The bank lets go of the source before the session drops its own reference.
        CBankWrapper::SetPayloadSource(nullptr);
        m_payloadRecall.reset();
    }
    // A run that loaded nothing (a refused second instance) has no chip type to remember.
    if (m_online && m_device0Loaded && m_bank.GetVersion() != 0) {
        const int chip = static_cast<int>(m_bank.CheckDataFormat());
        m_config.SetInt("Common\\IsC1Chip", chip);
        m_config.Flush();
        ZLOG_AS(LL_NOTICE, kShutdown, "chip type %d remembered", chip);
    }
    ZLOG_AS(LL_NOTICE, kShutdown, "shutdown done");
}

void CSystemSession::MakeSaving()
{
    CXMLAdapter& config = m_config;
    CBankWrapper& bank = m_bank;
    const std::string data = m_folders.data;
    m_exporter = std::make_unique<CExporter>(
        *CJobManager::Instance(), CExportManager::Instance(), m_frame, CNotifierHost::Instance(),
        [&config, &bank, data] { return CExportJob::Options::ForProgram(config, bank, data); },
        [this] { return m_online; }, CDiskManager::Instance());
    CAutoSave::Options options;
    options.dataDir = data;
    options.disk = CDiskManager::Instance();
    // The supervisor exists only once the online services started.
    options.dumping = [this] { return IsDumping(); };
    options.storedDumpSize = [this]() -> uint64_t {
        // Asked at call time, because the device link is loaded only after this object is made.
        // Without a usable link the size is 0.
        return m_deviceLink && !m_deviceLinkMissing ? m_deviceLink->GetStoredDumpSize() : 0;
    };
    // The timer gets the switchable clock, not a fixed one, which is what lets SetAutoSaveClock
    // redirect it later.
    m_autoSave = std::make_unique<CAutoSave>(m_config, CImcBulidIn::Instance(), *m_exporter, m_autoSaveClock, std::move(options));
}

bool CSystemSession::SetAutoSaveClock(IClock& clock)
{
    // A running timer would compare times of two clocks.
    if (m_stopped || (m_autoSave && m_autoSave->TimerRunning())) {
        ZLOG_AS(LL_WARNING, kStartup, "the auto-save clock is not changed: %s",
                m_stopped ? "shut down" : "the timer runs");
        return false;
    }
    // Only a pointer to the clock is handed over, so the clock must live until another is set or
    // Stop clears it.
    m_autoSaveClock.Set(&clock);
    ZLOG_AS(LL_NOTICE, kStartup, "the auto-save timer runs on the clock given");
    return true;
}

void CSystemSession::SaveOnExit(const std::function<void()>& savingOnExit)
{
    if (!m_autoSave || !m_autoSave->SavesOnExit(m_online))
        return;
    // The callback runs only when a save will follow, so the window can announce it without asking
    // first.
    if (savingOnExit)
        savingOnExit();
    m_autoSave->SaveOnExit();
}

void CSystemSession::StopRemoteService()
{
    if (!m_remoteService)
        return;
    if (auto term = reinterpret_cast<ServiceFn>(m_remoteService->Export("TermServices"))) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the remote command service");
        term();
    }
    // Released last, because the function just called lies inside the library.
    m_remoteService.reset();
}

void CSystemSession::StopCoreServices()
{
    // The flag is set only through the device link, so the link exists here. Unregistering comes
    // before CloseCommunication terminates it.
    if (m_throughputRegistered) {
        ZLOG_AS(LL_NOTICE, kShutdown, "throughput unregistration");
        m_deviceLink->UnRegThroughputFunc(this, &CSystemSession::ThroughputFunc);
        m_throughputRegistered = false;
    }
    // Input from the devices ends before the services that work on it are stopped.
    CloseCommunication();
    if (m_coreServices) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the RAM dump supervisor");
        CRamDumpManager::Instance().Stop();
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the version query and the dispatcher");
        // The command thread is stopped first, then the manager's own thread, and the dispatcher
        // after both.
        CInternalCommandManager::Instance()->StopCmdThread();
        CInternalCommandManager::Instance()->StopThread(true);
        CMessageDispatcher::Instance()->StopThread(true);
    }
    ZLOG_AS(LL_NOTICE, kShutdown, "automatic deletion off");
    CDiskManager::Instance()->EnableWork(false);
    if (m_loggerCreated) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the Logger");
        m_logger->Stop();
    }
    // The program's own pool (exports); the core library's keeps its deletions.
    ZLOG_AS(LL_NOTICE, kShutdown, "stopping the export pool");
    CJobManager::Instance()->Stop();
    if (m_monitor) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the load monitor");
        // Stop joins the thread, so nothing uses the sampler or the monitor when it is destroyed
        // on the next line.
        m_monitor->Stop();
        m_monitor.reset();
    }
}

void CSystemSession::CloseCommunication()
{
    if (!m_observer || m_deviceLinkMissing)
        return;
    // The library's threads must not call a session that is going away.
    if (m_statusRegistered)
        m_observer->RegDeviceStatusFunc(nullptr, nullptr);
    // Pairs with Init(0) in LoadDeviceLink, after the status callback has been cleared.
    m_deviceLink->Term(0);
    // The observer keeps the library loaded for the process; its reading ends here.
    m_observer->StopThread(true);
}

bool CSystemSession::IsDumping() const
{
    // The flag is tested first, so an offline run never reaches the supervisor's Instance().
    return m_coreServices && CRamDumpManager::Instance().IsDumping();
}

bool CSystemSession::ActiveDevDlg()
{
    // False tells the caller that there is no usable link; true says only that the request was
    // passed on.
    if (!m_deviceLink || m_deviceLinkMissing || !m_deviceLink->IsLoaded())
        return false;
    m_deviceLink->ActiveDevDlg();
    return true;
}
