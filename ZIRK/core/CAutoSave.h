#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CDiskManager;
class CExporter;
class CImcBulidIn;
class CXMLAdapter;
class IClock;

// When the main program saves logs by itself: automatic saving of what was captured once it
// passes a size limit, saves asked for by an outside tool over IMC (6053, and 6065 for the
// size and folder), the save at exit, and the workspace folders of automatic deletion. The
// packing is the exporter's (CExporter).
//
// Settings: Common\AutoSave, Common\MaxSaveFileSize (MiB, 100), Common\AutoSaveFolder,
// Common\AutoSaveOnExit, Common\AutoDelOldFiles, Common\AutoDelOldZipLogFiles.
// Archive names: "<folder>/<local time %Y%m%d_%H%M%S>.zip". A remote path that is not absolute
// lies below the data folder; a remote save without a path goes to the auto-save folder, or
// to "autolog" below the data folder.
//
// The size check counts only what was captured since the last automatic save: the logs it
// did not archive, and the device link's stored data above its figure at that save.
//
// Threads: the size check runs on the "AutoSaveTimer" thread, one at a time, every period
// of the clock while auto-save is on; everything else on the caller's thread (the window's).
// State shared with the check is under a mutex. The timer is switched on and off from one
// thread; Stop (or the destructor) joins it.
class CAutoSave {
public:
    static constexpr uint32_t kPeriodMs = 30000;
    static constexpr uint64_t kMiB = 1048576;
    static constexpr int kNewestCount = 20;
    static constexpr int kMoreCount = 100;
    static constexpr int64_t kLowSpaceGiB = 10;
    // The configuration keys of the auto-save settings (the options dialog writes them too).
    static constexpr const char* kAutoSaveKey = "Common\\AutoSave";
    static constexpr const char* kSizeKey = "Common\\MaxSaveFileSize";
    static constexpr const char* kFolderKey = "Common\\AutoSaveFolder";
    static constexpr const char* kOnExitKey = "Common\\AutoSaveOnExit";
    static constexpr const char* kDelFilesKey = "Common\\AutoDelOldFiles";
    static constexpr const char* kDelZipsKey = "Common\\AutoDelOldZipLogFiles";
    static constexpr const char* kRemoteAction = "Save log";
    static constexpr const char* kSizeAction = "SetSaveSizeAndFolder";
    static constexpr const char* kNoLogsText = "can't get original log files or exception occurred.";

    struct Options {
        std::string dataDir;          // "autolog", omni_data and RecvDump lie below it
        CDiskManager* disk = nullptr; // automatic deletion; null: none
        std::function<bool()> dumping; // true while a RAM dump is captured: no size check
        // The device link's stored data in bytes; empty when no library is loaded.
        std::function<uint64_t()> storedDumpSize;
        // Bytes free to the user on the folder's volume, -1 when unreadable; empty: statvfs.
        std::function<int64_t(const std::string& folder)> freeSpace;
        uint32_t periodMs = kPeriodMs;
    };

    // requests: the Logger's logs and the main window's auto-save state (IMC).
    CAutoSave(CXMLAdapter& config, CImcBulidIn& requests, CExporter& exporter, IClock& clock, Options options);
    ~CAutoSave();
    CAutoSave(const CAutoSave&) = delete;
    CAutoSave& operator=(const CAutoSave&) = delete;

    // Start-up: reads the settings and posts IMC 6050, which comes back as OnAutoSaveLog.
    void LoadSettings();
    // IMC 6050 (WM_USER+209): on starts the timer (once), makes the folder and warns below
    // 10 GiB free; off stops it. Limit and folder stay. Returns whether auto-save is on.
    bool OnAutoSaveLog(int enable, int sizeMiB, const std::string& folder);
    // One tick of the timer: the size check.
    void SizeCheck();
    // WM_USER+210: the limit was passed; the newest 20 go to an archive in the folder.
    void SizeReached();
    // IMC 6053 (WM_USER+212): kind 1 with the path given, 2 without one.
    void RemoteSave(int kind, const std::string& path);
    // IMC 6065 (WM_USER+217); false (and no answer) for an empty folder.
    bool SetSaveSizeAndFolder(int sizeMiB, const std::string& folder);
    // Whether this exit saves the log (online, auto-save and save-on-exit on).
    bool SavesOnExit(bool online);
    // The save at exit, on the caller's thread; nothing without a folder.
    void SaveOnExit();
    // Start-up, online only: the workspace folders and switches of automatic deletion.
    void SetAutoDeleteFolders(bool online);
    // The save dialog's path, with the extra files (see CExporter::SaveAs).
    int SaveAs(const std::string& chosenPath, bool announce);

    // The extra-files list: RAM dumps of the run, taken by the next save.
    void AddExtraFile(const std::string& path);
    std::vector<std::string> ExtraFiles() const;

    void Stop();
    bool TimerRunning() const;
    // Size checks the timer ran so far; WaitForChecks waits (real time) until there are count.
    uint64_t Checks() const;
    bool WaitForChecks(uint64_t count, std::chrono::milliseconds timeout) const;
    int64_t SizeLimit() const;
    std::string Folder() const;

    static std::string ArchiveName(const std::string& folder);
    // Why no archive can be made in the folder ("" when it exists or was made): the nearest
    // existing folder above it is missing, not a folder or not writable.
    static std::string PrepareFolder(const std::string& folder);
    static int64_t FreeBytes(const std::string& folder);

private:
    // A save of count logs to the path; automatic saves move the size check's baseline.
    bool Save(const std::string& path, int count, bool remote, bool automatic);
    void StartTimer();
    void StopTimer();
    void TimerLoop(uint64_t start);
    void WarnOnLowSpace(const std::string& folder);
    uint64_t StoredSize() const;

    CXMLAdapter& m_config;
    CImcBulidIn& m_requests;
    CExporter& m_exporter;
    IClock& m_clock;
    Options m_options;

    mutable std::mutex m_mutex;                // the state below
    int64_t m_sizeLimit = 100;                 // MiB
    std::string m_folder;
    std::vector<std::string> m_extraFiles;
    std::set<std::string> m_archived;          // logs the last automatic save took
    uint64_t m_storedAtSave = 0;

    mutable std::mutex m_timerMutex;
    mutable std::condition_variable m_timerCond;
    std::thread m_timer;
    bool m_timerStop = false;
    uint64_t m_checks = 0;
};
