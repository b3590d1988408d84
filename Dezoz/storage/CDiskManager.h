#pragma once
#include "core/CThread.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CJobManager;
class COpenFileRegistry;

// Keeps the workspace folders small: a "DiskManager" thread wakes every five minutes,
// keeps the newest N files of each registered folder's extension and the newest N of the
// zipped logs reported to it, and hands the older ones to a deletion job on the job pool.
// Files registered as open for writing are never counted or deleted. At start-up it also
// removes the temporary files that replacing writers (CReplacingFile) left when they died.
class CDiskManager : public CThread {
public:
    static constexpr std::chrono::milliseconds kPassPeriod{300000};
    static constexpr int kDefaultThresholdCount = 50;
    // How the thread waits for its next pass: on the wake event, at most the period.
    // Tests replace it so that they need not sit through real periods.
    using Waiter = std::function<void(CEvent& wake, std::chrono::milliseconds period)>;

    // The core library's disk manager: deletes on the core library's job pool, N from
    // the configuration (Common\DumpFileCount).
    static CDiskManager* Instance();

    // openFiles: the registry of files held open for writing; null gives the manager its own.
    CDiskManager(CJobManager& pool, int thresholdCount, Waiter waiter = {},
                 std::shared_ptr<COpenFileRegistry> openFiles = {});
    ~CDiskManager() override;

    // The first folder registered for an extension text stays.
    void AddWorkSpaceFolder(const std::string& folder, const std::string& extension);
    void EnableWork(bool on);
    void EnableLoopSaving(bool on);
    bool Enable() const { return m_work.load(); }
    bool IsLoopSaving() const { return m_loopSaving.load(); }
    int GetThresholdCount() const { return m_thresholdCount.load(); }
    void SetThresholdCount(int count) { m_thresholdCount = count; }
    void AddZipLogFile(const std::string& path);
    // How many recent files a viewer offers: wanted, or the threshold when automatic deletion
    // is on and keeps fewer (older files are about to go). manager may be null.
    static int RecentFileCount(const CDiskManager* manager, int wanted);

    // Writers of live logs, index files and dumps register them while they write.
    void AddOpenFile(const std::string& path);
    void RemoveOpenFile(const std::string& path);
    // The registry the core library's disk manager checks, for writers that register
    // without making the disk manager (which reads the configuration).
    static std::shared_ptr<COpenFileRegistry> ProcessOpenFiles();

    // One clean-up pass; normally run by the thread.
    void CheckStatistic();

    // The start-up clean-up: removes, in the folders and their sub-folders, the temporary
    // files of replacing writers ("<name>.zirk-XXXXXX") that no living writer holds, and
    // nothing else. Runs on the caller's thread; returns how many were removed.
    static size_t RemoveStaleTemps(const std::vector<std::string>& folders);

protected:
    void Process() override;

private:
    void GetThreadState();
    std::list<std::string> OldFilesOf(const std::string& folder, const std::string& extension, int keep) const;
    std::list<std::string> OldZipLogs(int keep);
    void QueueDeletion(std::list<std::string> paths);

    CJobManager& m_pool;
    Waiter m_waiter;
    mutable std::mutex m_foldersMutex;
    std::map<std::string, std::string> m_folders; // extension text -> folder
    std::atomic<int> m_thresholdCount;
    std::mutex m_zipMutex;
    std::deque<std::string> m_zipLogs; // oldest first
    std::atomic<bool> m_loopSaving{false};
    std::atomic<bool> m_work{false};
    std::mutex m_threadMutex; // one thread check at a time
    std::shared_ptr<COpenFileRegistry> m_openFiles;
};
