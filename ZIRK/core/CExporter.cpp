/*
 * Turns a save request into an export job and reports how it ended. SaveAs feeds SaveToLocal,
 * which lists the logs, builds the job and queues it; the pool later calls OnJobComplete, which
 * ends the wait notice, shows the box, registers the archive and answers a remote requester.
 * SaveDirectly shares the listing and job building but runs the job itself and does not go through
 * OnJobComplete. The mutex keeps two saves from listing and queueing at once, while the announce
 * and owner flags are atomic because they are also used outside it.
 */
#include "CExporter.h"

#include "CExportManager.h"
#include "CFramePostsLink.h"

#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "storage/CDiskManager.h"
#include "storage/CJobManager.h"

#include <cerrno>
#include <deque>

namespace {

constexpr const char* kSaveToLocal = "CExporter::SaveToLocal";

void PostSyncSaveInfo(const std::string& zipPath)
{
    auto* message = new CMsgSyncSaveInfo(zipPath);
    message->Post();
    message->DecRef();
}

} // namespace

CExporter::CExporter(CJobManager& pool, CExportManager& manager, CFramePostsLink& window, INotifier& notifier,
                     JobOptions options, std::function<bool()> online, CDiskManager* disk)
    : m_pool(pool), m_manager(manager), m_window(window), m_notifier(notifier), m_options(std::move(options)),
      m_online(std::move(online)), m_disk(disk)
{
}

CExporter::~CExporter()
{
    // Queued jobs hold this object as their completion target, so the pool has to stop while the
    // members still exist. The pool is only referenced here and must outlive the exporter.
    m_pool.Stop();
}

std::string CExporter::DefaultFileName(std::time_t when)
{
    std::tm local{};
    // The variant with a caller's buffer, so threads do not share a result. The name comes to 15
    // characters for a four-digit year, well within the 32.
    localtime_r(&when, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d_%H%M%S", &local);
    return name;
}

std::string CExporter::TrimFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot within a folder name is no extension. "/my.dir/run  .zip" becomes "/my.dir/run.zip",
    // and "/my.dir/run  " becomes "/my.dir/run", with the dot position set to the end of the path.
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    size_t end = dot;
    while (end > nameStart && path[end - 1] == ' ')
        --end;
    return path.substr(0, end) + path.substr(dot);
}

void CExporter::AnswerRemote(const std::string& action, const std::string& result)
{
    auto* done = new CMsgIpcActionDone;
    done->m_action = action;
    done->m_result = result;
    done->Send();
    done->DecRef();
}

int CExporter::SaveAs(const std::string& chosenPath, std::vector<std::string>* extraFiles, bool announce)
{
    // Both flags outlast this call and apply to later saves by any route; m_ownerKnown is not
    // cleared again.
    m_announce = announce;
    m_ownerKnown = true;
    return SaveToLocal(TrimFileName(chosenPath), extraFiles, true, kDefaultCount, 0);
}

int CExporter::GetFilesList(std::vector<std::string>& list, int count)
{
    // Calling an empty std::function would throw, so a missing online test counts as offline.
    m_manager.GetOmnitraceName(list, count, m_online && m_online(), m_disk);
    if (list.empty()) {
        ZLOG_AS(LL_ERROR, "CExporter::GetFilesList", "Don't get otr log files, please check.");
        return 0;
    }
    return 1;
}

std::unique_ptr<CExportJob> CExporter::MakeJob(const std::string& zipPath, std::vector<std::string> logs,
                                               std::vector<std::string>* extraFiles)
{
    // m_options is called for each job, so a changed setting takes effect at the next save.
    auto job = std::make_unique<CExportJob>(zipPath, std::move(logs), m_manager, m_options());
    if (extraFiles && !extraFiles->empty()) {
        // The explicit clear is needed because a moved-from vector has no guaranteed content. The
        // caller's list is empty afterwards, also when the pool then refuses the job.
        job->m_extraFiles = std::move(*extraFiles);
        extraFiles->clear();
    }
    return job;
}

// The return value tells only that the job was queued; how the export went is known in
// OnJobComplete.
int CExporter::SaveToLocal(const std::string& zipPath, std::vector<std::string>* extraFiles, bool notice, int count,
                           int remote, std::vector<std::string>* listed)
{
    if (zipPath.empty())
        return 0;
    std::lock_guard lock(m_mutex);
    try {
        std::vector<std::string> logs;
        if (!GetFilesList(logs, count))
            return 0;
        if (m_announce)
            PostSyncSaveInfo(zipPath);
        if (listed)
            *listed = logs;
        // The logs are copied into the job, since the list is used again for the cache message
        // after queueing.
        auto job = MakeJob(zipPath, logs, extraFiles);
        job->m_remote = remote;
        job->m_notice = notice;
        // Posted before the job is queued: a quick worker could otherwise post the ending notice 2
        // ahead of this 1.
        if (notice && m_ownerKnown)
            PostSaveWait(1);
        // Runs before the new job is added, so the re-queued ones keep their place ahead of it,
        // and the new one goes without index files as well.
        if (PileUp())
            job->m_skipIndex = 1;
        if (m_pool.AddJob(std::move(job), this, kPriority) == 0) {
            // A stopped pool: the requester hears of the failure instead of nothing.
            ZLOG_AS(LL_WARNING, kSaveToLocal, "the job pool refused the export of %s", zipPath.c_str());
            // A refused job does not reach OnJobComplete, so the wait begun above has to be ended
            // here.
            if (notice && m_ownerKnown)
                PostSaveWait(2);
            return 0;
        }
        CExportManager::PostEraseFileCaching(logs);
        return 1;
    } catch (...) {
        ZLOG_AS(LL_WARNING, kSaveToLocal, "Save local error:%d", errno);
        return 0;
    }
}

