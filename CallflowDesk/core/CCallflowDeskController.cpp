#include "CCallflowDeskController.h"

#include "CCallflowDeskWorker.h"
#include "CallflowDeskMessages.h"
#include "CallflowDeskServices.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/IWorkerEventSink.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"

CCallflowDeskController::CCallflowDeskController(const CallflowDeskServices& services, CCallflowDeskWorker& worker,
                                                 IWorkerEventSink& events)
    : m_services(services), m_worker(worker), m_events(events)
{
}

CCallflowDeskController::~CCallflowDeskController()
{
    Stop();
}

void CCallflowDeskController::Start()
{
    for (uint32_t id : {IMC_NEWLOG_LOADED, IMC_LOADING_NEWLOG, IMC_OMNITRACE_SIG_INTERVEL_TIME, IMC_SAVING_TXT_WITH_ZIP})
        m_transfer.Listen(id);
    m_transfer.Register(this);
}

void CCallflowDeskController::Stop()
{
    m_transfer.Unregister();
}

void CCallflowDeskController::SyncLoadedLog()
{
    if (!m_worker.IsOffline())
        return;
    auto* request = new CMsgGetLoadedLogInf;
    if (CImcBulidIn().GetLoadedInfo(*request, kSender))
        OnLogLoaded(*request);
    else
        ZLOG_INFO("no saved log is loaded yet");
    request->DecRef();
}

long CCallflowDeskController::OnMsgReceived(CMessage* message)
{
    switch (message->GetMsgId()) {
    case IMC_LOADING_NEWLOG:
        if (dynamic_cast<CMsgLoadingNewLog*>(message))
            OnLoadingNewLog();
        break;
    case IMC_NEWLOG_LOADED:
        if (auto* loaded = dynamic_cast<CMsgNewLogLoaded*>(message); loaded && m_worker.IsOffline())
            OnLogLoaded(*loaded);
        break;
    case IMC_OMNITRACE_SIG_INTERVEL_TIME:
        if (auto* interval = dynamic_cast<CMsgOmnitraceSigIntervelTime*>(message))
            m_worker.SetInterval(interval->m_intervalMs);
        break;
    case IMC_SAVING_TXT_WITH_ZIP:
        if (auto* saving = dynamic_cast<CMsgSavingTxtWithZip*>(message))
            m_worker.Cache().SetTextLogCaching(saving->m_cacheTxt);
        break;
    default:
        break;
    }
    return 0;
}

void CCallflowDeskController::OnLoadingNewLog()
{
    // The reading of the old log ends before its rows and its name go.
    m_worker.StopWorker();
    m_worker.ClearLiveQueue();
    m_worker.SetLogFileName({});
    m_worker.ResetList();
    Post(WM_CF_CLEAR_MESSAGES);
    const int device = m_worker.GetCurrentDevice();
    if (device >= 0 && device <= 2)
        m_services.database.ClearASN1Data();
}

void CCallflowDeskController::OnLogLoaded(const CMsgNewLogLoaded& message)
{
    m_worker.SetLogFileName(message.m_logFile);
    Post(WM_CF_RESTART_WORKER);
    Post(WM_CF_SET_TITLE);
}

void CCallflowDeskController::Post(unsigned message, uint64_t wParam, int64_t lParam)
{
    if (!m_events.Post(message, wParam, lParam))
        ZLOG_WARNING("cannot post window message %u", message);
}
