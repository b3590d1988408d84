/*
 * Ties the recorder, the opener and the log folder to the IMC hub. Hub messages enter through
 * OnMsgReceived and are answered by filling in the message itself. Online, Init starts the writer
 * and registers the recorder with the dispatcher, after which play-state messages switch recording
 * on and off. Offline, Load opens a log, stores it as the loaded one and posts its announcements.
 * m_mutex guards the lifecycle flags and the loaded log, m_playMutex the order of play states, and
 * m_openMutex the background thread.
 */
#include "CLogger.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "platform/CEvent.h"
#include "platform/CThreadName.h"
#include "core/ImcMessages.h"
#include "trace/road/CMessageDispatcher.h"

#include <algorithm>
#include <chrono>

namespace {

// Posted behind the announcements: its arrival says that every listener has had them.
constexpr uint32_t kDeliveredMarker = 0x7FFF0100;
constexpr auto kDeliveryWait = std::chrono::seconds(10);

// Waiter and marker share the event, so a marker that arrives after the wait has timed out still
// sets a live object.
class CDeliveryMarker : public CMessage {
public:
    explicit CDeliveryMarker(std::shared_ptr<CEvent> arrived) : CMessage(kDeliveredMarker), m_arrived(std::move(arrived)) {}
    void Arrived() { m_arrived->Set(); }

private:
    std::shared_ptr<CEvent> m_arrived;
};

} // namespace

// m_folder is declared before the recorder and the opener that are built on it. The probe is
// dereferenced here, so it must not be null, and it must outlive the recorder, which keeps a
// reference.
CLogger::CLogger(Parts parts)
    : m_online(parts.online), m_settings(parts.settings), m_folder(parts.folder),
      m_recorder(m_folder, *parts.probe, parts.settings), m_opener(m_folder), m_dispatcher(parts.dispatcher),
      m_box(std::move(parts.box))
{
    m_recorder.SetTitleHook(std::move(parts.titleHook));
    m_recorder.SetWarn([this](const std::string& text) {
        if (m_box)
            m_box(text);
    });
    for (uint32_t id : {uint32_t{IMC_GET_LOADEDLOGINF}, uint32_t{IMC_GET_LOGFILENAMES}, uint32_t{IMC_CLOSE_ONLINELOG},
                        uint32_t{IMC_START}, uint32_t{IMC_PAUSE}, uint32_t{IMC_STOP},
                        kDeliveredMarker})
        m_transfer.Listen(id);
    // Comes last: once registered, handlers may run on another thread and use the members set up
    // above.
    m_transfer.Register(this);
}

CLogger::~CLogger()
{
    m_transfer.Unregister();
    Stop();
}

void CLogger::Init()
{
    {
        std::lock_guard lock(m_mutex);
        // Nothing clears these flags, so a second Init has no effect and a stopped Logger cannot
        // be started again.
        if (m_initialised || m_stopped || !m_online)
            return;
        m_initialised = true;
        m_recorder.StartThread();
        if (m_dispatcher)
            m_recorder.Register(true, *m_dispatcher);
    }
    // The main window starts in "started": the first log begins with the first message, so
    // that a capture the window shows as running is on disk from its first second. A re-post
    // that came meanwhile is newer than the answer and wins.
    uint64_t changes = 0;
    {
        std::lock_guard lock(m_playMutex);
        changes = m_playChanges;
    }
    // Asked without m_playMutex, because a re-post handled meanwhile needs that lock in
    // OnPlayState.
    const ECaptureAction state = CImcBulidIn().GetPlayState();
    {
        std::lock_guard lock(m_playMutex);
        // If changes was 0 and a Pause came during the question, m_playChanges is now 1 and the
        // older "started" is dropped.
        if (state == CAPTURE_START && changes == m_playChanges)
            m_recorder.SetRecording(true);
    }
    ZLOG_INFO("the Logger records into %s; play state %d: %s", m_folder.Path().c_str(), static_cast<int>(state),
              state == CAPTURE_START ? "recording" : "waiting for Start");
}

