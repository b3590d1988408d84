/*
 * Runs exports as tasks on one background thread and hands their outcomes back by request number.
 * A public call packs its arguments into a task, Submit queues it, Process runs it, stores the
 * Result and posts a message, and TakeResult then fetches the outcome. Remote requests take one
 * step more: Queue keeps the path until StartQueued turns it into such a task. One mutex guards
 * the tasks, the waiting paths and the results, and it is not held while a task runs or a message
 * is posted.
 */
#include "CCallflowExporter.h"

#include "CCallflowCache.h"
#include "CCallflowDeskWorker.h"
#include "CPcapExport.h"
#include "ICallflowDeskFrameMessages.h"
#include "CallflowDeskServices.h"
#include "core/CLog.h"
#include "core/IWorkerEventSink.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"

#include <filesystem>
#include <utility>

namespace {
constexpr const char* kBoxCaption = "CallflowDesk";

// replace_extension adds the missing dot itself: "a.log" becomes "a.txt", and a name without an
// extension gets ".txt" appended.
std::string WithTxtExtension(const std::string& path)
{
    return std::filesystem::path(path).replace_extension("txt").string();
}
} // namespace

// No thread is created here; the first Submit does that. The cache reference comes from the
// worker, so the worker must outlive this object.
CCallflowExporter::CCallflowExporter(const CallflowDeskServices& services, CCallflowDeskWorker& worker,
                                     IWorkerEventSink& events)
    : CThread(kName, CThreadPriority::Role::bulk), m_services(services), m_worker(worker), m_cache(worker.Cache()), m_events(events)
{
}

CCallflowExporter::~CCallflowExporter()
{
    {
        // Tasks still waiting are dropped without a result or a message.
        std::lock_guard lock(m_mutex);
        m_tasks.clear();
        m_closing = true;
    }
    m_changed.notify_all();
    // The join has to happen here, not in the base destructor: Process uses members of this class,
    // which are gone by then.
    StopAndWait();
}

// Numbers begin at 1, which leaves 0 free to mean that no export was started.
uint64_t CCallflowExporter::Submit(Task task)
{
    uint64_t request = 0;
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        request = ++m_next;
        m_tasks.emplace_back(request, std::move(task));
        // exchange hands back the old flag, so just the first caller sees false and creates the
        // thread, even when two threads submit at once.
        start = !std::exchange(m_started, true);
    }
    // Process and WaitIdle wait on the same condition, so notify_one could wake a WaitIdle caller
    // and leave the task lying.
    m_changed.notify_all();
    if (start)
        Create();
    return request;
}

void CCallflowExporter::Process()
{
    for (;;) {
        uint64_t request = 0;
        Task task;
        {
            // The thread stays for the next task: one that ended on an empty queue could miss a
            // task queued while it was ending, as Submit saw it still running.
            std::unique_lock lock(m_mutex);
            // The wait is cut into 100 ms pieces so that a change of m_stop is seen even if nobody
            // notifies the condition.
            while (m_tasks.empty() && !m_closing && !m_stop.load())
                m_changed.wait_for(lock, std::chrono::milliseconds(100));
            if (m_closing || m_stop.load())
                return;
            request = m_tasks.front().first;
            task = std::move(m_tasks.front().second);
            m_tasks.pop_front();
            // Set under the same lock as the pop; otherwise Pending and WaitIdle could see the
            // task as neither queued nor running.
            m_running = true;
        }
        Result result;
        try {
            result = task();
        } catch (const std::exception& e) {
            ZLOG_ERROR("export %llu failed: %s", static_cast<unsigned long long>(request), e.what());
            // The other fields keep their defaults: ok is false and no box is shown. The thread
            // goes on with the next task.
            result.text = e.what();
        }
        {
            std::lock_guard lock(m_mutex);
            // The result is stored before the message goes out, so whoever handles the message
            // finds it.
            m_results[request] = std::move(result);
            m_running = false;
        }
        m_changed.notify_all();
        ICallflowDeskFrameMessages::PostExportDone(&m_events, request);
    }
}

// Finished exports whose result was not yet taken do not count.
size_t CCallflowExporter::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size() + (m_running ? 1 : 0);
}

bool CCallflowExporter::WaitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // When this returns true the results are stored, but the last export's message may still be
    // about to be posted.
    return m_changed.wait_for(lock, timeout, [this] { return m_tasks.empty() && !m_running; });
}

