/*
 * Drives the capture behind the audio list. Program messages enter through OnMsgReceived, which
 * mostly turns them into posts to the frame's event window, so the resulting work runs later from
 * the frame's own handlers. Those handlers come back through ApplyPlayState, ReloadLog,
 * OnChangeDatabase and RunExportFinish, which steer the worker, its receiver and the rows. Record
 * buttons only send requests; the capture itself moves when the main window's copy of the request
 * returns. Exports are prepared by the caller, written on a task thread and finished by a queued
 * closure, with a count of play changes deciding whether the earlier state is put back.
 */
#include "CAudioCaptureController.h"

#include "CAudioExport.h"
#include "CAudioMessageNames.h"
#include "IAudioBenchFrameMessages.h"
#include "NewestAudioLogs.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "core/INotifier.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "storage/CDiskManager.h"

#include <algorithm>

namespace {
// The online export reads at most this many of the newest logs.
constexpr int kExportLogCount = 20;

// The re-posted copy of a record request, or null for the request itself or another class.
template <class Message>
const Message* FromMainWindow(CMessage* message)
{
    auto* typed = dynamic_cast<Message*>(message);
    return typed && typed->m_fromMainWindow ? typed : nullptr;
}

const IAudioCaptureFrame::FileRequest kTextFile{"Text File (*.txt)|*.txt||", "txt"};
// "pcm", so that a bare name gets ".pcm".
const IAudioCaptureFrame::FileRequest kPcmFile{"pcm Files (*.pcm)|*.pcm|All Files (*.*)|*.*||", "pcm"};
} // namespace

// An empty factory selects the standard CAudioCaptureWorker. Either way the worker is given m_ids
// and m_rows, the ids this class loads and the rows it clears.
CAudioCaptureController::CAudioCaptureController(const AudioBenchServices& services, IWorkerEventSink& events,
                                                 IAudioCaptureFrame& frame, const WorkerFactory& makeWorker)
    : m_services(services), m_events(events), m_frame(frame),
      m_worker(makeWorker ? makeWorker(services, m_ids, m_rows)
                          : std::make_unique<CAudioCaptureWorker>(services, m_ids, m_rows))
{
    // The callback only queues the finish and posts a notice; the finish itself runs in
    // RunExportFinish, because it shows messages and changes capture state. The push comes before
    // the post so that the handler of the notice finds the finish waiting.
    m_exports = std::make_unique<CTaskThread>(kExportThread, [this](CTaskThread::Finish finish) {
        m_finished.Push(std::move(finish));
        IAudioBenchFrameMessages::PostExportDone(&m_events);
    }, CThreadPriority::Role::bulk);
}

CAudioCaptureController::~CAudioCaptureController()
{
    // The order matters: first no new messages arrive, then the stop flag lets a running audio
    // export end early, then the export thread goes while the members its work uses still exist,
    // and the worker goes last.
    Stop();
    m_exportStop.store(true);
    m_exports.reset();
    m_worker.reset();
}

void CAudioCaptureController::SetOffline(bool offline)
{
    m_worker->SetOffline(offline);
}

void CAudioCaptureController::Start()
{
    // These are the ids that reach OnMsgReceived. IMC_UEVERSION and IMC_ERASE_LOG_FILE_CACHE have
    // no case there, so they are only logged. A new case needs its id here as well.
    for (uint32_t id : {IMC_NEWLOG_LOADED, IMC_DEVICE_CHANGED, IMC_DATABASE_CHANGED, IMC_LOADING_NEWLOG,
                        IMC_SHOW_MESSAGE, IMC_START, IMC_PAUSE, IMC_STOP, IMC_CLEAR, IMC_UEVERSION,
                        IMC_REFRESH_VIEWER_BY_FILTER, IMC_ERASE_LOG_FILE_CACHE, IMC_SET_DISP_FONT_SIZE,
                        IMC_LOADDB_DONE_VER_UNCHANGED})
        m_transfer.Listen(id);
    m_transfer.Register(this);
}

void CAudioCaptureController::Stop()
{
    m_transfer.Unregister();
}

// ---- the IMC endpoint ----

