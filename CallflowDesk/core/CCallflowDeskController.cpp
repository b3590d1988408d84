/*
 * Translates program messages into worker state and frame messages, and the user's commands into
 * requests to the main window. OnMsgReceived runs on foreign threads, so it records what it learns
 * and posts to the sink; the frame then comes back on its own thread through ApplyPlayState,
 * OnChangeDatabase and TakeFontRequest. The device table and font request cross threads under
 * m_mutex, which is released before anything is posted. The exporter pointer has no lock and must
 * be set before Start. SyncInitialState follows Start to fetch what was announced before the
 * viewer listened.
 */
#include "CCallflowDeskController.h"

#include "CCallflowDeskWorker.h"
#include "CCallflowExporter.h"
#include "ICallflowDeskFrameMessages.h"
#include "CallflowDeskServices.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/IWorkerEventSink.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"

#include <algorithm>

namespace {
bool IsDevice(int device)
{
    return device >= 0 && device < CCallflowDeskController::kDevices;
}

// The re-posted copy of a record request, or null for the request itself or another class.
template <class Message>
const Message* FromMainWindow(CMessage* message)
{
    // A null message, a different class and an unflagged request all end as null, so callers need
    // a single test.
    auto* typed = dynamic_cast<Message*>(message);
    return typed && typed->m_fromMainWindow ? typed : nullptr;
}
} // namespace

CCallflowDeskController::CCallflowDeskController(const CallflowDeskServices& services, CCallflowDeskWorker& worker,
                                                 IWorkerEventSink& events)
    : m_services(services), m_worker(worker), m_events(events)
{
}

CCallflowDeskController::~CCallflowDeskController()
{
    // Runs again even if the owner has stopped the controller already; members are destroyed only
    // after this call.
    Stop();
}

void CCallflowDeskController::Start()
{
    // The ids are collected before Register, so the endpoint joins the hub with its full list.
    for (uint32_t id : {IMC_NEWLOG_LOADED, IMC_DEVICE_CHANGED, IMC_DATABASE_CHANGED, IMC_LOADING_NEWLOG,
                        IMC_SHOW_MESSAGE, IMC_START, IMC_PAUSE, IMC_STOP, IMC_CLEAR, IMC_UEVERSION,
                        IMC_REFRESH_VIEWER_BY_FILTER, IMC_LOG_CONTROL, IMC_OMNITRACE_SIG_INTERVEL_TIME,
                        IMC_SET_DISP_FONT_SIZE, IMC_SAVING_TXT_WITH_ZIP, IMC_SAVE_CALLFLOW_TXT,
                        IMC_SYNC_SAVE_INFO, IMC_SAVE_PCAP_IN_CALLFLOWDESK})
        m_transfer.Listen(id);
    m_transfer.Register(this);
}

void CCallflowDeskController::Stop()
{
    m_transfer.Unregister();
}

void CCallflowDeskController::SyncInitialState()
{
    const ECaptureAction state = m_services.requests.GetPlayState();
    // A running capture needs no post: the initial Commands (start off, pause and stop on) already
    // describe it.
    if (state == CAPTURE_PAUSE || state == CAPTURE_STOP)
        ICallflowDeskFrameMessages::PostPlayState(&m_events, state);
    if (m_worker.IsOffline()) {
        SyncLoadedLog();
        return;
    }
    for (int device = 0; device < kDevices; ++device) {
        int status = 0, protocol = 0, commType = 0;
        // An answer is handled like a device-changed message, so each usable device also posts a
        // database change. A device without an answer keeps its zero entry, which is not usable.
        if (m_services.requests.GetDeviceInfo(device, status, protocol, commType))
            OnDeviceChanged(device, status, protocol);
    }
}

void CCallflowDeskController::SyncLoadedLog()
{
    if (!m_worker.IsOffline())
        return;
    // A counted object: it is given up with DecRef, not delete, and only after OnLogLoaded has
    // read from it.
    auto* request = new CMsgGetLoadedLogInf;
    const bool answered = m_services.requests.GetLoadedInfo(*request, kSender);
    if (!answered)
        ZLOG_INFO("no saved log is loaded yet");
    // Called even without an answer: the name and device lists are then skipped, but the device
    // choice, worker restart and title still follow.
    OnLogLoaded(*request, answered);
    request->DecRef();
}