// Each result is handed out once. For an unknown or already taken number the caller's result stays
// untouched; results nobody takes stay in the map.
bool CCallflowExporter::TakeResult(uint64_t request, Result& result)
{
    std::lock_guard lock(m_mutex);
    auto it = m_results.find(request);
    if (it == m_results.end())
        return false;
    result = std::move(it->second);
    m_results.erase(it);
    return true;
}

void CCallflowExporter::Queue(Kind kind, std::string path)
{
    {
        // The path must be in the map before the message is posted, as the handler may call
        // StartQueued at once.
        std::lock_guard lock(m_mutex);
        m_queued.emplace(kind, std::move(path));
    }
    switch (kind) {
    case Kind::remoteText:
        ICallflowDeskFrameMessages::PostRemoteTextQueued(&m_events);
        break;
    case Kind::cachedText:
        ICallflowDeskFrameMessages::PostCachedTextQueued(&m_events);
        break;
    case Kind::remotePcap:
        ICallflowDeskFrameMessages::PostRemotePcapQueued(&m_events);
        break;
    default:
        ZLOG_WARNING("export kind %d is not queued", static_cast<int>(kind));
        break;
    }
}

uint64_t CCallflowExporter::StartQueued(Kind kind, int columns)
{
    std::string path;
    {
        // The lock covers just the removal of the path. Submit locks the same non-recursive mutex,
        // so starting the export inside this block would deadlock.
        std::lock_guard lock(m_mutex);
        auto it = m_queued.find(kind);
        if (it == m_queued.end())
            return 0;
        path = std::move(it->second);
        m_queued.erase(it);
    }
    switch (kind) {
    case Kind::remoteText:
        return SaveListText(path, columns, Kind::remoteText);
    case Kind::cachedText:
        SaveCachedText(path);
        return 0;
    case Kind::remotePcap:
        return ExportPcap(path, Kind::remotePcap);
    default:
        return 0;
    }
}

// ---- text ----

uint64_t CCallflowExporter::SaveListText(const std::string& path, int columns, Kind kind)
{
    if (kind == Kind::remoteText && path.empty()) {
        // Every remote request gets its answer, an empty path too.
        Reply(kTextAction, "Create txt file failed: the path is empty");
        return 0;
    }
    // Everything is captured by value, because the task runs after the caller has returned.
    return Submit([this, path, columns, kind] { return RunListText(path, columns, kind); });
}

CCallflowExporter::Result CCallflowExporter::RunListText(const std::string& path, int columns, Kind kind)
{
    CCallflowTextFile::Rows rows;
    // The size is read once, and an index that no longer yields a row is skipped, so the cache may
    // change during the loop.
    for (size_t i = 0, n = m_cache.Size(); i < n; ++i)
        if (auto row = m_cache.Row(i))
            rows.push_back(std::move(row));
    const bool menu = kind == Kind::menuText;
    const auto breaks = menu ? CCallflowTextFile::LineBreaks::all : CCallflowTextFile::LineBreaks::crLfOnly;
    const auto outcome = CCallflowTextFile::Write(path, m_services.database.CheckDataFormat(), rows,
                                                   columns >= CCallflowCache::kFiveColumns, breaks, m_services.database);
    Result result;
    result.kind = kind;
    result.ok = outcome.ok;
    result.showBox = menu;
    if (outcome.ok) {
        result.text = kTextCompleted;
        result.caption = kBoxCaption;
    } else if (!outcome.created) {
        // Three outcomes are told apart: written, file not created, and created but not fully
        // saved. The menu gets a fixed sentence, the others path and code: error 5 for a.txt gives
        // "Create txt file a.txt failed, Error:5".
        ZLOG_ERROR("Create txt file failed, code:%d (%s)", outcome.error, outcome.reason.c_str());
        result.text = menu ? "Save text file failed"
                           : "Create txt file " + path + " failed, Error:" + std::to_string(outcome.error);
        result.caption = "Create Error";
        result.icon = INotifier::Warning;
    } else {
        ZLOG_ERROR("Save log as text failed, code:%d (%s)", outcome.error, outcome.reason.c_str());
        result.text = menu ? "Save text file failed!!!"
                           : "Save txt file " + path + " failed, Error:" + std::to_string(outcome.error);
        result.caption = kBoxCaption;
        result.icon = INotifier::Warning;
    }
    // Sent after Write has returned, so an empty result text tells the requester that the file is
    // finished.
    if (kind == Kind::remoteText)
        Reply(kTextAction, outcome.ok ? std::string() : result.text);
    return result;
}

