/*
 * Answers the main program's IMC messages. OnMsgReceived dispatches on the message id: queries are
 * filled into the message itself, widget work goes through m_window, and device, database, capture
 * and graph messages have handlers that update the bridge's own state as well as the device table
 * and filters. The constructor names the ids to listen for, but nothing arrives until Register.
 * InitDeviceFilters relies on that order, since its wait for a database ends on the version
 * OnDatabaseChanged stores.
 */
#include "CImcBridge.h"

#include "CFramePostsLink.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "platform/IClock.h"
#include "storage/CDiskManager.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include <unistd.h>

namespace {

constexpr const char* kHandler = "CMainFrame::OnMsgReceived";

bool ValidDevice(int device)
{
    return device >= 0 && device < CImcBridge::kDevices;
}

// "&" after the first character marks a graph of a predefined group.
bool HasInnerAmpersand(const std::string& name)
{
    // The search starts at position 1, so "A&B" matches while "&AB" and an empty name do not.
    return name.find('&', 1) != std::string::npos;
}

void SendActionDone(const std::string& action, const std::string& result)
{
    auto* done = new CMsgIpcActionDone;
    done->m_action = action;
    done->m_result = result;
    // The message is sent first and only then is the creator's reference given up.
    done->Send();
    done->DecRef();
}

} // namespace

CImcBridge::CImcBridge(CFramePostsLink& window, CDeviceIDFilter& devices, CFilterMgr& filters, CDiskManager* disk,
                       UpdateDatabase updateDatabase)
    : m_window(window), m_devices(devices), m_filters(filters), m_disk(disk),
      m_updateDatabase(std::move(updateDatabase))
{
    for (uint32_t id : kIds)
        m_transfer.Listen(id);
}

CImcBridge::~CImcBridge()
{
    Unregister();
}

void CImcBridge::Register()
{
    m_transfer.Register(this);
}

void CImcBridge::Unregister()
{
    m_transfer.Unregister();
}

void CImcBridge::SetLogFolder(const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    m_logFolder = folder;
}

std::string CImcBridge::LogFolder() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made while the lock is held, so the caller's string is unaffected by a later
    // SetLogFolder.
    return m_logFolder;
}

uint32_t CImcBridge::DatabaseVersion(int device) const
{
    // An out-of-range device yields 0, the same answer as a database that is not loaded.
    return ValidDevice(device) ? m_dbVersions[device].load() : 0;
}

void CImcBridge::AddOpenGraph(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // Duplicates are kept: a name added twice needs two closings before IsGraphOpen turns false.
    m_graphs.push_back(name);
}

std::vector<std::string> CImcBridge::OpenGraphs() const
{
    std::lock_guard lock(m_mutex);
    return m_graphs;
}

bool CImcBridge::IsGraphOpen(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return std::ranges::find(m_graphs, name) != m_graphs.end();
}

void CImcBridge::InitDeviceFilters(IClock& clock)
{
    constexpr uint32_t kPollMs = 100;
    constexpr int kPolls = 30;
    CImcBulidIn imc;
    for (int device = 0; device < kDevices; ++device) {
        int status = 0, protocol = 0, commType = 0;
        if (!imc.GetDeviceInfo(device, status, protocol, commType))
            continue;
        // Any status other than 1 takes the device out of the table and gives it no filter.
        if (status != 1) {
            if (m_devices.IsDeviceIDExist(device))
                m_devices.DeleteDeviceID(device);
            continue;
        }
        if (!m_devices.IsDeviceIDExist(device))
            m_devices.AddDeviceID(device, protocol);
        if (protocol != 1)
            continue;
        // At most 30 polls of 100 ms, so 3 s for each device; a database already loaded costs no
        // sleep. The filter is added below even when the wait runs out.
        for (int poll = 0; poll < kPolls && !imc.IsDatabaseLoaded(device); ++poll)
            clock.Sleep(kPollMs);
        m_filters.AddNewDefaultFilter(device);
    }
}

