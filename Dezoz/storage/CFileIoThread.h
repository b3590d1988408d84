#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A named thread ("log-io") that reads or writes one piece of a file at a time at an
// offset (pread/pwrite, so the file's own position is left alone), for an owner that goes on
// with its own work meanwhile: a log's reader builds messages while the next piece comes in,
// a writer fills its next buffer while the last one goes out. A written piece is handed on to
// the disk at once (writeback started, not waited for).
//
// Threading: one owner thread calls everything; the memory handed over belongs to the
// thread until Wait returns. The destructor waits for the piece under way, then stops and
// joins the thread.
class CFileIoThread {
public:
    CFileIoThread();
    ~CFileIoThread();
    CFileIoThread(const CFileIoThread&) = delete;
    CFileIoThread& operator=(const CFileIoThread&) = delete;

    // Reads up to count bytes at offset into bytes: fewer only where the file ends.
    void StartRead(int fd, const std::string& path, uint64_t offset, uint8_t* bytes, size_t count);
    // Writes count bytes at offset.
    void StartWrite(int fd, const std::string& path, uint64_t offset, const uint8_t* bytes, size_t count);
    bool Pending() const { return m_pending; }
    // Waits for the piece under way (none: 0 at once): the bytes read or written. A piece the
    // thread has not begun yet (on a busy machine it may wait for a processor) is taken back and
    // carried out on the caller's thread. Throws the CFileException of a failed read or write.
    size_t Wait();

private:
    struct Job {
        bool write = false;
        int fd = -1;
        const std::string* path = nullptr;
        uint64_t offset = 0;
        uint8_t* bytes = nullptr;
        size_t count = 0;
    };
    void Start(const Job& job);
    void Run();
    static size_t Carry(const Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneSignal;
    Job m_job;
    bool m_hasJob = false; // under the mutex
    bool m_done = false;   // under the mutex
    bool m_stop = false;   // under the mutex
    size_t m_result = 0;
    std::exception_ptr m_error;
    bool m_pending = false; // owner's side
    std::thread m_thread;
};
