/*
 * Decides when captured logs are packed into an archive and hands the packing to the exporter.
 * Settings go out through the request object and come back in OnAutoSaveLog, which stores limit
 * and folder and starts a timer thread; each tick runs SizeCheck, which may end in Save. Remote
 * and size-triggered saves share Save, while the user's save and the exit save call the exporter
 * themselves. The extra files, limit, folder and baseline are shared with the timer thread under
 * m_mutex; the thread's own state has m_timerMutex. Neither lock is held while the exporter runs.
 */
#include "CAutoSave.h"

#include "CExporter.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "core/ImcMessages.h"
#include "platform/CThreadName.h"
#include "platform/IClock.h"
#include "storage/CDiskManager.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultSizeMiB = 100;

// Failure is only logged, under the caller's function name, so callers carry on without a usable
// folder.
void MakeFolder(const std::string& folder, const char* function)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        ZLOG_AS(LL_WARNING, function, "cannot make folder %s: %s", folder.c_str(), error.message().c_str());
}

} // namespace

CAutoSave::CAutoSave(CXMLAdapter& config, CImcBulidIn& requests, CExporter& exporter, IClock& clock, Options options)
    : m_config(config), m_requests(requests), m_exporter(exporter), m_clock(clock), m_options(std::move(options))
{
    // Filled in here so that WarnOnLowSpace can call it untested. The other callbacks may stay
    // empty and are tested at each use.
    if (!m_options.freeSpace)
        m_options.freeSpace = &CAutoSave::FreeBytes;
}

CAutoSave::~CAutoSave()
{
    Stop();
}

std::string CAutoSave::ArchiveName(const std::string& folder)
{
    return folder + "/" + CExporter::DefaultFileName(std::time(nullptr)) + ".zip";
}