long CAudioCaptureController::OnMsgReceived(CMessage* message)
{
    const uint32_t id = message->GetMsgId();
    if (const char* name = ImcMessageName(id))
        ZLOG_INFO("receive message:%s", name);
    else
        ZLOG_INFO("receive message:(Invalid MessageID:%u)", id);
    switch (id) {
    case IMC_DEVICE_CHANGED:
        if (auto* changed = dynamic_cast<CMsgDeviceChanged*>(message)) {
            // The two tests are independent. Online, device 2 reporting status 1 with protocol 1
            // posts both a database change and a device state, in that order; device 2 with
            // another status posts only the state, so the frame also hears of a lost link.
            if (changed->m_status == 1 && changed->m_protocolType == 1)
                IAudioBenchFrameMessages::PostChangeDatabase(&m_events, changed->m_device);
            if (!IsOffline() && changed->m_device == 2)
                IAudioBenchFrameMessages::PostDeviceState(&m_events, changed->m_status);
        }
        break;
    case IMC_LOADING_NEWLOG:
        if (dynamic_cast<CMsgLoadingNewLog*>(message))
            OnLoadingNewLog();
        break;
    case IMC_NEWLOG_LOADED:
        // Only offline does a loaded log become the worker's source; online the message has no
        // effect beyond the log line.
        if (auto* loaded = dynamic_cast<CMsgNewLogLoaded*>(message); loaded && IsOffline())
            OnLogLoaded(loaded->m_logFile);
        break;
    case IMC_DATABASE_CHANGED:
        // A database message with equal versions before and after posts nothing, so the ids and
        // the rows stay.
        if (auto* changed = dynamic_cast<CMsgDatabaseChanged*>(message);
            changed && changed->m_versionBefore != changed->m_versionAfter) {
            IAudioBenchFrameMessages::PostChangeDatabase(&m_events, changed->m_device);
            IAudioBenchFrameMessages::PostClear(&m_events);
        }
        break;
    case IMC_SHOW_MESSAGE:
        // Posted, not sent: the sender never waits for this window. Case-sensitive on
        // purpose: only the module's own announcements are ignored.
        if (auto* show = dynamic_cast<CMsgShowMessage*>(message); show && show->m_sender != kSender)
            IAudioBenchFrameMessages::PostLocateMessage(&m_events, show->m_messageNumber);
        break;
    case IMC_START:
        // Here and in the pause, stop and clear cases, a request sent by RequestStart and its
        // siblings is ignored until its re-posted copy arrives, so one button press changes the
        // state once.
        if (FromMainWindow<CMsgStart>(message))
            IAudioBenchFrameMessages::PostPlayState(&m_events, CAPTURE_START);
        break;
    case IMC_PAUSE:
        if (FromMainWindow<CMsgPause>(message))
            IAudioBenchFrameMessages::PostPlayState(&m_events, CAPTURE_PAUSE);
        break;
    case IMC_STOP:
        if (FromMainWindow<CMsgStop>(message))
            IAudioBenchFrameMessages::PostPlayState(&m_events, CAPTURE_STOP);
        break;
    case IMC_CLEAR:
        if (FromMainWindow<CMsgClear>(message))
            IAudioBenchFrameMessages::PostClear(&m_events);
        break;
    case IMC_REFRESH_VIEWER_BY_FILTER:
        if (dynamic_cast<CMsgRefrshViewerByFilter*>(message))
            IAudioBenchFrameMessages::PostReloadLog(&m_events);
        break;
    case IMC_SET_DISP_FONT_SIZE:
        if (auto* font = dynamic_cast<CMsgSetDispFontSize*>(message)) {
            {
                // Face, size and flag change together under the lock, which is released before the
                // post. If two font messages arrive before the frame takes one, the second
                // overwrites the first, and TakeFontRequest answers true once and then false.
                std::lock_guard lock(m_mutex);
                m_fontFace = font->m_fontFace;
                m_fontSize = font->m_size;
                m_fontRequested = true;
            }
            IAudioBenchFrameMessages::PostFontChanged(&m_events);
        }
        break;
    case IMC_LOADDB_DONE_VER_UNCHANGED:
        if (dynamic_cast<CMsgLoadDbDoneVerUnchanged*>(message))
            IAudioBenchFrameMessages::PostReloadTypeNames(&m_events);
        break;
    default: // 6033 and 6061 are only logged
        break;
    }
    return 0;
}