void CLogger::OpenLogInBackground(const std::string& path)
{
    std::lock_guard lock(m_openMutex);
    // Assigning to a std::thread that is still joinable ends the program, so even an open that
    // finished long ago is joined first.
    if (m_openThread.joinable())
        m_openThread.join();
    m_openThread = std::thread([this, path] {
        CThreadName::SetCurrent("LoggerOpen");
        // An exception that left the thread function would end the process.
        try {
            OpenLog(path);
        } catch (const std::exception& e) {
            ZLOG_ERROR("opening %s: %s", path.c_str(), e.what());
        }
        // Reported after success, failure and exception alike, so a progress display can close.
        // The hook is read without m_openMutex: whoever joins this thread holds that lock, and
        // taking it here would deadlock.
        if (m_openProgress)
            m_openProgress(LogOpenProgress::Stage::Done, path, 100);
    });
}

void CLogger::SetOpenProgress(LogOpenProgress::Hook progress)
{
    std::lock_guard lock(m_openMutex);
    // Copied before the move below, which may leave the parameter empty.
    m_openProgress = progress;
    m_opener.SetProgress(std::move(progress));
}

void CLogger::Stop()
{
    {
        // This join runs on every call, so the destructor still collects an open begun after an
        // earlier Stop. m_mutex is not held yet, since the open thread takes it in Load.
        std::lock_guard lock(m_openMutex);
        if (m_openThread.joinable())
            m_openThread.join();
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    // Cut off from the dispatcher first, so that no messages are queued behind a writer that has
    // ended.
    m_recorder.UnregisterBase();
    m_recorder.Stop();
}

// The id picks the case and the cast confirms the type; a message with a known id but another
// class is ignored. Exceptions end here and the return value stays 0.
long CLogger::OnMsgReceived(CMessage* message)
{
    try {
        switch (message->GetMsgId()) {
        case IMC_GET_LOADEDLOGINF:
            if (auto* m = dynamic_cast<CMsgGetLoadedLogInf*>(message))
                AnswerLoaded(*m);
            break;
        case IMC_GET_LOGFILENAMES:
            if (auto* m = dynamic_cast<CMsgGetLogFilesName*>(message))
                AnswerNames(*m);
            break;
        case IMC_CLOSE_ONLINELOG:
            if (auto* m = dynamic_cast<CMsgCloseOnlineLog*>(message)) {
                m_recorder.Finish();
                m->m_result = 0;
            }
            break;
        case IMC_START:
            if (auto* m = dynamic_cast<CMsgStart*>(message); m && m->m_fromMainWindow)
                OnPlayState(true);
            break;
        case IMC_PAUSE:
            if (auto* m = dynamic_cast<CMsgPause*>(message); m && m->m_fromMainWindow)
                OnPlayState(false);
            break;
        case IMC_STOP:
            if (auto* m = dynamic_cast<CMsgStop*>(message); m && m->m_fromMainWindow)
                OnPlayState(false);
            break;
        case kDeliveredMarker:
            if (auto* m = dynamic_cast<CDeliveryMarker*>(message))
                m->Arrived();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ZLOG_ERROR("the Logger's handler of IMC %u: %s", message->GetMsgId(), e.what());
    }
    return 0;
}

void CLogger::OnPlayState(bool record)
{
    if (!m_online)
        return;
    std::lock_guard lock(m_playMutex);
    // Counted even when the state does not change, because Init only asks whether a re-post came.
    ++m_playChanges;
    // Switched off before Finish; in the other order, a message arriving between the two would
    // begin a new log.
    m_recorder.SetRecording(record);
    if (!record)
        m_recorder.Finish();
}

void CLogger::AnswerLoaded(CMsgGetLoadedLogInf& m)
{
    // Held while copying, so path, devices and protocols belong to the same log even if another is
    // being loaded.
    std::lock_guard lock(m_mutex);
    if (m_online || !m_hasLoaded)
        return;
    m.m_logFile = m_loaded.path;
    m.m_devices = m_loaded.devices;
    m.m_protocols = m_loaded.protocols;
    m.m_result = 0;
    m.m_answered = true;
}

void CLogger::AnswerNames(CMsgGetLogFilesName& m)
{
    // Waits for a finish that runs: the name given is then the finished log's.
    const std::string current = m_recorder.CurrentLog();
    std::vector<std::string> names;
    if (m.m_requestValue == 1) {
        if (!current.empty()) {
            names.push_back(current);
        } else {
            const auto logs = m_folder.Logs();
            if (!logs.empty())
                names.push_back(logs.back());
        }
    } else if (m.m_requestValue > 0) {
        // Oldest first, so that a merge of the list keeps its time order.
        const auto logs = m_folder.Logs(current);
        // With 5 logs, a request for 3 takes the last 3 and a request for 10 takes all 5. Zero and
        // negative values never get here and give an empty list.
        const size_t count = std::min(logs.size(), static_cast<size_t>(m.m_requestValue));
        names.assign(logs.end() - static_cast<std::ptrdiff_t>(count), logs.end());
    }
    m.m_names = std::move(names);
    m.m_result = 0;
}

bool CLogger::Load(const std::string& path, std::string& error)
{
    CLogOpener::Opened opened;
    if (!m_opener.Open(path, opened, error)) {
        ZLOG_ERROR("cannot open %s", error.c_str());
        return false;
    }
    // Posted only after the open succeeded, so a failed one announces nothing.
    auto* loading = new CMsgLoadingNewLog;
    loading->Post();
    loading->DecRef();
    {
        std::lock_guard lock(m_mutex);
        // Stored before CMsgNewLogLoaded is posted, so a listener that answers it by asking for
        // the loaded log gets this one.
        m_loaded = opened;
        m_hasLoaded = true;
    }
    m_recorder.Keep(opened.path);
    auto* loaded = new CMsgNewLogLoaded;
    loaded->m_logFile = opened.path;
    loaded->m_devices = opened.devices;
    loaded->m_protocols = opened.protocols;
    loaded->Post();
    loaded->DecRef();
    ZLOG_INFO("opened the log %s", opened.path.c_str());
    return true;
}

bool CLogger::OpenLog(const std::string& path)
{
    std::string error;
    if (Load(path, error))
        return true;
    if (m_box)
        m_box("Cannot open the log: " + error);
    return false;
}

// The marker comes back through this object's own OnMsgReceived, which sets the event. On the
// hub's thread the wait would block the very delivery it waits for. After a timeout the caller
// carries on with only a warning logged.
void CLogger::WaitAnnounced()
{
    auto arrived = std::make_shared<CEvent>(true, false);
    auto* marker = new CDeliveryMarker(arrived);
    marker->Post();
    marker->DecRef();
    if (!arrived->Wait(kDeliveryWait))
        ZLOG_WARNING("the log's announcement was not delivered within %d s",
                     static_cast<int>(kDeliveryWait.count()));
}

void CLogger::OpenLogAndSaveCsv(const std::string& log, const std::string& csv)
{
    std::string error;
    auto* request = new CMsgSaveCSVOnly;
    // Load is called directly rather than OpenLog, so a failure travels in the request's error
    // text and no box is shown.
    if (Load(log, error)) {
        // The viewers know the log before they are asked to export it.
        WaitAnnounced();
        request->m_csvFile = csv;
    } else {
        request->m_errorText = "cannot open " + error;
    }
    request->Send();
    // Read before DecRef, which may free the request.
    const bool accepted = request->m_accepted;
    request->DecRef();
    if (accepted)
        return;
    auto* done = new CMsgIpcActionDone;
    done->m_result = kNoViewerText;
    done->m_action = kCsvAction;
    done->Send();
    done->DecRef();
}

CLogger::Status CLogger::GetStatus() const
{
    Status status;
    status.online = m_online;
    // Fetched before m_mutex is taken, so waiting for the recorder does not hold up users of the
    // loaded log.
    status.recording = m_recorder.GetStatus();
    status.minFreeBytes = m_settings.minFreeBytes;
    std::lock_guard lock(m_mutex);
    if (m_hasLoaded)
        status.loaded = m_loaded.path;
    return status;
}
