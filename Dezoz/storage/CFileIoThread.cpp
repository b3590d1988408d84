#include "CFileIoThread.h"

#include "platform/CFileException.h"
#include "platform/CThreadName.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CFileIoThread::CFileIoThread() : m_thread([this] { Run(); }) {}

CFileIoThread::~CFileIoThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CFileIoThread::StartRead(int fd, const std::string& path, uint64_t offset, uint8_t* bytes, size_t count)
{
    Start({false, fd, &path, offset, bytes, count});
}

void CFileIoThread::StartWrite(int fd, const std::string& path, uint64_t offset, const uint8_t* bytes, size_t count)
{
    Start({true, fd, &path, offset, const_cast<uint8_t*>(bytes), count});
}

void CFileIoThread::Start(const Job& job)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = job;
        m_hasJob = true;
        m_done = false;
    }
    m_pending = true;
    m_wake.notify_one();
}

size_t CFileIoThread::Wait()
{
    if (!m_pending)
        return 0;
    std::unique_lock lock(m_mutex);
    m_pending = false;
    if (m_hasJob) {
        m_hasJob = false;
        const Job job = m_job;
        lock.unlock();
        return Carry(job);
    }
    m_doneSignal.wait(lock, [this] { return m_done; });
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return m_result;
}

void CFileIoThread::Run()
{
    CThreadName::SetCurrent("log-io");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_hasJob; });
        if (m_stop)
            return;
        const Job job = m_job;
        m_hasJob = false;
        lock.unlock();
        size_t result = 0;
        std::exception_ptr error;
        try {
            result = Carry(job);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_result = result;
        m_error = error;
        m_done = true;
        m_doneSignal.notify_one();
    }
}

size_t CFileIoThread::Carry(const Job& job)
{
    size_t done = 0;
    while (done < job.count) {
        const auto at = static_cast<off_t>(job.offset + done);
        const ssize_t n = job.write ? pwrite(job.fd, job.bytes + done, job.count - done, at)
                                    : pread(job.fd, job.bytes + done, job.count - done, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && job.write)) {
            const int err = n < 0 ? errno : EIO;
            throw CFileException(err, *job.path, std::string(job.write ? "write failed: " : "read failed: ") +
                                                     std::strerror(err));
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The disk gets the piece now rather than all of the file at the closing flush; a failure
    // here is met again by that flush.
    if (job.write)
        sync_file_range(job.fd, static_cast<off_t>(job.offset), static_cast<off_t>(done), SYNC_FILE_RANGE_WRITE);
    return done;
}