long CCallflowDeskController::OnMsgReceived(CMessage* message)
{
    const uint32_t id = message->GetMsgId();
    if (const char* name = ImcMessageName(id))
        ZLOG_INFO("receive message:%s", name);
    else
        ZLOG_INFO("receive message:(Invalid MessageID:%u)", id);
    // The id picks the case and the cast confirms the class; a message whose class does not match
    // its id is ignored. The result is 0 in every case.
    switch (id) {
    case IMC_DEVICE_CHANGED:
        if (auto* changed = dynamic_cast<CMsgDeviceChanged*>(message))
            OnDeviceChanged(changed->m_device, changed->m_status, changed->m_protocolType);
        break;
    case IMC_LOADING_NEWLOG:
        if (dynamic_cast<CMsgLoadingNewLog*>(message))
            OnLoadingNewLog();
        break;
    case IMC_NEWLOG_LOADED:
        // The answer to 6029 is of a derived class and is applied by SyncLoadedLog.
        if (auto* loaded = dynamic_cast<CMsgNewLogLoaded*>(message); loaded && m_worker.IsOffline())
            OnLogLoaded(*loaded, true);
        break;
    case IMC_DATABASE_CHANGED:
        // Equal versions mean nothing changed, and neither the database nor the rows are touched.
        if (auto* changed = dynamic_cast<CMsgDatabaseChanged*>(message);
            changed && changed->m_versionBefore != changed->m_versionAfter) {
            ICallflowDeskFrameMessages::PostChangeDatabase(&m_events, changed->m_device, false);
            // Offline the change reads the log again into an emptied list; a clear after it
            // would drop the rows that reading has already added.
            if (!m_worker.IsOffline())
                ICallflowDeskFrameMessages::PostClearMessages(&m_events);
        }
        break;
    case IMC_SHOW_MESSAGE:
        // Case-sensitive on purpose: this viewer ignores only its own announcements.
        if (auto* show = dynamic_cast<CMsgShowMessage*>(message); show && show->m_sender != kSender)
            ICallflowDeskFrameMessages::PostShowMessage(&m_events, show->m_messageNumber);
        break;
    case IMC_START:
        if (FromMainWindow<CMsgStart>(message))
            ICallflowDeskFrameMessages::PostPlayState(&m_events, CAPTURE_START);
        break;
    case IMC_PAUSE:
        if (FromMainWindow<CMsgPause>(message))
            ICallflowDeskFrameMessages::PostPlayState(&m_events, CAPTURE_PAUSE);
        break;
    case IMC_STOP:
        if (FromMainWindow<CMsgStop>(message))
            ICallflowDeskFrameMessages::PostPlayState(&m_events, CAPTURE_STOP);
        break;
    case IMC_CLEAR:
        if (FromMainWindow<CMsgClear>(message))
            ICallflowDeskFrameMessages::PostClearMessages(&m_events);
        break;
    case IMC_REFRESH_VIEWER_BY_FILTER:
        if (dynamic_cast<CMsgRefrshViewerByFilter*>(message))
            ICallflowDeskFrameMessages::PostReloadLog(&m_events);
        break;
    case IMC_OMNITRACE_SIG_INTERVEL_TIME:
        if (auto* interval = dynamic_cast<CMsgOmnitraceSigIntervelTime*>(message))
            m_worker.SetInterval(interval->m_intervalMs);
        break;
    case IMC_SET_DISP_FONT_SIZE:
        if (auto* font = dynamic_cast<CMsgSetDispFontSize*>(message)) {
            {
                // Face, size and flag change together under the lock. If two requests arrive
                // before the frame reacts, the first TakeFontRequest gets the newer font and the
                // second finds none.
                std::lock_guard lock(m_mutex);
                m_fontFace = font->m_fontFace;
                m_fontSize = font->m_size;
                m_fontRequested = true;
            }
            ICallflowDeskFrameMessages::PostFontChanged(&m_events);
        }
        break;
    case IMC_SAVING_TXT_WITH_ZIP:
        if (auto* saving = dynamic_cast<CMsgSavingTxtWithZip*>(message))
            m_worker.Cache().SetTextLogCaching(saving->m_cacheTxt);
        break;
    case IMC_SAVE_CALLFLOW_TXT:
        // Without an exporter the save request is dropped; otherwise it is only queued here, so
        // the sender's thread does not write the file.
        if (auto* save = dynamic_cast<CMsgSaveCallflowToTxt*>(message); save && m_exporter)
            m_exporter->Queue(CCallflowExporter::Kind::remoteText, save->m_path);
        break;
    case IMC_SYNC_SAVE_INFO:
        if (auto* saved = dynamic_cast<CMsgSyncSaveInfo*>(message); saved && m_exporter)
            m_exporter->Queue(CCallflowExporter::Kind::cachedText, saved->m_target);
        break;
    case IMC_SAVE_PCAP_IN_CALLFLOWDESK:
        if (auto* save = dynamic_cast<CMsgSavePcap*>(message); save && m_exporter)
            m_exporter->Queue(CCallflowExporter::Kind::remotePcap, save->m_path);
        break;
    default:
        break;
    }
    return 0;
}