void CAudioCaptureController::OnLoadingNewLog()
{
    // The reading of the old log ends before its rows and its name go; the worker stays
    // stopped until the next restart (WM_USER+800).
    m_worker->StopWorker();
    m_worker->ClearLiveQueue();
    // With the path empty, ReloadLog does nothing and DocTitle returns an empty text until
    // OnLogLoaded sets a new one.
    m_worker->SetLogPath({});
    m_rows.Clear();
    IAudioBenchFrameMessages::PostClear(&m_events);
}

void CAudioCaptureController::OnLogLoaded(const std::string& path)
{
    // The path is stored before the posts because both the restarted worker and DocTitle depend on
    // it.
    m_worker->SetLogPath(path);
    IAudioBenchFrameMessages::PostRestartWorker(&m_events);
    IAudioBenchFrameMessages::PostSetTitle(&m_events);
}

// Catches up with what happened before this object was listening. Only pause and stop are applied;
// for any other play state, a running capture included, the receiver is not touched here.
void CAudioCaptureController::SyncInitialState()
{
    const ECaptureAction state = m_services.requests.GetPlayState();
    if (state == CAPTURE_PAUSE || state == CAPTURE_STOP)
        ApplyPlayState(state);
    if (IsOffline())
        return;
    // Uses the same test as IMC_DEVICE_CHANGED. With devices 0 and 2 connected and device 1 not,
    // two database changes are posted.
    for (int device = 0; device < 3; ++device) {
        int status = 0, protocol = 0, commType = 0;
        if (m_services.requests.GetDeviceInfo(device, status, protocol, commType) && status == 1 && protocol == 1)
            IAudioBenchFrameMessages::PostChangeDatabase(&m_events, device);
    }
}

void CAudioCaptureController::SyncLoadedLog()
{
    if (!IsOffline())
        return;
    auto* request = new CMsgGetLoadedLogInf;
    if (m_services.requests.GetLoadedInfo(*request, kQuerySender))
        OnLogLoaded(request->m_logFile);
    else
        ZLOG_INFO("no saved log is loaded yet");
    // The request is reference counted, so it is released with DecRef rather than delete, and only
    // after its m_logFile has been read.
    request->DecRef();
}

// ---- the audio message ids ----

std::vector<std::string> CAudioCaptureController::ModuleNames()
{
    // The file is read again at each call, so an edited list takes effect at the next id load or
    // audio export. A failed read warns the user but does not stop the caller, which goes on with
    // whatever the list holds.
    const std::string path = m_services.programDir + "/config/audiomsg.txt";
    std::vector<std::string> lines;
    std::string error;
    if (!CAudioMessageNames::ReadFile(path, lines, error)) {
        ZLOG_WARNING("reading %s failed: %s", path.c_str(), error.c_str());
        m_services.notifier.ShowMessage("Open audio message file " + path + " failed! error: " + error, kSender,
                                        INotifier::Warning);
    }
    return lines;
}

void CAudioCaptureController::LoadAudioMsgIds()
{
    m_ids.Load(CAudioMessageNames::ModuleNames(ModuleNames()), m_services.database);
}

// ---- the play state ----

void CAudioCaptureController::RestartWorker()
{
    m_worker->Restart();
}

void CAudioCaptureController::ActStart()
{
    ++m_playChanges;
    // The three flags stand for start, pause and stop being available, as the sets in ActPause and
    // ActStop show.
    m_commands = {false, true, true};
    // Resuming keeps the rows and only lifts the pause. A fresh start first drops what the
    // receiver still holds and empties the list, so that old messages do not appear among the new
    // ones.
    if (m_worker->IsPaused()) {
        m_worker->SetPaused(false);
    } else {
        m_worker->Receiver().RemoveAll();
        Clear();
        m_worker->Receiver().StartReceiver();
    }
    m_frame.OnCaptureState(IMC_START);
}