long CImcBridge::OnMsgReceived(CMessage* message)
{
    switch (message->GetMsgId()) {
    case IMC_DEVICE_CHANGED:
        return OnDeviceChanged(message);
    case IMC_NEWLOG_LOADED:
        return OnNewLogLoaded(message);
    case IMC_DATABASE_CHANGED:
        return OnDatabaseChanged(message);
    case IMC_GET_LOGGINGPATH:
        if (auto* m = dynamic_cast<CMsgGetLoggingPath*>(message))
            m->m_folder = LogFolder();
        return 0;
    case IMC_GET_ISDATABSELOADED:
        // A non-zero version is what counts as loaded, so a device number out of range reads as
        // not loaded.
        if (auto* m = dynamic_cast<CMsgIsDatabaseLoaded*>(message))
            m->m_loaded = DatabaseVersion(m->m_device) != 0;
        return 0;
    case IMC_START:
        return OnCapture<CMsgStart>(message, CAPTURE_START);
    case IMC_PAUSE:
        return OnCapture<CMsgPause>(message, CAPTURE_PAUSE);
    case IMC_STOP:
        return OnCapture<CMsgStop>(message, CAPTURE_STOP);
    case IMC_CLEAR:
        // CAPTURE_UNKNOWN tells OnCapture to leave the play state and the automatic deletion as
        // they are.
        return OnCapture<CMsgClear>(message, CAPTURE_UNKNOWN);
    case IMC_GET_PLAYSTATE:
        if (auto* m = dynamic_cast<CMsgGetPlayState*>(message))
            m->m_playState = static_cast<ECaptureAction>(m_playState.load());
        return 0;
    case IMC_DATABASE_STATE_SYNC:
        // With runs the lambda before it returns, so capturing the bare message pointer is enough
        // here and in the cases below.
        if (auto* m = dynamic_cast<CMsgDatabaseStateSync*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostDatabaseState(m->m_state); });
        return 0;
    case IMC_RAM_DUMP_FILE_READY:
        if (auto* m = dynamic_cast<CMsgRamDumpFileReady*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostRamDumpFileReady(m); });
        return 0;
    case IMC_ENABLE_AUTOSAVE_LOG:
        if (auto* m = dynamic_cast<CMsgAutoSaveLog*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostAutoSaveLog(m); });
        return 0;
    case IMC_CLOSING_GRAPH:
        return OnClosingGraph(message);
    case IMC_IPC_SAVE_LOG:
        if (auto* m = dynamic_cast<CMsgSaveLog*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostSaveLog(m); });
        return 0;
    case IMC_IPC_UPDATE_DATABASE:
        return OnUpdateDatabase(message);
    case IMC_SYNC_MAIN_TITLE:
        if (auto* m = dynamic_cast<CMsgSyncMainTitle*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostMainTitle(m); });
        return 0;
    case IMC_IPC_OPENLOG_AND_SAVECSV:
        return OnOpenLogAndSaveCsv(message);
    case IMC_SET_SAVING_SIZE_AND_FOLDER:
        if (auto* m = dynamic_cast<CMsgSetSavingSizeAndFolder*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostSavingSizeAndFolder(m); });
        return 0;
    case IMC_SET_DISP_FONT_SIZE:
        if (auto* m = dynamic_cast<CMsgSetDispFontSize*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostDisplayFont(m); });
        return 0;
    case IMC_SYNC_SAVE_INFO:
        if (auto* m = dynamic_cast<CMsgSyncSaveInfo*>(message))
            m_window.With([m](IMainFramePosts& w) { w.PostSaveInfo(m); });
        return 0;
    case IMC_FLUSH_TRACE_LOG:
        CLog::GetInstance().Flush();
        return 0;
    case IMC_SAVE_PCAP_IN_CALLFLOWDESK:
        return OnSavePcap();
    default:
        ZLOG_AS(LL_ERROR, kHandler, "IMC Handler not found, id:%d", static_cast<int>(message->GetMsgId()));
        return -1;
    }
}

long CImcBridge::OnDeviceChanged(CMessage* message)
{
    auto* m = dynamic_cast<CMsgDeviceChanged*>(message);
    if (!m)
        return 0;
    const int device = m->m_device;
    m_window.With([m](IMainFramePosts& w) { w.PostDeviceIndicator(m->m_device, m->m_status, m->m_protocolType); });
    if (m->m_status == 1) {
        // A device already in the table is not added again, so a repeated report does not go
        // through AddDeviceID.
        if (!m_devices.IsDeviceIDExist(device))
            m_devices.AddDeviceID(device, m->m_protocolType);
        if (device == 2)
            m_window.With([](IMainFramePosts& w) { w.PostDevice2Connected(); });
        if (m->m_protocolType == 1)
            m_filters.AddNewDefaultFilter(device);
    } else if (m_devices.IsDeviceIDExist(device)) {
        m_devices.DeleteDeviceID(device);
    }
    return 0;
}

long CImcBridge::OnNewLogLoaded(CMessage* message)
{
    auto* m = dynamic_cast<CMsgNewLogLoaded*>(message);
    if (!m)
        return 0;
    // The two lists are read in pairs up to the shorter one: three devices with two protocols add
    // two entries.
    for (size_t i = 0; i < m->m_devices.size() && i < m->m_protocols.size(); ++i)
        m_devices.AddDeviceID(m->m_devices[i], m->m_protocols[i]);
    // Goes over the whole table, so devices that were in it before this log are covered too.
    for (int device = 0; device < kDevices; ++device) {
        if (m_devices.IsProtocolDevice(device))
            m_filters.AddNewDefaultFilter(device);
    }
    m_window.With([m](IMainFramePosts& w) { w.PostNewLogLoaded(m); });
    return 0;
}

long CImcBridge::OnDatabaseChanged(CMessage* message)
{
    auto* m = dynamic_cast<CMsgDatabaseChanged*>(message);
    // Only devices 0 and 1 are taken, which also keeps the index into m_dbVersions in range.
    if (!m || (m->m_device != 0 && m->m_device != 1))
        return 0;
    m_window.With([m](IMainFramePosts& w) {
        w.PostDatabaseChanged(m->m_device);
        w.PostDatabaseFormat(m->m_device, static_cast<int>(m->m_chipType));
    });
    // Filters first: whoever learns the database is loaded (6036) finds filters built for it.
    m_filters.RefreshFilterPane(m->m_device, 0);
    // Stored last; from here on DatabaseVersion and the loaded query give the new answer, and a
    // version of 0 makes the device read as not loaded.
    m_dbVersions[m->m_device] = m->m_versionAfter;
    return 0;
}