int64_t CAutoSave::FreeBytes(const std::string& folder)
{
    struct statvfs volume {};
    if (statvfs(folder.c_str(), &volume) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes: 2621440 blocks of 4096 bytes give 10737418240,
    // exactly 10 GiB. Both are widened first so that the product is formed in 64 bits.
    return static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
}

std::string CAutoSave::PrepareFolder(const std::string& folder)
{
    if (folder.empty())
        return "no folder given";
    std::error_code error;
    // Climbs to the nearest ancestor that exists: for "/data/a/b" with only "/data" present it
    // ends at "/data". An absolute path stops at its root, which has no relative part.
    fs::path existing = fs::path(folder).lexically_normal();
    while (!existing.empty() && !fs::exists(existing, error) && existing.has_relative_path())
        existing = existing.parent_path();
    // A relative path with no existing part climbs to the empty path, which means the current
    // directory.
    if (existing.empty())
        existing = ".";
    if (!fs::is_directory(existing, error))
        return existing.string() + " is not a folder";
    // Creating an entry in a directory takes both write and search permission. Testing before
    // anything is made lets the answer name the folder that stands in the way.
    if (access(existing.c_str(), W_OK | X_OK) != 0)
        return "cannot write in " + existing.string() + ": " + std::strerror(errno);
    fs::create_directories(folder, error);
    if (error)
        return "cannot make folder " + folder + ": " + error.message();
    return {};
}

void CAutoSave::LoadSettings()
{
    // With the switch off, size and folder are not read from the configuration and the current
    // members are passed on, at start-up 100 and an empty folder.
    const bool on = m_config.GetBool(kAutoSaveKey, false);
    int size = 0;
    std::string folder;
    {
        std::lock_guard lock(m_mutex);
        if (on) {
            m_sizeLimit = m_config.GetInt(kSizeKey, kDefaultSizeMiB);
            m_folder = m_config.GetText(kFolderKey, "");
        }
        size = static_cast<int>(m_sizeLimit);
        folder = m_folder;
    }
    m_requests.EnableAutoSaveLog(on ? 1 : 0, size, folder);
}

bool CAutoSave::OnAutoSaveLog(int enable, int sizeMiB, const std::string& folder)
{
    if (!enable) {
        StopTimer();
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_sizeLimit = sizeMiB; // widened with its sign
        m_folder = folder;
    }
    // Limit and folder are stored before this, so the first check already sees them. If the timer
    // is running this changes nothing: new settings apply from the next check without restarting
    // the period.
    StartTimer();
    if (!folder.empty())
        MakeFolder(folder, "CMainFrame::OnAutoSaveLog");
    WarnOnLowSpace(folder);
    return true;
}

void CAutoSave::WarnOnLowSpace(const std::string& folder)
{
    const int64_t freeBytes = m_options.freeSpace(folder);
    // Whole GiB, rounded down: 9.9 GiB becomes 9 and warns, 10.2 becomes 10 and does not. An
    // unreadable volume gives -1 and warns too, with -1 in the log line.
    const int64_t gib = freeBytes < 0 ? -1 : freeBytes / (int64_t{1} << 30);
    if (gib >= kLowSpaceGiB)
        return;
    ZLOG_AS(LL_WARNING, "CMainFrame::OnAutoSaveLog", "Insufficient space in folder %s, only %lld GB", folder.c_str(),
            static_cast<long long>(gib));
    m_exporter.Notifier().ShowMessage(
        "Insufficient space in folder " + folder + ", \n It is recommended to reserve at least 10GB of free space.", "ZIRK",
        INotifier::Warning);
}

uint64_t CAutoSave::StoredSize() const
{
    return m_options.storedDumpSize ? m_options.storedDumpSize() : 0;
}

void CAutoSave::SizeCheck()
{
    if (m_options.dumping && m_options.dumping())
        return;
    int count = kNewestCount;
    // When automatic deletion is enabled with a lower threshold, no more logs than that are asked
    // for; a threshold of 5 asks for 5 instead of 20.
    if (m_options.disk && m_options.disk->Enable() && m_options.disk->GetThresholdCount() < kNewestCount)
        count = m_options.disk->GetThresholdCount();
    std::vector<std::string> logs;
    int value = -1;
    m_requests.GetLogFilesName(count, logs, value);
    const uint64_t stored = StoredSize();

    uint64_t total = 0;
    size_t fresh = 0;
    int64_t limit = 0;
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& log : logs) {
            // Logs in the last automatic archive are skipped, so they cannot trigger another save.
            if (m_archived.count(log))
                continue;
            ++fresh;
            const int64_t size = FileUtils::GetFileSize(log);
            // A negative size, as for a file that cannot be measured, adds nothing instead of
            // wrapping the unsigned total.
            total += size > 0 ? static_cast<uint64_t>(size) : 0;
        }
        // Counts growth since the last automatic save. A figure below the baseline means the store
        // started over, so all of it is new: baseline 300 and now 350 adds 50, but now 40 adds 40.
        total += stored >= m_storedAtSave ? stored - m_storedAtSave : stored;
        limit = m_sizeLimit;
    }
    // The comparison is strict: with a limit of 100, a total of exactly 104857600 bytes does not
    // save yet.
    if (total > static_cast<uint64_t>(limit) * kMiB) {
        ZLOG_AS(LL_INFO, "CMainFrame::OnTimer", "Total size:%llu, AutoMaxSize:%llu X 1024 X 1024",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(limit));
        SizeReached();
        return;
    }
    // Below the size limit, a save is still made once 20 unarchived logs have gathered. The wider
    // query that follows counts how many there are, so that one archive can take more than the
    // usual 20.
    if (fresh < static_cast<size_t>(kNewestCount))
        return;
    std::vector<std::string> more;
    value = -1;
    m_requests.GetLogFilesName(kMoreCount, more, value);
    int moreFresh = 0;
    std::string folder;
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& log : more)
            moreFresh += m_archived.count(log) ? 0 : 1;
        folder = m_folder;
    }
    ZLOG_AS(LL_NOTICE, "CMainFrame::OnTimer", "save more log but size is unavailable autosave size, count:%d", moreFresh);
    if (!folder.empty())
        Save(ArchiveName(folder), moreFresh, false, true);
}

void CAutoSave::SizeReached()
{
    const std::string folder = Folder();
    if (!folder.empty())
        Save(ArchiveName(folder), kNewestCount, false, true);
}

