#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A named thread ("log-io") that reads or writes pieces of a file at offsets (pread/pwrite,
// so the file's own position is left alone), in the order they were handed over, for an owner
// that goes on with its own work meanwhile: a log's reader builds messages while the next
// pieces come in, a writer fills its next buffer while the last one goes out. Up to
// kMaxPending pieces may be handed over at once, so that the thread reads on while the owner
// takes the piece it finished. A written piece is handed on to the disk at once (writeback
// started, not waited for).
//
// Threading: one owner thread calls everything; the memory of a piece belongs to the thread
// until Wait returned that piece or Cancel returned. The destructor waits for the piece under
// way, drops the others, then stops and joins the thread.
class CFileIoThread {
public:
    static constexpr size_t kMaxPending = 4;

    CFileIoThread();
    ~CFileIoThread();
    CFileIoThread(const CFileIoThread&) = delete;
    CFileIoThread& operator=(const CFileIoThread&) = delete;

    // Reads up to count bytes at offset into bytes: fewer only where the file ends. At most
    // kMaxPending pieces may be pending.
    void StartRead(int fd, const std::string& path, uint64_t offset, uint8_t* bytes, size_t count);
    // Writes count bytes at offset.
    void StartWrite(int fd, const std::string& path, uint64_t offset, const uint8_t* bytes, size_t count);
    // Pieces handed over and not yet waited for.
    size_t Pending() const { return m_pending; }
    // Waits for the oldest pending piece (none: 0 at once): the bytes read or written. A piece
    // the thread has not begun yet (on a busy machine it may wait for a processor) is taken back
    // and carried out on the caller's thread. Throws the CFileException of a failed read or write.
    size_t Wait();
    // Takes back the pieces the thread has not begun and waits for the one under way; none is
    // pending after, and failures are dropped. For reads ahead that nobody needs any more.
    void Cancel();

private:
    struct Job {
        bool write = false;
        int fd = -1;
        const std::string* path = nullptr;
        uint64_t offset = 0;
        uint8_t* bytes = nullptr;
        size_t count = 0;
    };
    enum class State { queued, running, done };
    struct Slot {
        Job job;
        State state = State::done;
        size_t result = 0;
        std::exception_ptr error;
    };
    void Start(const Job& job);
    void Run();
    Slot* OldestQueued();
    void Pop();
    static size_t Carry(const Job& job);
    // The queued slot's piece carried out (on whichever thread calls it), its result or
    // failure kept in the slot for the waiting owner.
    static void CarryOut(Slot& slot, std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneSignal;
    // The pending pieces in order from m_first, under the mutex; those not begun come last.
    std::array<Slot, kMaxPending> m_slots;
    size_t m_first = 0;
    size_t m_count = 0;
    bool m_stop = false;   // under the mutex
    size_t m_pending = 0;  // owner's side
    std::thread m_thread;
};