// Re-posts a capture request as a fresh message of the same type and then moves to the new state.
// The flag on the copy breaks the loop: when the copy comes back here it is refused, otherwise
// each request would be posted without end. Every path returns -1.
template <class T>
long CImcBridge::OnCapture(CMessage* message, int nextState)
{
    auto* request = dynamic_cast<T*>(message);
    if (!request || request->m_fromMainWindow)
        return -1; // our own re-broadcast coming back
    auto* copy = new T;
    copy->m_sender = request->m_sender;
    copy->m_fromMainWindow = true;
    // Read before m_playState changes below, so listeners learn the state being left. A pause
    // during capture carries CAPTURE_START, then the state becomes CAPTURE_PAUSE and automatic
    // deletion is switched off.
    if constexpr (!std::is_same_v<T, CMsgClear>)
        copy->m_playState = m_playState.load();
    copy->Post();
    copy->DecRef();
    if (nextState != CAPTURE_UNKNOWN) {
        m_playState = nextState;
        SwitchAutoDeletion(nextState == CAPTURE_START);
    }
    return -1;
}

void CImcBridge::SwitchAutoDeletion(bool on)
{
    if (m_disk)
        m_disk->EnableWork(on);
}

long CImcBridge::OnClosingGraph(CMessage* message)
{
    auto* m = dynamic_cast<CMsgClosingGraph*>(message);
    if (!m || m->m_graphName.empty())
        return 0;
    std::lock_guard lock(m_mutex);
    const std::string& name = m->m_graphName;
    // A name with an inner ampersand removes the first entry that has one too, whatever the rest
    // of its name; other names must match exactly. Closing "A&1" with "B" and "C&2" open removes
    // "C&2". One closing erases at most one entry.
    const auto entry = HasInnerAmpersand(name) ? std::ranges::find_if(m_graphs, HasInnerAmpersand)
                                               : std::ranges::find(m_graphs, name);
    if (entry != m_graphs.end())
        m_graphs.erase(entry);
    return 0;
}

long CImcBridge::OnOpenLogAndSaveCsv(CMessage* message)
{
    auto* m = dynamic_cast<CMsgOpenLogAndSaveCSV*>(message);
    if (!m)
        return 0;
    // The path is used as given (saving where the tool asks is the feature); one that cannot
    // be written is answered now rather than after the log has been opened.
    const std::string problem = CsvPathProblem(m->m_csvFile);
    // A refused request ends here with the reason as its result, and the window never sees it.
    if (!problem.empty()) {
        ZLOG_AS(LL_WARNING, kHandler, "%s", problem.c_str());
        SendActionDone("OpenLogAndSaveCSVFile", problem);
        return 0;
    }
    m_window.With([m](IMainFramePosts& w) { w.PostOpenLogAndSaveCsv(m); });
    return 0;
}

std::string CImcBridge::CsvPathProblem(const std::string& csvPath)
{
    if (csvPath.empty())
        return "cannot save csv: no path given";
    std::error_code error;
    // Made absolute first, so that a bare file name such as "out.csv" gets the current folder as
    // its parent instead of an empty path.
    std::filesystem::path folder = std::filesystem::absolute(csvPath, error).parent_path();
    // Climbs to the nearest folder that exists: for "/data/a/b/out.csv" with only "/data" present
    // it stops at "/data". At the root no relative part is left, which ends the loop.
    while (!std::filesystem::exists(folder, error) && folder.has_relative_path())
        folder = folder.parent_path();
    // Catches a path that leads through an ordinary file, which exists but can hold nothing.
    if (!std::filesystem::is_directory(folder, error))
        return "cannot save csv to " + csvPath + ": " + folder.string() + " is not a folder";
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot save csv to " + csvPath + ": " + folder.string() + ": " + std::strerror(errno);
    return {};
}

long CImcBridge::OnUpdateDatabase(CMessage* message)
{
    auto* m = dynamic_cast<CMsgUpdateDatabaseFile*>(message);
    const std::string path = m ? m->m_path : std::string();
    // An answer is sent in every case. The update's own text is the result, so empty text means
    // success; a message of another type passes an empty path on.
    SendActionDone("IPC_UPDATE_DATABASE", m_updateDatabase ? m_updateDatabase(path) : "Update database failed");
    return 0;
}

long CImcBridge::OnSavePcap()
{
    bool loaded = false;
    // With no window attached the call does not run and loaded stays false, so the sender gets the
    // same answer as for a missing module. When the module is loaded, nothing is sent from here.
    m_window.With([&loaded](IMainFramePosts& w) { loaded = w.IsModuleLoaded("CallflowDesk"); });
    if (!loaded)
        SendActionDone("Save pcap", "module callflowdesk dont loaded!");
    return 0;
}