void CCallflowDeskController::OnDeviceChanged(int device, int status, int protocol)
{
    // Must precede the table access, because the device number is used as the index.
    if (!IsDevice(device)) {
        ZLOG_WARNING("device %d is no device of this viewer; ignored", device);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Stored before the post, so the frame's handler finds the new entry. A device that
        // becomes unusable is only recorded; nothing is posted for it.
        m_devices[static_cast<size_t>(device)] = {device, status, protocol};
    }
    if (status == 1 && protocol == 1)
        ICallflowDeskFrameMessages::PostChangeDatabase(&m_events, device, false);
}

void CCallflowDeskController::OnLoadingNewLog()
{
    // The reading of the old log ends before its rows and its name go.
    m_worker.StopWorker();
    m_worker.ClearLiveQueue();
    {
        std::lock_guard lock(m_mutex);
        // Zeroed entries have status 0, so no device of the old log can be chosen for the new one.
        m_devices = {};
    }
    m_worker.SetLogFileName({});
    m_worker.ResetList();
    ICallflowDeskFrameMessages::PostClearMessages(&m_events);
    // A current device of 255 (none) skips the clearing.
    if (IsDevice(m_worker.GetCurrentDevice()))
        m_services.database.ClearASN1Data();
}

void CCallflowDeskController::ApplyDeviceLists(const CMsgNewLogLoaded& message)
{
    if (message.m_devices.size() != message.m_protocols.size())
        ZLOG_WARNING("the log names %zu devices and %zu protocols; the shorter list is used",
                     message.m_devices.size(), message.m_protocols.size());
    // Devices 0, 2, 1 with protocols 1, 0 give a count of 2: device 0 becomes usable and posts a
    // change, device 2 is stored with protocol 0 and posts nothing, and device 1 is not reached.
    const size_t count = std::min(message.m_devices.size(), message.m_protocols.size());
    for (size_t i = 0; i < count; ++i) {
        const int device = message.m_devices[i];
        const int protocol = message.m_protocols[i];
        if (!IsDevice(device)) {
            ZLOG_WARNING("the log names device %d, which is no device of this viewer; ignored", device);
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            // The status is set to 1 because the log names the device; the message carries no
            // status of its own.
            m_devices[static_cast<size_t>(device)] = {device, 1, protocol};
        }
        if (protocol == 1)
            ICallflowDeskFrameMessages::PostChangeDatabase(&m_events, device, true);
    }
}

void CCallflowDeskController::OnLogLoaded(const CMsgNewLogLoaded& message, bool answered)
{
    if (answered) {
        // Name and device table come first: ChooseCurrentDevice reads the table, and the restart
        // and title posted below may be handled on the other thread at once.
        m_worker.SetLogFileName(message.m_logFile);
        ApplyDeviceLists(message);
    }
    ChooseCurrentDevice();
    ICallflowDeskFrameMessages::PostRestartWorker(&m_events);
    ICallflowDeskFrameMessages::PostSetTitle(&m_events);
}

void CCallflowDeskController::ChooseCurrentDevice()
{
    const int current = m_worker.GetCurrentDevice();
    // 255 is a deliberate "none" and is not replaced by a usable device.
    if (current == 255)
        return;
    if (IsDevice(current) && Device(current).Usable())
        return;
    // With no usable device the current one stays as it is.
    if (const int usable = FindUsableDevice(); usable >= 0)
        m_worker.SetCurrentDevice(usable);
}

CCallflowDeskController::DeviceEntry CCallflowDeskController::Device(int device) const
{
    // The empty entry returned here is not Usable, so callers need no range check. The lock is not
    // recursive: neither this nor FindUsableDevice may be called with m_mutex held.
    if (!IsDevice(device))
        return {};
    std::lock_guard lock(m_mutex);
    return m_devices[static_cast<size_t>(device)];
}

int CCallflowDeskController::FindUsableDevice() const
{
    std::lock_guard lock(m_mutex);
    // Goes up by device number, so the lowest usable one wins. The status test also keeps zeroed
    // entries, which all say device 0, from being taken for device 0.
    for (const DeviceEntry& entry : m_devices)
        if (entry.Usable())
            return entry.device;
    return -1;
}

