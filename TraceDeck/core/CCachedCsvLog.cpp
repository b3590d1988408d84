/*
 * Writes rows to CSV files on a thread of its own. Save queues a job; Run takes the jobs in order,
 * adds the rows left in m_kept and calls Write, which replaces the file or puts the rows back into
 * m_kept. One mutex guards this shared state, and one condition serves both the writing thread and
 * Flush, so signals go to all waiters.
 */
#include "CCachedCsvLog.h"

#include "CBookmarkFile.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CFile.h"
#include "platform/CReplacingFile.h"
#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"

#include <cerrno>
#include <filesystem>

CCachedCsvLog::CCachedCsvLog()
{
    m_thread = std::thread([this] {
        CThreadName::SetCurrent("CacheCsvLog");
        CThreadPriority::SetCurrentBulk();
        Run();
    });
}

CCachedCsvLog::~CCachedCsvLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    m_thread.join();
}

void CCachedCsvLog::Save(const std::string& savedLog, Rows rows)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({CsvPath(savedLog), std::move(rows)});
    }
    m_cond.notify_all();
}

void CCachedCsvLog::Flush()
{
    std::unique_lock lock(m_mutex);
    // Run pops a job and sets m_writing in one hold of the lock, so no wait can end between the
    // two. Jobs queued by other threads meanwhile are waited for too.
    m_cond.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

size_t CCachedCsvLog::KeptRows() const
{
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

std::string CCachedCsvLog::CsvPath(const std::string& savedLog)
{
    return std::filesystem::path(savedLog).replace_extension("csv").string();
}

std::string CCachedCsvLog::Format(const Rows& rows)
{
    std::string text = kHeader;
    for (const auto& [number, row] : rows) {
        const std::string line = std::to_string(number) + ", " + row->PCTime + ", " + row->UETime + ", " +
                                 row->ModuleName + ", " + row->SubName + ", " + row->Message + ", " + row->Length;
        // The whole joined line is scanned, so no field can start a new row: "a", CR LF, "b", LF,
        // "c" comes out as "ab c".
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
                ++i;
            else if (line[i] == '\r' || line[i] == '\n')
                text += ' ';
            else
                text += line[i];
        }
        text += "\r\n";
    }
    return text;
}

bool CCachedCsvLog::IsBookmarkFile(const std::string& path)
{
    // Only the signature's bytes and one more are read: the file may be anything, a FIFO
    // (refused without waiting) or a large file without a line end.
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    std::string head(std::string_view(CBookmarkFile::kSignature).size() + 1, '\0');
    try {
        head.resize(file.Read(head.data(), static_cast<unsigned>(head.size())));
    } catch (const std::exception&) {
        return false;
    }
    return CBookmarkFile::StartsAsBookmarkFile(head);
}

void CCachedCsvLog::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // With m_stop set but jobs left, the loop goes on until the queue is empty.
        if (m_queue.empty())
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // Rows kept from a failed save go with this one; a row the new cache also holds keeps
        // its newer copy.
        job.rows.merge(m_kept);
        // merge leaves behind rows whose number the job already has. With 5 and 6 kept and 6 and 7
        // new, the old 6 stays in m_kept; uncleared, it could get into a later save.
        m_kept.clear();
        m_writing = true;
        // Write must run unlocked: keep locks m_mutex itself, and Save would otherwise wait for
        // the disk.
        lock.unlock();
        Write(job);
        lock.lock();
        m_writing = false;
        m_cond.notify_all();
    }
}

void CCachedCsvLog::Write(Job& job)
{
    // Logs before merging, because the merge moves the rows out of the job and the count would be
    // 0. Run has just emptied m_kept, so every row finds its place.
    auto keep = [&](const char* why, const std::string& detail) {
        ZLOG_WARNING("Save log as csv failed, code:%d: %s %s (%s); %zu rows kept for the next save", errno, why,
                     job.path.c_str(), detail.c_str(), job.rows.size());
        std::lock_guard lock(m_mutex);
        m_kept.merge(job.rows);
    };
    if (IsBookmarkFile(job.path)) {
        keep("a bookmark file has the name", "");
        return;
    }
    // A bare file name has an empty parent path, and then there is no folder to make.
    const std::string folder = std::filesystem::path(job.path).parent_path().string();
    if (!folder.empty() && !FileUtils::DirExist(folder))
        FileUtils::MkDir(folder);
    std::string error;
    if (!CReplacingFile::ReplaceWith(job.path, Format(job.rows), CReplacingFile::ModeRule::keepOld, &error))
        keep("cannot write", error);
}
