#pragma once
#include "CExportJob.h"

#include "core/INotifier.h"
#include "storage/IJob.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDiskManager;
class CExportManager;
class CFramePostsLink;
class CJobManager;

// The one way the main program saves logs into a zip archive: it lists the logs to export
// (CExportManager::GetOmnitraceName), makes a CExportJob and queues it on the program's own
// job pool at priority 1, or runs it on the caller's thread (SaveDirectly, at exit).
//
// Save-wait notices (WM_USER+200 through the window link): 1 when a save that asked for one
// begins, 2 when it ends. The notice travels with its job (CExportJob::m_notice), so a job
// that the pile-up rule re-queued still ends its dialog and shows its box. The completion box
// (caption "Info") goes through the process's notifier, which shows it on the user-interface
// thread; it is never shown from the worker. Every finished job's archive is registered with
// the disk manager; a remote requester (m_remote) gets IMC 6066 from the job's real result.
//
// The box and the remote answer tell the whole outcome: "Save Log completed!" only when every
// step succeeded; a warning that names each failed step's file and reason when the archive
// was made without them; "Save Log failed!" (with the reasons) when no archive was made.
//
// Threads: SaveAs, SaveToLocal and SaveDirectly on any thread, one at a time (a mutex held
// for their whole length); OnJobComplete on the pool worker that ran the job. The destructor
// stops the pool, so no completion arrives after it.
class CExporter : public IJob {
public:
    static constexpr int kPriority = 1;
    static constexpr int kDefaultCount = 20;
    static constexpr const char* kRemoteAction = "Save log";
    static constexpr const char* kRemoteFailure = "save log failed!";
    static constexpr const char* kRemoteIncomplete = "save log incomplete!";
    static constexpr const char* kCompleted = "Save Log completed!";
    static constexpr const char* kFailed = "Save Log failed!";
    // The failed steps a box lists; the rest are counted (the trace log has them all).
    static constexpr size_t kListedFailures = 8;

    // What the user and a remote requester are told of an export.
    struct Outcome {
        std::string box;
        INotifier::Icon icon = INotifier::Information;
        std::string remote; // empty: success
    };
    static Outcome OutcomeOf(bool archived, const std::vector<CExportJob::Failure>& failures);

    // Makes the job's options at each save (the archiver setting may have changed).
    using JobOptions = std::function<CExportJob::Options()>;

    // disk may be null (no automatic deletion, no archive registration). The notifier shows
    // the outcome boxes (it is called on the pool's threads and must not wait).
    CExporter(CJobManager& pool, CExportManager& manager, CFramePostsLink& window, INotifier& notifier,
              JobOptions options, std::function<bool()> online, CDiskManager* disk);
    ~CExporter() override;
    CExporter(const CExporter&) = delete;
    CExporter& operator=(const CExporter&) = delete;

    // Where the saving's boxes go (the automatic saving's as well).
    INotifier& Notifier() { return m_notifier; }

    // The save dialog's answer: the chosen path less the blanks that end its file name. The
    // announce flag and the owner (save-wait notices) are set; then SaveToLocal with notice, 20.
    int SaveAs(const std::string& chosenPath, std::vector<std::string>* extraFiles, bool announce);
    // Lists and queues; 1 when queued, 0 when nothing was done (no path, no logs, the pool
    // refused the job). The extra files move into the job once it is made; listed (optional)
    // receives the logs the job got.
    int SaveToLocal(const std::string& zipPath, std::vector<std::string>* extraFiles, bool notice, int count,
                    int remote, std::vector<std::string>* listed = nullptr);
    // Lists the newest 20 and exports them on the calling thread; 1 when it ran.
    int SaveDirectly(const std::string& zipPath, std::vector<std::string>* extraFiles);
    // The logs to export; 1 when the list is not empty.
    int GetFilesList(std::vector<std::string>& list, int count);

    void OnJobComplete(int id, bool success, CJob* job) override;

    bool AnnounceFlag() const { return m_announce.load(); }
    bool OwnerKnown() const { return m_ownerKnown.load(); }

    // The save dialog's default name: the local time as "%Y%m%d_%H%M%S".
    static std::string DefaultFileName(std::time_t when);
    // The path with the blanks at the end of its file name (before the extension) dropped.
    static std::string TrimFileName(const std::string& path);
    // IMC 6066 to the remote command service, sent; an empty result means success.
    static void AnswerRemote(const std::string& action, const std::string& result);

private:
    std::unique_ptr<CExportJob> MakeJob(const std::string& zipPath, std::vector<std::string> logs,
                                        std::vector<std::string>* extraFiles);
    // The pile-up rule: when the waiting exports outnumber the running ones by five or more,
    // they are all re-queued without index files, ahead of the new one. True when applied.
    bool PileUp();
    void PostSaveWait(int notice);

    CJobManager& m_pool;
    CExportManager& m_manager;
    CFramePostsLink& m_window;
    INotifier& m_notifier;
    JobOptions m_options;
    std::function<bool()> m_online;
    CDiskManager* m_disk;
    std::atomic<bool> m_announce{true};
    std::atomic<bool> m_ownerKnown{false};
    std::mutex m_mutex;
};