// The extra files are swapped out so that the exporter can work on them without m_mutex. Whatever
// it leaves in the list goes back in front of files added meanwhile, keeping their order.
bool CAutoSave::Save(const std::string& path, int count, bool remote, bool automatic)
{
    std::vector<std::string> extra;
    {
        std::lock_guard lock(m_mutex);
        extra.swap(m_extraFiles);
    }
    // Read before the export, so data arriving while it runs counts towards the next check.
    const uint64_t stored = StoredSize();
    std::vector<std::string> listed;
    const int queued = m_exporter.SaveToLocal(path, &extra, false, count, remote ? 1 : 0, &listed);
    std::lock_guard lock(m_mutex);
    // A refused save leaves the dumps for the next one.
    m_extraFiles.insert(m_extraFiles.begin(), extra.begin(), extra.end());
    // Only a queued automatic save moves the baseline. The archived set is replaced, not extended,
    // so it holds just the logs of the latest such save.
    if (queued && automatic) {
        m_archived.clear();
        m_archived.insert(listed.begin(), listed.end());
        m_storedAtSave = stored;
    }
    return queued != 0;
}

void CAutoSave::RemoteSave(int kind, const std::string& path)
{
    std::string archive;
    if (kind == 1) {
        if (path.empty()) {
            ZLOG_AS(LL_WARNING, "CMainFrame::OnRPCSaveLog", "a save request without a path");
            CExporter::AnswerRemote(kRemoteAction, "no path given");
            return;
        }
        // With data folder "/d", the path "out/a.zip" becomes "/d/out/a.zip".
        archive = fs::path(path).is_absolute() ? path : m_options.dataDir + "/" + path;
    } else if (kind == 2) {
        std::string folder = Folder();
        if (folder.empty())
            folder = m_options.dataDir + "/autolog";
        archive = ArchiveName(folder);
    } else {
        // Other kinds are dropped without an answer.
        return;
    }
    // Checked before saving so that the requester gets the actual reason instead of the general
    // text sent when Save fails.
    const std::string problem = PrepareFolder(fs::path(archive).parent_path().string());
    if (!problem.empty()) {
        ZLOG_AS(LL_WARNING, "CMainFrame::OnRPCSaveLog", "Auto Save log to folder %s failed! %s", archive.c_str(),
                problem.c_str());
        CExporter::AnswerRemote(kRemoteAction, "cannot save log to " + archive + ": " + problem);
        return;
    }
    if (!Save(archive, kNewestCount, true, false)) {
        ZLOG_AS(LL_WARNING, "CMainFrame::OnRPCSaveLog", "Auto Save log to folder %s failed!", archive.c_str());
        CExporter::AnswerRemote(kRemoteAction, kNoLogsText);
    }
}

bool CAutoSave::SetSaveSizeAndFolder(int sizeMiB, const std::string& folder)
{
    if (folder.empty())
        return false;
    m_config.SetInt(kSizeKey, sizeMiB);
    m_config.SetText(kFolderKey, folder);
    m_config.SetBool(kAutoSaveKey, true);
    m_config.SetBool(kDelFilesKey, true);
    m_config.Flush();
    // Sent after the settings are flushed, so the configuration already holds the new values when
    // the request is handled.
    m_requests.EnableAutoSaveLog(1, sizeMiB, folder);
    if (m_options.disk)
        m_options.disk->EnableWork(true);
    auto* done = new CMsgIpcActionDone;
    done->m_action = kSizeAction;
    done->Post();
    // Gives up this function's reference; the message must not be used after it.
    done->DecRef();
    return true;
}

bool CAutoSave::SavesOnExit(bool online)
{
    return online && m_config.GetBool(kAutoSaveKey, false) && m_config.GetBool(kOnExitKey, false);
}

void CAutoSave::SaveOnExit()
{
    // Joins the timer thread, waiting out a check in progress, so no automatic save starts beside
    // this one.
    StopTimer();
    const std::string folder = Folder();
    if (folder.empty())
        return;
    MakeFolder(folder, "CMainFrame::AutoSaveLogOnExit");
    ZLOG_AS(LL_INFO, "CMainFrame::AutoSaveLogOnExit", "Save log on exit...");
    std::vector<std::string> extra;
    {
        std::lock_guard lock(m_mutex);
        extra.swap(m_extraFiles);
    }
    // The extras were taken out for good: unlike Save and SaveAs, nothing is put back afterwards.
    m_exporter.SaveDirectly(ArchiveName(folder), &extra);
}

