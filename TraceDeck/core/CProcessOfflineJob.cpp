/*
 * Keeps the one loaded log of an offline frame and turns news of it into listener calls. The
 * handler for a newly loaded log looks up its range, queues the path or an error text and posts a
 * message; the user-interface thread then takes one entry from that queue and acts on it. Init
 * also asks for a log that was loaded before the job joined, and a jump is checked against the
 * known range before a page is read.
 */
#include "CProcessOfflineJob.h"

#include "CIMCMessageWrapper.h"
#include "COmnitraceFileParser.h"
#include "GetLogRange.h"
#include "IProcessOfflineLogObject.h"
#include "TraceDeckServices.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"

CProcessOfflineJob::CProcessOfflineJob(const TraceDeckServices& services) : CLogPager(services) {}

CProcessOfflineJob::~CProcessOfflineJob()
{
    // Only Init sets the flag, so a job destroyed without it skips this. The handlers post through
    // m_sink, so the job leaves the fan-out before the sink goes.
    if (m_joined)
        m_services.imc.RemoveObserver(this);
    DestroyPageReader();
    m_sink.reset();
    m_lstListeners.clear();
    m_pageListeners.clear();
}

void CProcessOfflineJob::AddListener(IProcessOfflineLogObject* listener)
{
    m_lstListeners.push_back(listener);
    AddPageListener(listener);
}

bool CProcessOfflineJob::Init()
{
    if (const std::string folder = m_services.requests.GetFmtLogPath(); !folder.empty())
        CLog::GetInstance().Init(folder + "/TraceDeck.log");
    // Made before the job joins the fan-out, because a handler may post through it from then on.
    m_sink = m_services.sinks(*this);
    m_services.imc.AddObserver(this);
    m_joined = true;
    m_services.imc.Init();
    CreatePageReader();

    CMsgGetLoadedLogInf request;
    if (!m_services.requests.GetLoadedInfo(request, CIMCMessageWrapper::kModuleName))
        return m_bLoaded;
    if (request.m_logFile.empty()) {
        ZLOG_ERROR("Loaded log file name is empty!");
        return false;
    }
    return LoadLog(request.m_logFile);
}

void CProcessOfflineJob::JumpToSpecNumber(uint64_t n)
{
    if (!m_bLoaded)
        return;
    // Both ends count as inside: with a range of 1 to 100, 100 is read and 101 is reported.
    if (!m_rangeKnown || n < m_nFirst || n > m_nLast) {
        for (IPageListener* listener : m_pageListeners)
            listener->OnIndexOutOfRange();
        return;
    }
    ReadAround(n);
}

void CProcessOfflineJob::OnLoadingLog()
{
    ForgetRange();
    ResetPage();
    for (IProcessOfflineLogObject* listener : m_lstListeners)
        listener->OnLoadingNewLog();
}

void CProcessOfflineJob::OnLogLoaded(uint64_t first, uint64_t last)
{
    {
        std::lock_guard lock(m_handOffMutex);
        // Paths are taken in the order they were queued; with none waiting, neither the range nor
        // the loaded flag changes.
        if (m_announcedLogs.empty())
            return;
        m_strLogFile = m_announcedLogs.front();
        m_announcedLogs.pop_front();
    }
    m_bLoaded = true;
    SetRange(first, last);
    for (IProcessOfflineLogObject* listener : m_lstListeners)
        listener->OnNewLogLoaded(m_strLogFile, first, last);
}

void CProcessOfflineJob::OnLogRangeFailed()
{
    // A log is announced: paging goes on with what the reader finds.
    m_bLoaded = true;
    std::string text;
    {
        std::lock_guard lock(m_handOffMutex);
        if (m_boxTexts.empty())
            return;
        text = m_boxTexts.front();
        m_boxTexts.pop_front();
    }
    m_services.notifier.ShowMessage(text, CIMCMessageWrapper::kModuleName, INotifier::Warning);
}

void CProcessOfflineJob::OnMessageLoadingNewLog(CMsgLoadingNewLog*)
{
    m_services.database.ClearASN1Data();
    m_services.database.ClearNVMData();
    PostLoadingLog(m_sink.get());
}

void CProcessOfflineJob::OnMessageNewLogLoaded(CMsgNewLogLoaded* message)
{
    uint64_t first = 0, last = 0;
    std::string error;
    const bool known = ::GetLogRange(message->m_logFile, first, last, error);
    {
        // The entry is queued before its message is posted, so it is there when the user-interface
        // thread looks. Paths and error texts have separate queues, so a failure cannot take the
        // path of a log.
        std::lock_guard lock(m_handOffMutex);
        if (known)
            m_announcedLogs.push_back(message->m_logFile);
        else
            m_boxTexts.push_back(error.empty() ? std::string(kRangeFailedText)
                                               : std::string(kRangeFailedText) + " " + error);
    }
    if (known)
        PostLogLoaded(m_sink.get(), first, last);
    else
        PostLogRangeFailed(m_sink.get());
}

void CProcessOfflineJob::OnMessageSaveCSVOnly(CMsgSaveCSVOnly* message)
{
    for (IProcessOfflineLogObject* listener : m_lstListeners)
        listener->OnSaveCsvOnly(*message);
}

