/*
 * Runs one background thread that turns snapshots into a bookmark file and batches of requests
 * into bookmark records. Callers put work into m_pending or m_batches under m_mutex and signal
 * m_wake; Run takes one item at a time, works on it with the lock released, then signals m_idle.
 * Results and refused paths are stored under the same mutex before the sink is told, so the owner
 * finds them with TakeBatchResults or Refused.
 */
#include "CBookmarkWorker.h"

#include "IBookmarkStoreMessages.h"
#include "core/CLog.h"
#include "core/IWorkerEventSink.h"
#include "platform/CFile.h"
#include "platform/CReplacingFile.h"
#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"
#include "storage/CLogRecordReader.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <cinttypes>
#include <utility>

CBookmarkWorker::CBookmarkWorker(IWorkerEventSink& sink) : m_sink(sink)
{
    m_thread = std::thread([this] { Run(); });
}

// A batch already being read is finished and its result still posted, so the sink must outlive
// this object.
CBookmarkWorker::~CBookmarkWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_batches.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CBookmarkWorker::Write(Snapshot snapshot)
{
    std::optional<Snapshot> replaced; // freed after the lock
    {
        std::lock_guard lock(m_mutex);
        // Assigning instead of exchanging would destroy the old snapshot's records while m_mutex
        // is held.
        replaced = std::exchange(m_pending, std::move(snapshot));
    }
    m_wake.notify_all();
}

void CBookmarkWorker::Read(Batch batch)
{
    {
        std::lock_guard lock(m_mutex);
        m_batches.push_back(std::move(batch));
    }
    m_wake.notify_all();
}

// Hands over all waiting results at once. If two batches finish before the first call, that call
// gets both and the call for the second notice gets an empty vector.
std::vector<CBookmarkWorker::BatchResult> CBookmarkWorker::TakeBatchResults()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_results, {});
}

std::string CBookmarkWorker::Refused()
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void CBookmarkWorker::ClearRefused()
{
    std::lock_guard lock(m_mutex);
    m_refused.clear();
}

bool CBookmarkWorker::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // m_busy covers the time when Run has taken an item out and works on it unlocked: nothing is
    // queued then, though work is still going on.
    return m_idle.wait_for(lock, timeout, [this] { return !m_busy && !m_pending && m_batches.empty(); });
}

void CBookmarkWorker::Run()
{
    CThreadName::SetCurrent("BookmarkStore");
    CThreadPriority::SetCurrentBulk();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending || !m_batches.empty(); });
        // A snapshot goes first: it is what the user sees saved, and the last one is written
        // also when stopping. What was written or read is freed before the lock is taken
        // again: freeing 100,000 records at this thread's lower priority must not keep the
        // user-interface thread waiting for the lock.
        if (m_pending) {
            // Exchanged with nullopt because a moved-from optional still holds a value: m_pending
            // would stay set and the emptied snapshot would be written next.
            std::optional<Snapshot> snapshot = std::exchange(m_pending, std::nullopt);
            m_busy = true;
            lock.unlock();
            WriteFile(*snapshot);
            snapshot.reset();
            lock.lock();
        } else if (!m_batches.empty() && !m_stop) {
            // One batch per turn: a snapshot handed over during a long batch is written before the
            // next batch starts.
            std::optional<Batch> batch(std::move(m_batches.front()));
            m_batches.pop_front();
            m_busy = true;
            lock.unlock();
            BatchResult result = ReadBatch(*batch);
            batch.reset();
            lock.lock();
            m_results.push_back(std::move(result));
            // The result is stored before the notice, so whoever reacts to it finds it. The post
            // runs unlocked because TakeBatchResults needs the same mutex.
            lock.unlock();
            IBookmarkStoreMessages::PostBatchRead(&m_sink);
            lock.lock();
        } else if (m_stop) {
            break;
        }
        m_busy = false;
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

