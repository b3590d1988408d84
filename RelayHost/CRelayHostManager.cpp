/*
 * Builds the command service with its port and server, and takes them down again. The service
 * holds references to the other two, so Start creates it last and Stop frees it first. One mutex
 * keeps Start and Stop apart, and either may be called repeatedly.
 */
#include "CRelayHostManager.h"

#include "CNetworkServices.h"
#include "CRelayImcPort.h"
#include "CTCPServer.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CSteadyClock.h"

#include <exception>

CRelayHostManager& CRelayHostManager::Instance()
{
    static CRelayHostManager manager;
    return manager;
}

CRelayHostManager::~CRelayHostManager()
{
    Stop();
}

void CRelayHostManager::Start()
{
    std::lock_guard lock(m_mutex);
    // A log that fails to open does not stop the service; the next Start tries again.
    if (!m_logOpen) {
        const std::string folder = CImcBulidIn().GetFmtLogPath();
        m_logOpen = !folder.empty() && CLog::GetInstance().Init(folder + "/RelayHost.log");
    }
    if (m_services)
        return;
    CNetworkServices::Settings settings;
    try {
        CXMLAdapter& config = CXMLAdapter::Instance();
        settings.enabled = config.GetBool("Common\\CommandServer", false);
        settings.port = config.GetInt("Common\\port", settings.port);
        settings.address = config.GetText("Common\\CommandServerAddress", settings.address);
    } catch (const std::exception& e) {
        ZLOG_ERROR("the configuration cannot be read (%s): the server stays off", e.what());
        // The switch may already have been read as true when a later value throws. The service
        // still starts, so a 6067 can turn the server on.
        settings.enabled = false;
    }
    m_imc = std::make_unique<CRelayImcPort>();
    m_server = std::make_unique<CTCPServer>();
    m_services = std::make_unique<CNetworkServices>(*m_imc, *m_server, CSteadyClock::Instance());
    m_services->Start(settings);
}

void CRelayHostManager::Stop()
{
    std::lock_guard lock(m_mutex);
    // The service first: it stops the server and joins its worker, then nothing refers to the rest.
    m_services.reset();
    m_server.reset();
    m_imc.reset();
    // Closed last, since stopping the service and the server still writes to the log.
    if (m_logOpen) {
        CLog::GetInstance().Close();
        m_logOpen = false;
    }
}