void CAudioCaptureController::ActPause()
{
    ++m_playChanges;
    m_commands = {true, false, true};
    // The pause is set before the queue is emptied; the other way round, messages arriving in
    // between would stay queued.
    m_worker->SetPaused(true);
    m_worker->ClearLiveQueue();
    m_frame.OnCaptureState(IMC_PAUSE);
}

// The paused flag survives a stop. After pause, stop and start, ActStart therefore takes its
// resume branch, which does not start the receiver; this works because the receiver was left
// running.
void CAudioCaptureController::ActStop()
{
    ++m_playChanges;
    m_commands = {true, false, false};
    // While paused the receiver keeps running and its messages are dropped on arrival.
    if (!m_worker->IsPaused())
        m_worker->Receiver().StopReceiver();
    m_frame.OnCaptureState(IMC_STOP);
}

CAudioCaptureController::PlayChange CAudioCaptureController::ApplyPlayState(int state)
{
    switch (state) {
    case CAPTURE_START: {
        // Read before ActStart, which clears the flag; read afterwards, a resume would be reported
        // as a restart.
        const bool paused = m_worker->IsPaused();
        ActStart();
        return paused ? PlayChange::resumed : PlayChange::restarted;
    }
    case CAPTURE_PAUSE:
        ActPause();
        return PlayChange::paused;
    case CAPTURE_STOP:
        ActStop();
        return PlayChange::stopped;
    default:
        return PlayChange::none;
    }
}

void CAudioCaptureController::Clear()
{
    // The frame is told while the rows are still present.
    m_frame.OnCaptureState(IMC_CLEAR);
    m_rows.Clear();
}

void CAudioCaptureController::ReloadLog()
{
    if (!IsOffline() || m_worker->GetLogPath().empty())
        return;
    // The worker stops first so that it cannot add rows of the old reading after the list is
    // cleared; the restart then reads the same log from an empty list.
    m_worker->StopWorker();
    m_worker->ClearLiveQueue();
    Clear();
    m_worker->Restart();
}

std::string CAudioCaptureController::DocTitle() const
{
    if (!IsOffline())
        return {};
    const std::string path = m_worker->GetLogPath();
    if (path.empty())
        return {};
    const std::string title = std::string(kTitlePrefix) + " - " + FileUtils::GetNameInPath(path);
    ZLOG_INFO("SetDocTitle :%s ", title.c_str());
    return title;
}

// When no request is waiting, face and size are left untouched.
bool CAudioCaptureController::TakeFontRequest(std::string& face, int& size)
{
    std::lock_guard lock(m_mutex);
    if (!m_fontRequested)
        return false;
    face = m_fontFace;
    size = m_fontSize;
    m_fontRequested = false;
    return true;
}

void CAudioCaptureController::OnChangeDatabase(int device)
{
    // The device number serves only the log line; the ids are reloaded the same way whichever
    // device changed.
    ZLOG_INFO("message handler OnMessageChangeDatabase (device %d)", device);
    IAudioBenchFrameMessages::PostSetTitle(&m_events);
    if (IsOffline())
        ReloadLog();
    LoadAudioMsgIds();
    ZLOG_INFO("Leave OnMessageChangeDatabase!");
}

// ---- the record commands ----

void CAudioCaptureController::RequestStart()
{
    // The availability flags change at once so the commands respond before the main window
    // answers. ActStart sets the same values when the copy arrives, and only then does the play
    // change count move.
    m_commands = {false, true, true};
    m_services.requests.Start(kSender, false);
}

void CAudioCaptureController::RequestPause()
{
    m_commands = {true, false, true};
    m_services.requests.Pause(kSender, false);
}

void CAudioCaptureController::RequestStop()
{
    m_commands = {true, false, false};
    m_services.requests.Stop(kSender, false);
}

void CAudioCaptureController::RequestClear()
{
    m_services.requests.Clear(kSender, false);
    m_services.database.ClearASN1Data();
}

void CAudioCaptureController::AnnounceMessage(uint64_t number)
{
    // Sending under kSender lets the IMC_SHOW_MESSAGE case recognise this announcement and ignore
    // it, so the list does not react to its own selection.
    m_services.requests.SyncMessage(number, kSender, 0);
}

// ---- the exports ----