void CAutoSave::SetAutoDeleteFolders(bool online)
{
    if (!online || !m_options.disk)
        return;
    CDiskManager& disk = *m_options.disk;
    const bool work = m_config.GetBool(kDelFilesKey, true);
    disk.AddWorkSpaceFolder(m_options.dataDir + "/omni_data", "otr");
    disk.AddWorkSpaceFolder(m_options.dataDir + "/omni_data", "lif");
    disk.AddWorkSpaceFolder(m_options.dataDir + "/RecvDump", "bin");
    disk.AddWorkSpaceFolder(m_options.dataDir + "/RecvDump", "tdf");
    // The folders are registered first and even when deletion is off. Both switches count as on
    // when their setting is absent.
    disk.EnableWork(work);
    disk.EnableLoopSaving(m_config.GetBool(kDelZipsKey, true));
}

// Takes and returns the extra files as Save does, but leaves the baseline alone, so the next size
// check still counts the logs saved here.
int CAutoSave::SaveAs(const std::string& chosenPath, bool announce)
{
    std::vector<std::string> extra;
    {
        std::lock_guard lock(m_mutex);
        extra.swap(m_extraFiles);
    }
    const int queued = m_exporter.SaveAs(chosenPath, &extra, announce);
    std::lock_guard lock(m_mutex);
    m_extraFiles.insert(m_extraFiles.begin(), extra.begin(), extra.end());
    return queued;
}

void CAutoSave::AddExtraFile(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_extraFiles.push_back(path);
}

std::vector<std::string> CAutoSave::ExtraFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_extraFiles;
}

int64_t CAutoSave::SizeLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_sizeLimit;
}

std::string CAutoSave::Folder() const
{
    std::lock_guard lock(m_mutex);
    return m_folder;
}

void CAutoSave::Stop()
{
    StopTimer();
}

bool CAutoSave::TimerRunning() const
{
    std::lock_guard lock(m_timerMutex);
    return m_timer.joinable();
}

uint64_t CAutoSave::Checks() const
{
    std::lock_guard lock(m_timerMutex);
    return m_checks;
}

// The count runs over the object's whole life and is not reset by a restart, so to await one more
// check pass Checks() + 1. Returns false on timeout.
bool CAutoSave::WaitForChecks(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_timerMutex);
    return m_timerCond.wait_for(lock, timeout, [&] { return m_checks >= count; });
}

void CAutoSave::StartTimer()
{
    std::lock_guard lock(m_timerMutex);
    if (m_timer.joinable())
        return;
    // An earlier StopTimer leaves this set, and the new loop would end at once.
    m_timerStop = false;
    // The period counts from the switch, not from when the thread gets to run.
    const uint64_t start = m_clock.NowMs();
    m_timer = std::thread([this, start] { TimerLoop(start); });
}

void CAutoSave::StopTimer()
{
    std::thread timer;
    {
        std::lock_guard lock(m_timerMutex);
        m_timerStop = true;
        // The thread is moved out and joined after the lock is released, because TimerLoop needs
        // m_timerMutex to finish; joining under it would deadlock.
        timer.swap(m_timer);
    }
    m_timerCond.notify_all();
    if (timer.joinable())
        timer.join();
}

void CAutoSave::TimerLoop(uint64_t start)
{
    CThreadName::SetCurrent("AutoSaveTimer");
    std::unique_lock lock(m_timerMutex);
    uint64_t next = start + m_options.periodMs;
    while (!m_timerStop) {
        const uint64_t now = m_clock.NowMs();
        if (now < next) {
            // The wait can end early, so the loop tests the stop flag and the time again before
            // checking.
            m_clock.Wait(m_timerCond, lock, next - now);
            continue;
        }
        // Released for the check, which may take long, so that StopTimer and the getters are not
        // held up.
        lock.unlock();
        try {
            SizeCheck();
        } catch (const std::exception& e) {
            ZLOG_AS(LL_ERROR, "CMainFrame::OnTimer", "size check failed: %s", e.what());
        }
        lock.lock();
        ++m_checks;
        m_timerCond.notify_all();
        // Counted from the end of the check, so slow checks do not pile up: with a period of 30000
        // ms, one taking 5000 puts the next start 35000 after its own.
        next = m_clock.NowMs() + m_options.periodMs;
    }
}
