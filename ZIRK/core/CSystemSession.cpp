#include "CSystemSession.h"

#include "CSystemInfo.h"

#include "core/CLog.h"
#include "core/CReportError.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "platform/CSteadyClock.h"
#include "storage/CDiskManager.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <filesystem>

namespace {

constexpr const char* kStartup = "CMainFrame::OnStartup";
constexpr const char* kShutdown = "CMainFrame::PostNcDestroy";

} // namespace

CSystemSession::CSystemSession(CXMLAdapter& config, CBankWrapper& bank, Folders folders)
    : m_config(config), m_bank(bank), m_folders(std::move(folders)),
      m_bridge(m_frame, CDeviceIDFilter::Instance(), CFilterMgr::Instance(), CDiskManager::Instance(),
               [this](const std::string& path) { return m_loader.UpdateDatabaseFile(path); }),
      m_loader(bank, m_frame)
{
}

CSystemSession::~CSystemSession()
{
    Stop();
}

std::string CSystemSession::DatabaseFolder(const Folders& folders, bool online)
{
    const std::string sub = online ? "/DB" : "/DB/0";
    std::error_code error;
    if (!folders.data.empty() && std::filesystem::is_regular_file(folders.data + sub + "/reports.txt", error))
        return folders.data + sub;
    return folders.program + sub;
}

void CSystemSession::Start(bool online)
{
    if (m_started || m_stopped)
        return;
    m_started = true;
    m_online = online;
    ZLOG_AS(LL_NOTICE, kStartup, "IMC registration");
    m_bridge.Register();
    GetSysInfo();

    ZLOG_AS(LL_NOTICE, "CMainFrame::LoadNormalModule", " Startup Modules...");
    const std::string folder = DatabaseFolder(m_folders, online);
    if (online) {
        m_monitor = std::make_unique<CProcessModulator>(m_sampler, CSteadyClock::Instance());
        m_monitor->Create();
    }
    ZLOG_AS(LL_NOTICE, "CMainFrame::LoadNormalModule", "database folder %s", folder.c_str());
    CBankWrapper::SetDBPath(folder);
    if (online)
        m_loader.CheckChipType(m_config, m_folders.program + "/DB");

    ZLOG_AS(LL_NOTICE, kStartup, "loading the database of device 0");
    m_loader.StartLoad(0);

    CReportError& report = CReportError::Instance(m_bridge.LogFolder());
    report.SetEnable(m_config.GetBool("Common\\ReportError", false));
    report.SetMode(!online);
    ZLOG_AS(LL_NOTICE, kStartup, "start-up done (%s)", online ? "online" : "offline");
}

void CSystemSession::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    ZLOG_AS(LL_NOTICE, kShutdown, "shutdown (%s)", m_online ? "online" : "offline");
    if (m_monitor) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the load monitor");
        m_monitor->Stop();
        m_monitor.reset();
    }
    m_loader.Stop();
    if (m_started) {
        ZLOG_AS(LL_NOTICE, kShutdown, "stopping the error report");
        CReportError::Instance().Stop();
    }
    ZLOG_AS(LL_NOTICE, kShutdown, "IMC unregistration");
    m_bridge.Unregister();
    // A run that loaded nothing (a refused second instance) has no chip type to remember.
    if (m_online && m_bank.GetVersion() != 0) {
        const int chip = static_cast<int>(m_bank.CheckDataFormat());
        m_config.SetInt("Common\\IsC1Chip", chip);
        m_config.Flush();
        ZLOG_AS(LL_NOTICE, kShutdown, "chip type %d remembered", chip);
    }
    ZLOG_AS(LL_NOTICE, kShutdown, "shutdown done");
}
