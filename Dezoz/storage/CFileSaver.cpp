/*
 * Moves captured blocks from a producer to a dump file through a queue bounded by bytes. New opens
 * the file and starts the thread, Set fills the queue, and Process drains it through Take and
 * Write until Finish or a stop. Process then commits or discards the file and only afterwards
 * publishes the outcome that WaitWritten reads. m_queueMutex guards the queue and the outcome,
 * m_writeMutex the file; the one condition variable serves producer, writer and waiter alike.
 */
#include "CFileSaver.h"

#include "core/CLog.h"
#include "platform/CAppPaths.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <new>
#include <stdexcept>

namespace {
// The text is 15 characters, 8 for the day, an underscore and 6 for the time, so it fits the
// buffer with its terminator.
std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &local);
    return text;
}
} // namespace

CFileSaver& CFileSaver::Instance()
{
    static CFileSaver saver;
    return saver;
}

CFileSaver::CFileSaver() : CThread("FileSaver") {}

CFileSaver::~CFileSaver()
{
    // The writer has to end before this class's members go, since Process uses the queue and the
    // file; whatever it left open is then discarded.
    StopAndWait();
    CloseOpenFile(false);
}

bool CFileSaver::New(const std::string& folder)
{
    CloseFile();
    const std::string dir = folder.empty() ? CAppPaths::DataSubDir("RamDump") : folder;
    const std::string path = dir + "/RamDumpData_" + TimeStamp() + ".bin";
    if (IsRunning())
        StopThread(true);
    // A stop flag left from the previous dump would make Take return null at once and end the new
    // writer.
    m_stop = false;
    m_stopEvent.Reset();
    DiscardQueued();
    bool opened;
    std::string error;
    {
        std::lock_guard lock(m_writeMutex);
        opened = m_file.Open(path, CReplacingFile::ModeRule::shared);
        error = m_file.GetError();
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_path = path;
        // After a failed open the writer counts as ended, so Set refuses blocks and WaitWritten
        // returns instead of waiting for a thread that was not started.
        m_writerEnded = !opened;
        m_cleanEnd = false;
    }
    if (!opened) {
        ZLOG_ERROR("Create Ram Dump file error:%s, path:%s", error.c_str(), path.c_str());
        return false;
    }
    ZLOG_WARNING("Create Ram Dump file, path:%s", path.c_str());
    // Cleared before the thread starts: with m_done still set from the last dump, Take would see
    // an empty queue as the end.
    m_done = false;
    m_failed = false;
    Create();
    return true;
}

bool CFileSaver::HasRoomFor(uint64_t bytes) const
{
    struct statvfs info{};
    const std::string dir = std::filesystem::path(GetPath()).parent_path().string();
    if (statvfs(dir.c_str(), &info) != 0) {
        ZLOG_WARNING("Free disk space of %s unknown, errno:%d", dir.c_str(), errno);
        return false;
    }
    const uint64_t free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    // Compared in two steps because the values are unsigned and free - bytes would wrap if bytes
    // were larger. With 5 MiB free, 4 MiB fits and leaves exactly the reserve of 1 MiB; 5 MiB does
    // not.
    return free >= bytes && free - bytes >= kDiskReserve;
}

// A null package queues nothing and just wakes the waiting threads. The wait for room tests the
// bytes already queued, not the new block, so the queue can pass kQueueBytesBound by up to one
// block, and a block larger than the bound still gets through. A stopped or failed writer ends the
// wait too, so the producer is not left hanging.
bool CFileSaver::Set(std::shared_ptr<DATAPACKAGE> package)
{
    if (package && package->len == 0)
        return false;
    try {
        std::unique_lock lock(m_queueMutex);
        if (package) {
            m_cond.wait(lock, [&] {
                return m_stop.load() || m_failed.load() || m_writerEnded || m_queuedBytes < kQueueBytesBound;
            });
            if (m_stop.load() || m_failed.load() || m_writerEnded)
                return false;
            m_queuedBytes += package->len;
            m_queue.push_back(std::move(package));
            // The writer is woken for a run of blocks, not for each: a wake-up costs the
            // capture's thread more than the copy of a block, and it waits for every block.
            if (m_queuedBytes < kWakeBytes)
                return true;
        }
        m_cond.notify_all();
        return true;
    } catch (const std::bad_alloc& e) {
        ZLOG_ERROR("DumpRecvData memory error: %s, size:%d", e.what(), static_cast<int>(m_queue.size()));
    } catch (const std::exception& e) {
        ZLOG_ERROR("DumpRecvData std error:%s", e.what());
    }
    return false;
}