CAudioCaptureController::Held CAudioCaptureController::HoldForExport()
{
    // The state is copied before the pause below alters it. The worker is paused directly rather
    // than through ActPause, so neither the commands, the frame's state nor the change count
    // moves, and Restore can tell this pause from the user's.
    Held held{m_commands, m_worker->IsPaused(), m_playChanges};
    if (!held.paused) {
        m_worker->SetPaused(true);
        m_worker->ClearLiveQueue();
    }
    return held;
}

void CAudioCaptureController::Restore(const Held& held)
{
    // The capture goes on as it was: a pause or stop the user chose, before or while the file
    // was written, stays.
    if (held.playChanges != m_playChanges)
        return;
    if (!held.paused)
        m_worker->SetPaused(false);
    m_commands = held.commands;
}

void CAudioCaptureController::QueueExport(CTaskThread::Work work)
{
    m_exports->Run(std::move(work));
}

void CAudioCaptureController::RunExportFinish()
{
    // Must be called where the play state is changed, since a finish may call Restore, which uses
    // m_commands and m_playChanges without a lock.
    m_finished.RunAll();
}

bool CAudioCaptureController::SaveAsText()
{
    // Capture is held before the dialog opens, so the list does not grow while the user picks a
    // name. A cancelled dialog restores it at once, otherwise the finish does so after reporting
    // the outcome.
    const Held held = HoldForExport();
    std::string path;
    if (!m_frame.AskSaveFile(kTextFile, path)) {
        Restore(held);
        return false;
    }
    const EChipType chip = m_services.database.CheckDataFormat();
    const bool typeHeader = chip == CHIP_MV220 || chip == CHIP_MV400;
    // The rows are copied and the chip type is settled here, before queuing, so the export thread
    // reads neither the live list nor the database. The true returned below means queued, not
    // written.
    QueueExport([this, held, path, rows = m_rows.Snapshot(), typeHeader]() -> CTaskThread::Finish {
        const CAudioExport::Outcome outcome = CAudioExport::SaveText(path, rows, typeHeader);
        return [this, held, outcome] {
            m_services.notifier.ShowMessage(outcome.text, outcome.caption, outcome.icon);
            Restore(held);
        };
    });
    return true;
}

std::vector<std::string> CAudioCaptureController::ExportLogs()
{
    // Offline the one loaded log is the source, or none when no path is set; online it is the
    // newest logs, up to the count the disk manager gives for the limit of 20.
    if (IsOffline()) {
        const std::string path = m_worker->GetLogPath();
        return path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path};
    }
    const int count = CDiskManager::RecentFileCount(m_services.diskManager, kExportLogCount);
    std::vector<std::string> logs;
    NewestAudioLogs(m_services.requests, count, logs);
    return logs;
}

bool CAudioCaptureController::SaveAudioFile()
{
    std::vector<std::string> picked;
    if (!m_frame.AskAudioMessages(CAudioMessageNames::ExportNames(ModuleNames()), picked))
        return false;
    // Names become ids before the work is queued, so the export itself needs no database. The
    // capture is not held here, because the audio comes from log files and not from the rows.
    const std::vector<uint32_t> ids = CAudioMessageIds::Resolve(picked, m_services.database);
    const std::vector<std::string> logs = ExportLogs();
    if (logs.empty()) {
        // Nothing to read: no file is written, rather than an empty one reported as saved.
        ZLOG_WARNING("audio export: no log file to read");
        m_services.notifier.ShowMessage(CAudioExport::kNoLogFile, kSender, INotifier::Warning);
        return false;
    }
    std::string path;
    if (!m_frame.AskSaveFile(kPcmFile, path))
        return false;
    // The work watches m_exportStop, which the destructor sets, so closing need not wait for all
    // the logs to be read. No Restore follows, as nothing was paused.
    QueueExport([this, path, logs, ids]() -> CTaskThread::Finish {
        const CAudioExport::Outcome outcome =
            CAudioExport::SaveAudioData(path, logs, ids, m_exportStop, m_services.diskManager);
        return [this, outcome] { m_services.notifier.ShowMessage(outcome.text, outcome.caption, outcome.icon); };
    });
    return true;
}