void CBookmarkWorker::WriteFile(const Snapshot& snapshot)
{
    const std::string& path = snapshot.path;
    CFile existing;
    CFile::OpenError error;
    if (existing.Open(path, CFile::modeReadWrite | CFile::shareExclusive | CFile::modeNoTruncate, &error)) {
        char head[16] = {};
        unsigned got = 0;
        try {
            got = existing.Read(head, sizeof head);
        } catch (const std::exception& e) {
            ZLOG_ERROR("Flush to file Failed: %s", e.what());
            return;
        }
        // Only the bytes read are checked, so a file shorter than head is not judged by the zeros
        // after its end.
        if (!CBookmarkFile::StartsAsBookmarkFile(std::string_view(head, got))) {
            ZLOG_ERROR("%s is not a bookmark file, left untouched; the bookmarks stay in memory", path.c_str());
            return;
        }
        // One too large to be read was not read: replacing it would lose what it holds.
        if (existing.GetLength() > CBookmarkFile::kMaxFileBytes) {
            ZLOG_ERROR("%s is larger than a bookmark file may be, left untouched; the bookmarks stay in memory",
                       path.c_str());
            return;
        }
    } else if (error.sharingViolation) {
        ZLOG_ERROR("Flush to file Failed: ErrCode = %d", error.error);
        bool post = false;
        {
            std::lock_guard lock(m_mutex);
            // Two refusals in a row post once, but m_refused then names the later path. The
            // snapshot is not put back: the owner has to call Write again to get it saved.
            post = m_refused.empty();
            m_refused = path;
        }
        if (post)
            IBookmarkStoreMessages::PostFileBusy(&m_sink);
        return;
    } else if (error.error != ENOENT) {
        // ENOENT does not end the write: with no file there yet, control goes on to ReplaceWith.
        ZLOG_ERROR("Flush to file Failed: ErrCode = %d", error.error);
        return;
    }
    std::string failure;
    if (!CReplacingFile::ReplaceWith(path, CBookmarkFile::Format(snapshot.records, snapshot.logStart, snapshot.logEnd),
                                     CReplacingFile::ModeRule::keepOld, &failure))
        ZLOG_ERROR("Flush to file Failed: ErrCode = %d (%s)", errno, failure.c_str());
}

// An index or log that cannot be opened gives an empty result with complete false, which Run still
// stores and posts.
CBookmarkWorker::BatchResult CBookmarkWorker::ReadBatch(const Batch& batch)
{
    BatchResult result;
    CLogRecordReader reader("Bookmark1");
    if (!reader.OpenIndex(batch.logPath)) {
        ZLOG_ERROR("open ext file %s Error, reason = %d ", batch.logPath.c_str(), reader.Errno());
        return result;
    }
    if (!reader.OpenLog(batch.logPath)) {
        ZLOG_ERROR("open file failed: %s, err: %d", batch.logPath.c_str(), reader.Errno());
        return result;
    }
    std::shared_ptr<CZIRKMessage> message;
    for (const BookmarkRequest& request : batch.requests) {
        // Each break leaves the switch, not the loop, so a missing or unreadable number is skipped
        // and complete can still become true.
        switch (reader.Read(request.number, message)) {
        case CLogRecordReader::Result::ok:
            // Requests 7, 3, 7 give records 3 and 7 and numbers 7, 3; the second 7 is read, but
            // its description is dropped.
            if (result.records.count(request.number))
                break;
            result.records.emplace_hint(
                result.records.end(), request.number,
                std::make_shared<const BookmarkRecord>(BookmarkRecord::Make(message, request.description, request.message)));
            result.numbers.push_back(request.number);
            break;
        case CLogRecordReader::Result::missing:
            ZLOG_ERROR("msg index %" PRIu64 " isn't exist.", request.number);
            break;
        case CLogRecordReader::Result::unreadable:
            break;
        case CLogRecordReader::Result::failed:
            // Ends the batch: later requests are not tried, and the records made so far are
            // returned with complete false.
            ZLOG_WARNING("archive message error:%d", reader.Errno());
            return result;
        }
    }
    result.complete = true;
    return result;
}