bool CExporter::PileUp()
{
    const size_t waiting = m_pool.GetQueueLength(kPriority);
    const size_t running = m_pool.GetRunningCount();
    // The first test also keeps the unsigned difference from wrapping. 7 waiting and 2 running
    // differ by 5 and apply the rule; 6 and 2 differ by 4 and do not.
    if (waiting <= running || waiting - running <= 4)
        return false;
    std::deque<JobInfo> queued;
    // The jobs leave the queue before their flag is set, so no worker can start one in the
    // meantime. Jobs of another type are put back unchanged.
    m_pool.TakeQueuedJobs(queued);
    for (JobInfo& info : queued) {
        if (auto* exportJob = dynamic_cast<CExportJob*>(info.job.get()))
            exportJob->m_skipIndex = 1;
        m_pool.AddJob(std::move(info.job), this, kPriority);
    }
    // The moves emptied the entries but did not remove them, so size() still gives the number of
    // jobs taken.
    ZLOG_AS(LL_NOTICE, kSaveToLocal, "%zu waiting exports queued again without index files", queued.size());
    return true;
}

// Blocks until the job is done and holds the mutex throughout, so other saves wait. The caller
// gets 1 once the job has run, even if no archive came of it; that case is only logged.
int CExporter::SaveDirectly(const std::string& zipPath, std::vector<std::string>* extraFiles)
{
    if (zipPath.empty())
        return 0;
    std::lock_guard lock(m_mutex);
    try {
        std::vector<std::string> logs;
        if (!GetFilesList(logs, kDefaultCount))
            return 0;
        if (m_announce)
            PostSyncSaveInfo(zipPath);
        auto job = MakeJob(zipPath, std::move(logs), extraFiles);
        if (m_ownerKnown)
            PostSaveWait(1);
        const bool done = job->DoWork();
        if (m_ownerKnown)
            PostSaveWait(2);
        if (!done)
            ZLOG_AS(LL_WARNING, "CExporter::SaveDirectly", "no archive came to %s", zipPath.c_str());
        return 1;
    } catch (...) {
        ZLOG_AS(LL_WARNING, "CExporter::SaveDirectly", "Save log error:%d", errno);
        return 0;
    }
}

void CExporter::OnJobComplete(int, bool success, CJob* job)
{
    // A null job or one of another type gives null here and is ignored.
    auto* exportJob = dynamic_cast<CExportJob*>(job);
    if (!exportJob)
        return;
    // success is the pool's: false when the job threw, else whether the archive was made.
    const Outcome outcome = OutcomeOf(success, exportJob->Failures());
    if (exportJob->m_notice) {
        // The wait is ended before the box is requested. m_notice belongs to the job, m_ownerKnown
        // to the exporter.
        if (m_ownerKnown)
            PostSaveWait(2);
        // The notifier shows it on the user-interface thread; this worker does not wait.
        m_notifier.ShowMessage(outcome.box, "Info", outcome.icon);
    }
    // Only an archive that exists can grow old; the job writes it at its archive path.
    if (m_disk && success)
        m_disk->AddZipLogFile(exportJob->ArchivePath());
    if (exportJob->m_remote)
        AnswerRemote(kRemoteAction, outcome.remote);
}

// Builds two texts from the same failures: the box stops after kListedFailures and counts the
// rest, the remote answer names them all. With 10 failures the box lists 8 and adds "... and 2
// more". Without an archive the result is a failure even if the list is empty.
CExporter::Outcome CExporter::OutcomeOf(bool archived, const std::vector<CExportJob::Failure>& failures)
{
    // The one case with an empty remote text, which the requester reads as success.
    if (archived && failures.empty())
        return {kCompleted, INotifier::Information, ""};
    std::string lines, remote;
    for (size_t i = 0; i < failures.size(); ++i) {
        const std::string line = failures[i].file + ": " + failures[i].reason;
        // The leading blank separates the first entry from the fixed text put in front below;
        // later entries are joined with "; ".
        remote += (i ? "; " : " ") + line;
        if (i < kListedFailures)
            lines += "\n" + line;
    }
    if (failures.size() > kListedFailures)
        lines += "\n... and " + std::to_string(failures.size() - kListedFailures) + " more (see the trace log)";
    if (!archived)
        return {kFailed + lines, INotifier::Warning, kRemoteFailure + remote};
    return {"Save Log completed, but not everything is in the archive:" + lines,
            INotifier::Warning, kRemoteIncomplete + remote};
}

void CExporter::PostSaveWait(int notice)
{
    m_window.With([notice](IMainFramePosts& w) { w.PostSaveWait(notice); });
}