bool CFileSaver::Set(const uint8_t* bytes, uint32_t length)
{
    if (length == 0)
        return false;
    try {
        // The allocation happens before the other overload is entered, so its failure has to be
        // caught here.
        return Set(std::make_shared<DATAPACKAGE>(bytes, length));
    } catch (const std::bad_alloc& e) {
        ZLOG_ERROR("DumpRecvData memory error: %s, size:%d", e.what(), static_cast<int>(length));
        return false;
    }
}

void CFileSaver::Finish()
{
    std::lock_guard lock(m_queueMutex);
    // Set under the mutex although it is atomic: otherwise Take could test it, miss the
    // notification and then sleep on.
    m_done = true;
    m_cond.notify_all();
}

// Relies on Finish, a stop or a write error to end the writer; without one of them Take goes on
// waiting for blocks and so does this call.
bool CFileSaver::WaitWritten()
{
    {
        std::unique_lock lock(m_queueMutex);
        m_cond.wait(lock, [&] { return m_writerEnded; });
    }
    // The writer has nothing left to do; its thread is gone too when this returns.
    CThread::StopThread(true);
    std::lock_guard lock(m_queueMutex);
    return m_cleanEnd && !m_failed.load();
}

std::shared_ptr<DATAPACKAGE> CFileSaver::Take()
{
    std::unique_lock lock(m_queueMutex);
    // Finish lets the queue drain, while a stop ends the writer even with blocks still queued.
    m_cond.wait(lock, [&] { return m_stop.load() || !m_queue.empty() || m_done.load(); });
    if (m_stop.load() || m_queue.empty())
        return nullptr;
    auto package = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= package->len;
    // Wakes a producer that waits in Set for room.
    m_cond.notify_all();
    return package;
}

void CFileSaver::Write(const DATAPACKAGE& package)
{
    std::lock_guard lock(m_writeMutex);
    // The exception leaves the loop in Process, which then discards the file.
    if (m_file.IsOpen() && !m_file.Write(package.data.get(), package.len))
        throw std::runtime_error(m_file.GetError());
}

void CFileSaver::Process()
{
    bool clean = false;
    try {
        while (auto package = Take())
            Write(*package);
        // Take returns null both for a drained queue and for a stop; only the first makes the dump
        // complete.
        clean = !m_stop.load();
        ZLOG_INFO("Write dump file done.");
    } catch (const std::bad_alloc& e) {
        ZLOG_ERROR("Write dump file memory error: %s", e.what());
    } catch (const std::exception& e) {
        ZLOG_WARNING("Write dump file error:%s, %s", e.what(), GetPath().c_str());
    }
    // The file is committed or dropped before m_writerEnded is set, so whoever WaitWritten
    // releases finds the final name already in place. A failed commit turns a clean end into a
    // failure.
    if (!CloseOpenFile(clean))
        clean = false;
    std::lock_guard lock(m_queueMutex);
    if (!clean)
        m_failed = true;
    m_cleanEnd = clean;
    m_writerEnded = true;
    m_cond.notify_all();
}

// The flag and the wake-up come before the base call, because a writer asleep in Take, or a
// producer in Set, waits on m_cond and would not notice the stop otherwise.
void CFileSaver::StopThread(bool wait)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
        m_cond.notify_all();
    }
    CThread::StopThread(wait);
}

// True after a commit or a discard, false when the commit fails or no file is open.
bool CFileSaver::CloseOpenFile(bool complete)
{
    std::lock_guard lock(m_writeMutex);
    if (!m_file.IsOpen())
        return false;
    if (!complete) {
        m_file.Discard();
        ZLOG_WARNING("Drop incomplete Ram Dump file, path:%s", m_file.GetTarget().c_str());
        return true;
    }
    if (!m_file.Commit()) {
        ZLOG_WARNING("Write dump file failed at close: %s, path:%s", m_file.GetError().c_str(),
                     m_file.GetTarget().c_str());
        return false;
    }
    ZLOG_WARNING("Close Ram Dump file, path:%s", m_file.GetTarget().c_str());
    return true;
}

// Can be called repeatedly. A dump the writer has already committed is no longer open, so it stays
// on disk.
void CFileSaver::CloseFile()
{
    if (IsRunning())
        StopThread(true);
    CloseOpenFile(false);
    std::lock_guard lock(m_queueMutex);
    m_writerEnded = true;
    m_cond.notify_all();
}

// Works on the final name, so it also deletes a dump that was already committed.
void CFileSaver::RemoveFile()
{
    CloseFile();
    const std::string path = GetPath();
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        std::filesystem::remove(path, ec);
        ZLOG_WARNING("Delete uncompleted dump file %s", path.c_str());
    }
}

std::string CFileSaver::GetPath() const
{
    std::lock_guard lock(m_queueMutex);
    return m_path;
}

// Blocks and byte count are reset together; a count left high would make Set wait for room that no
// Take could free.
void CFileSaver::DiscardQueued()
{
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_queuedBytes = 0;
}
