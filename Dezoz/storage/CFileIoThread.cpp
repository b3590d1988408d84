/*
 * Lets one owner thread and one helper thread share a ring of kMaxPending slots, so that file
 * pieces are carried out in the order given. Start fills the slot behind the last pending one and
 * wakes Run; Wait and Cancel take slots off again. A slot goes from queued to running to done, and
 * each change is made under m_mutex, while the transfer itself runs with the mutex released. Since
 * only the owner adds or removes slots, a slot stays in place while either thread works on it.
 */
#include "CFileIoThread.h"

#include "platform/CFileException.h"
#include "platform/CThreadName.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// m_thread is the last member declared, so the mutex, the signals and the slots exist before Run
// touches them.
CFileIoThread::CFileIoThread() : m_thread([this] { Run(); }) {}

CFileIoThread::~CFileIoThread()
{
    // Empties the ring first: no slot is queued or running afterwards, so the stop flag finds the
    // thread with no work left.
    Cancel();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CFileIoThread::StartRead(int fd, const std::string& path, uint64_t offset, uint8_t* bytes, size_t count)
{
    // Only the address of path is kept, for the error text, so the string must outlive the piece
    // just as the buffer must.
    Start({false, fd, &path, offset, bytes, count});
}

void CFileIoThread::StartWrite(int fd, const std::string& path, uint64_t offset, const uint8_t* bytes, size_t count)
{
    // The cast lets both directions share one Job; with write set, Carry only hands the bytes to
    // pwrite.
    Start({true, fd, &path, offset, const_cast<uint8_t*>(bytes), count});
}

void CFileIoThread::Start(const Job& job)
{
    {
        std::lock_guard lock(m_mutex);
        // With m_first 3 and m_count 2 the next free slot is (3 + 2) % 4 = 1. With four pending
        // the sum would lead back to the oldest slot, hence the limit on pending pieces.
        Slot& slot = m_slots[(m_first + m_count) % kMaxPending];
        slot.job = job;
        slot.state = State::queued;
        slot.error = nullptr;
        ++m_count;
    }
    ++m_pending;
    m_wake.notify_one();
}

// Under the mutex.
CFileIoThread::Slot* CFileIoThread::OldestQueued()
{
    for (size_t i = 0; i < m_count; ++i) {
        Slot& slot = m_slots[(m_first + i) % kMaxPending];
        if (slot.state == State::queued)
            return &slot;
    }
    return nullptr;
}

// Under the mutex: the oldest piece is finished with.
void CFileIoThread::Pop()
{
    m_slots[m_first].error = nullptr;
    m_first = (m_first + 1) % kMaxPending;
    --m_count;
    --m_pending;
}

size_t CFileIoThread::Wait()
{
    if (m_pending == 0)
        return 0;
    std::unique_lock lock(m_mutex);
    Slot& oldest = m_slots[m_first];
    // The oldest piece is still queued, so the owner does it here; CarryOut marks it running
    // before unlocking, which keeps Run from taking it as well.
    if (oldest.state == State::queued)
        CarryOut(oldest, lock);
    m_doneSignal.wait(lock, [&] { return oldest.state == State::done; });
    const size_t result = oldest.result;
    // The failure is taken out and the slot popped before the throw, so a failed piece is used up
    // and the next Wait deals with the following one.
    std::exception_ptr error = std::exchange(oldest.error, nullptr);
    Pop();
    if (error)
        std::rethrow_exception(error);
    return result;
}

// Shrinking m_count is enough to drop queued pieces, because OldestQueued looks no further than
// m_count slots. What remains is done or running, and is popped in order with its error discarded.
void CFileIoThread::Cancel()
{
    std::unique_lock lock(m_mutex);
    // The pieces not begun are the last ones.
    while (m_count > 0 && m_slots[(m_first + m_count - 1) % kMaxPending].state == State::queued) {
        --m_count;
        --m_pending;
    }
    while (m_count > 0) {
        Slot& oldest = m_slots[m_first];
        m_doneSignal.wait(lock, [&] { return oldest.state == State::done; });
        Pop();
    }
}

void CFileIoThread::Run()
{
    CThreadName::SetCurrent("log-io");
    std::unique_lock lock(m_mutex);
    for (;;) {
        Slot* slot = nullptr;
        // The predicate also stores the slot it found, so the search is not repeated after waking.
        m_wake.wait(lock, [&] { return m_stop || (slot = OldestQueued()) != nullptr; });
        if (m_stop)
            return;
        CarryOut(*slot, lock);
        m_doneSignal.notify_one();
    }
}

// Under the mutex, let go of while the piece is carried out.
void CFileIoThread::CarryOut(Slot& slot, std::unique_lock<std::mutex>& lock)
{
    // Marked before the unlock, so that neither thread can pick the same piece twice.
    slot.state = State::running;
    const Job job = slot.job;
    lock.unlock();
    size_t result = 0;
    std::exception_ptr error;
    try {
        result = Carry(job);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    slot.result = result;
    slot.error = error;
    slot.state = State::done;
}

// Repeats until the whole piece is moved, as one call may transfer less: of 100 bytes, a first
// result of 60 leaves 40 at offset + 60.
size_t CFileIoThread::Carry(const Job& job)
{
    size_t done = 0;
    while (done < job.count) {
        const auto at = static_cast<off_t>(job.offset + done);
        const ssize_t n = job.write ? pwrite(job.fd, job.bytes + done, job.count - done, at)
                                    : pread(job.fd, job.bytes + done, job.count - done, at);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that moves nothing is reported as EIO, since retrying it could loop forever; a
        // read that returns 0 has met the end of the file.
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
