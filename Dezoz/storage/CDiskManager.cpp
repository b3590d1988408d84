/*
 * Keeps the newest log files of each registered folder and passes the older ones to the job pool
 * for deletion. A background thread waits one period and then makes a pass: it lists the folders,
 * leaves out files open for writing, sorts the rest by write time and queues the excess, then does
 * the same by count for the list of zip logs. The thread runs while at least one of two switches
 * is on. The registry of open files is shared with the queued jobs, which look into it again
 * before deleting.
 */
#include "CDiskManager.h"

#include "CDelFileJob.h"
#include "CJobManager.h"
#include "COpenFileRegistry.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "platform/CReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kDeletionPriority = 1;

// Falls back to the default count on an error, so a broken configuration does not keep the manager
// from being created.
int ReadThresholdCount()
{
    try {
        return CXMLAdapter::Instance().GetInt("Common\\DumpFileCount", CDiskManager::kDefaultThresholdCount);
    } catch (const std::exception& e) {
        ZLOG_ERROR("cannot read the configuration, keeping %d files: %s", CDiskManager::kDefaultThresholdCount, e.what());
        return CDiskManager::kDefaultThresholdCount;
    }
}

} // namespace

CDiskManager* CDiskManager::Instance()
{
    // The pool is made first, so it outlives the disk manager at exit.
    static CDiskManager instance(*CJobManager::Instance(), ReadThresholdCount(), {}, ProcessOpenFiles());
    return &instance;
}

// One registry for the whole process, held by shared_ptr so that a queued job can keep it alive on
// its own.
std::shared_ptr<COpenFileRegistry> CDiskManager::ProcessOpenFiles()
{
    static const auto registry = std::make_shared<COpenFileRegistry>();
    return registry;
}

CDiskManager::CDiskManager(CJobManager& pool, int thresholdCount, Waiter waiter,
                           std::shared_ptr<COpenFileRegistry> openFiles)
    : CThread("DiskManager"),
      m_pool(pool),
      m_waiter(std::move(waiter)),
      m_thresholdCount(thresholdCount),
      m_openFiles(openFiles ? std::move(openFiles) : std::make_shared<COpenFileRegistry>())
{
    // The default waiter sleeps on the wake event, so a stop request ends the wait early instead
    // of after a full period.
    if (!m_waiter)
        m_waiter = [](CEvent& wake, std::chrono::milliseconds period) { wake.Wait(period); };
}

CDiskManager::~CDiskManager()
{
    // The thread uses this object's members, so it must have ended before they are destroyed.
    StopAndWait();
}

void CDiskManager::AddWorkSpaceFolder(const std::string& folder, const std::string& extension)
{
    std::lock_guard lock(m_foldersMutex);
    // emplace does not overwrite: the first folder registered for an extension stays.
    m_folders.emplace(extension, folder);
}

void CDiskManager::EnableWork(bool on)
{
    // The flag is stored first, because GetThreadState decides from the flags whether the thread
    // should run.
    m_work = on;
    GetThreadState();
}

void CDiskManager::EnableLoopSaving(bool on)
{
    m_loopSaving = on;
    GetThreadState();
}

void CDiskManager::AddZipLogFile(const std::string& path)
{
    std::lock_guard lock(m_zipMutex);
    // New paths go to the back, so the front is the oldest, which OldZipLogs relies on.
    m_zipLogs.push_back(path);
}

void CDiskManager::AddOpenFile(const std::string& path)
{
    m_openFiles->Add(path);
}

void CDiskManager::RemoveOpenFile(const std::string& path)
{
    m_openFiles->Remove(path);
}

// Brings the thread in line with the two switches. The mutex covers both the check and the start
// or stop, so two callers cannot both find it stopped and create it twice.
void CDiskManager::GetThreadState()
{
    std::lock_guard lock(m_threadMutex);
    if (m_work || m_loopSaving) {
        if (!IsRunning())
            Create(); // clears the wake (stop) event
    } else if (IsRunning()) {
        StopThread(true);
    }
}

void CDiskManager::Process()
{
    while (!m_stop) {
        // The wait comes first, so the first pass runs one period after the start and not at once.
        m_waiter(m_stopEvent, kPassPeriod);
        if (m_stop)
            break; // switched off or shutting down: no pass on the way out
        try {
            CheckStatistic();
        } catch (...) {
            // A failed pass is only logged: the exception must not leave the thread's function,
            // and the next period tries again.
            ZLOG_WARNING("check disk statistic failed. error:%d", errno);
        }
    }
}