// ---- the record commands and the live display ----

void CCallflowDeskController::SetCommands(bool start, bool pause, bool stop)
{
    // Needs no lock, as only the user-interface thread comes here. A request sets the state early
    // and ApplyPlayState sets it again when the main window's copy arrives.
    m_commands = {start, pause, stop};
}

void CCallflowDeskController::RequestStart()
{
    SetCommands(false, true, true);
    m_services.requests.Start(kSender, false);
}

void CCallflowDeskController::RequestPause()
{
    // Enabling start also makes IsDisplayFrozen true at once, before the worker itself is paused.
    SetCommands(true, false, true);
    m_services.requests.Pause(kSender, false);
}

void CCallflowDeskController::RequestStop()
{
    SetCommands(true, false, false);
    m_services.requests.Stop(kSender, false);
}

void CCallflowDeskController::RequestClear()
{
    // The rows stay until the main window's copy comes back as IMC_CLEAR; the ASN.1 data goes at
    // once.
    m_services.requests.Clear(kSender, false);
    m_services.database.ClearASN1Data();
}

CCallflowDeskController::PlayChange CCallflowDeskController::ApplyPlayState(int state)
{
    switch (state) {
    case CAPTURE_START:
        SetCommands(false, true, true);
        // Returns before the clearing below, so the rows survive. A stop during a pause does not
        // end the pause here, so pause, stop, start also resumes.
        if (m_worker.IsPaused()) {
            m_worker.Resume();
            return PlayChange::resumed;
        }
        // Old queued messages go first and the receiver starts last; otherwise leftovers or early
        // arrivals would mix with the clearing of the list.
        m_worker.Receiver().RemoveAll();
        m_worker.ClearMessages();
        m_worker.Receiver().StartReceiver();
        return PlayChange::restarted;
    case CAPTURE_PAUSE:
        SetCommands(true, false, true);
        m_worker.Pause();
        return PlayChange::paused;
    case CAPTURE_STOP:
        SetCommands(true, false, false);
        // While paused the receiver keeps running and its messages are dropped on arrival.
        if (!m_worker.IsPaused())
            m_worker.Receiver().StopReceiver();
        return PlayChange::stopped;
    default:
        // An unknown state leaves commands and worker untouched.
        return PlayChange::none;
    }
}

CCallflowDeskController::Commands CCallflowDeskController::GetCommands() const
{
    return m_commands;
}

bool CCallflowDeskController::IsDisplayFrozen() const
{
    // An enabled start command stands for paused or stopped.
    return m_worker.IsOffline() || m_commands.start;
}

bool CCallflowDeskController::OnChangeDatabase(bool newlyLoaded)
{
    ZLOG_INFO("message handler OnMessageChangeDatabase");
    // For a newly loaded log OnLogLoaded already posts a worker restart, so a reload here would
    // read the log twice.
    if (m_worker.IsOffline() && !newlyLoaded)
        m_worker.ReloadLogFile();
    bool typeColumn = false;
    // The database is asked only for devices 0 to 2; with none chosen the answer is no Type
    // column.
    if (IsDevice(m_worker.GetCurrentDevice())) {
        const EChipType chip = m_services.database.CheckDataFormat();
        typeColumn = chip == CHIP_MV220 || chip == CHIP_MV400;
    }
    ZLOG_INFO("Leave OnMessageChangeDatabase!");
    return typeColumn;
}

void CCallflowDeskController::AnnounceMessage(uint64_t number)
{
    // Sent under kSender, the name OnMsgReceived compares to skip this viewer's own announcement.
    m_services.requests.SyncMessage(number, kSender, 0);
}

bool CCallflowDeskController::AddToFavorites(const std::vector<int>& msgIds)
{
    if (msgIds.empty())
        return false;
    // Rows without an id are skipped before the cast, which would turn the marker into an ordinary
    // number. The result is true even if all were skipped; only an empty list gives false.
    for (int id : msgIds)
        if (id != CCallflowPacket::kNoMessageId)
            m_services.favorites.AddNewSignal(static_cast<uint32_t>(id));
    return true;
}

bool CCallflowDeskController::TakeFontRequest(std::string& face, int& size)
{
    std::lock_guard lock(m_mutex);
    // With nothing waiting, face and size keep the caller's values. Clearing the flag below lets
    // each request be taken once.
    if (!m_fontRequested)
        return false;
    face = m_fontFace;
    size = m_fontSize;
    m_fontRequested = false;
    return true;
}