int CCallflowExporter::SaveCachedText(const std::string& target)
{
    if (m_worker.IsOffline())
        return -1;
    if (!m_cache.IsTextLogCaching()) {
        m_services.database.ClearASN1Data();
        return 0;
    }
    // The rows go now; rows arriving from here on are for the next save.
    CCallflowTextFile::Rows rows = m_cache.TakeTextLog();
    const std::string path = WithTxtExtension(target);
    // The lambda is mutable because it moves its rows on to RunCachedText, so it can do its work
    // just once. The request number is not returned, but the done message still carries it.
    Submit([this, path, rows = std::move(rows)]() mutable { return RunCachedText(path, std::move(rows)); });
    return 0;
}

CCallflowExporter::Result CCallflowExporter::RunCachedText(const std::string& path, CCallflowTextFile::Rows rows)
{
    const EChipType chip = m_services.database.CheckDataFormat();
    // No column count reaches this path, so the chip type decides about the additional field.
    const auto outcome = CCallflowTextFile::Write(path, chip, rows, ChipHasCore(chip),
                                                   CCallflowTextFile::LineBreaks::crLfOnly, m_services.database);
    Result result;
    result.kind = Kind::cachedText;
    result.ok = outcome.ok;
    if (!outcome.ok) {
        ZLOG_AS(LL_ERROR, "CCallflowDeskFrm::OnNotifySaveCacheTxtLog", "Save log as text failed, code:%d (%s: %s)",
                outcome.error, path.c_str(), outcome.reason.c_str());
        // Nothing reached the file: the rows stay for the next save.
        m_cache.RestoreTextLog(std::move(rows));
        result.text = outcome.reason;
    }
    m_services.database.ClearASN1Data();
    return result;
}

// ---- NAS/AS ----

uint64_t CCallflowExporter::SaveNasAs(const std::string& path, NasAsSaveRows rows)
{
    // The rows move into the task and stay constant there. Unlike the list export, this one sends
    // no Reply; its outcome is told through the box alone.
    return Submit([this, path, rows = std::move(rows)] {
        Result result;
        result.kind = Kind::nasAs;
        result.showBox = true;
        int error = 0;
        std::string reason;
        result.ok = CNasAsRows::Save(path, rows, m_services.database, error, reason);
        if (result.ok) {
            result.text = "Save data completed!";
            result.caption = kBoxCaption;
        } else {
            ZLOG_WARNING("Save nas data to file error, code:%d (%s)", error, reason.c_str());
            result.text = "Create text file failed!, error:" + std::to_string(error);
            result.caption = "Create Error";
            result.icon = INotifier::Warning;
        }
        return result;
    });
}

// ---- pcap ----

uint64_t CCallflowExporter::ExportPcap(const std::string& path, Kind kind)
{
    // Just the remote kind is refused here, with an answer; an empty path from the menu goes on to
    // the export.
    if (kind == Kind::remotePcap && path.empty()) {
        Reply(kPcapAction, "Creating pcap file error! reason:the path is empty");
        return 0;
    }
    return Submit([this, path, kind] { return RunPcap(path, kind); });
}

CCallflowExporter::Result CCallflowExporter::RunPcap(const std::string& path, Kind kind)
{
    CPcapExport pcap(m_services.database, m_worker, m_services.diskManager, m_services.requests);
    Result result;
    result.kind = kind;
    // Run gets m_stop, so a long export can notice that the thread is to end, and writes its
    // message straight into result.text, which the reply below uses on failure.
    result.ok = pcap.Run(path, pcap.ChooseFiles(m_worker.IsOffline()), m_stop, result.text);
    result.showBox = kind == Kind::menuPcap;
    result.caption = result.ok ? "Information" : "Warning";
    result.icon = result.ok ? INotifier::Information : INotifier::Warning;
    if (kind == Kind::remotePcap)
        Reply(kPcapAction, result.ok ? std::string() : result.text);
    return result;
}

// Runs on the caller's thread: the export thread for finished exports, the starting thread for an
// empty path. The message is reference counted, so DecRef gives up the creator's share instead of
// deleting it.
void CCallflowExporter::Reply(const std::string& action, const std::string& result)
{
    auto* reply = new CMsgIpcActionDone;
    reply->m_action = action;
    reply->m_result = result;
    reply->Send();
    reply->DecRef();
}