void CDiskManager::CheckStatistic()
{
    // Read once, so every folder in this pass is held to the same count even if the setting
    // changes meanwhile.
    const int keep = m_thresholdCount.load();
    if (m_work) {
        std::map<std::string, std::string> folders;
        {
            std::lock_guard lock(m_foldersMutex);
            // Works on a copy, so AddWorkSpaceFolder need not wait while folders are listed.
            folders = m_folders;
        }
        for (const auto& [extension, folder] : folders)
            QueueDeletion(OldFilesOf(folder, extension, keep));
    }
    // Stands outside the work switch, as OldZipLogs checks the loop-saving switch itself.
    QueueDeletion(OldZipLogs(keep));
}

std::list<std::string> CDiskManager::OldFilesOf(const std::string& folder, const std::string& extension,
                                                int keep) const
{
    // A negative count deletes nothing. It must be caught before the casts to size_t below, which
    // would turn it into a huge number.
    if (keep < 0)
        return {};
    std::vector<std::string> listed;
    FileUtils::EnumFile(folder, listed, 0, extension);

    struct Entry {
        timespec written;
        std::string path;
    };
    std::vector<Entry> entries;
    entries.reserve(listed.size());
    for (auto& path : listed) {
        if (m_openFiles->Contains(path))
            continue; // being written: neither counted nor deleted
        struct stat st{};
        if (stat(path.c_str(), &st) != 0) {
            // Gone or unreadable: leave it out and go on, so the newest N of the rest are still known.
            ZLOG_ERROR("FindFirstFile() Fail! ErrCode: %d", errno);
            continue;
        }
        // path is moved away here, so this has to stay after the stat call that still needs it.
        entries.push_back({st.st_mtim, std::move(path)});
    }
    // Also keeps the subtraction below from wrapping around. With 7 files and keep 5 the excess is
    // 2, and the two oldest are returned.
    if (entries.size() <= static_cast<size_t>(keep))
        return {};
    // Oldest first; files written within the same instant are ordered by path.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.written.tv_sec != b.written.tv_sec)
            return a.written.tv_sec < b.written.tv_sec;
        if (a.written.tv_nsec != b.written.tv_nsec)
            return a.written.tv_nsec < b.written.tv_nsec;
        return a.path < b.path;
    });
    std::list<std::string> old;
    const size_t excess = entries.size() - static_cast<size_t>(keep);
    for (size_t i = 0; i < excess; ++i)
        old.push_back(std::move(entries[i].path));
    return old;
}

std::list<std::string> CDiskManager::OldZipLogs(int keep)
{
    std::list<std::string> old;
    if (keep < 0)
        return old;
    // The switch is read and the lock taken anew for each path, so switching off stops the loop
    // midway and AddZipLogFile can get in between.
    while (m_loopSaving) {
        std::lock_guard lock(m_zipMutex);
        if (m_zipLogs.size() <= static_cast<size_t>(keep))
            break;
        old.push_back(std::move(m_zipLogs.front()));
        // The path leaves the list before its file is deleted, so a later pass does not queue it
        // again.
        m_zipLogs.pop_front();
    }
    return old;
}

void CDiskManager::QueueDeletion(std::list<std::string> paths)
{
    if (paths.empty())
        return;
    // The job takes its own share of the registry and does not depend on this object's lifetime.
    if (!m_pool.AddJob(std::make_unique<CDelFileJob>(std::move(paths), m_openFiles), nullptr, kDeletionPriority))
        ZLOG_WARNING("the job pool has stopped; old files stay until the next start");
}

// Searches each folder with its subfolders and returns how many files were really removed. An
// error ends the search of that folder only, and the next one is still visited.
size_t CDiskManager::RemoveStaleTemps(const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    size_t removed = 0;
    for (const std::string& folder : folders) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            if (!CReplacingFile::IsTempName(it->path().filename().string()))
                continue;
            // Matching the name is not enough: a temporary file still held by a living writer is
            // refused here and not counted.
            if (CReplacingFile::RemoveIfStale(path)) {
                ZLOG_NOTICE("Delete stale temporary file %s.", path.c_str());
                ++removed;
            }
        }
        // A folder that does not exist has nothing to clean and gives no warning.
        if (ec && ec != std::errc::no_such_file_or_directory)
            ZLOG_WARNING("Looking for stale temporary files in %s failed: %s", folder.c_str(), ec.message().c_str());
    }
    return removed;
}

int CDiskManager::RecentFileCount(const CDiskManager* manager, int wanted)
{
    // While old files are being deleted, no more than the threshold can be counted on: wanted 10
    // with a threshold of 5 gives 5. With no manager, or one that is not enabled, wanted is
    // returned unchanged.
    if (manager && manager->Enable())
        return std::min(wanted, manager->GetThresholdCount());
    return wanted;
}
