#pragma once
#include "core/CLineBlockPool.h"
#include "platform/CEvent.h"
#include "platform/CSpinLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The writer behind a trace file: lines are queued by any thread and written as
// UTF-16LE (no byte-order mark, CR LF endings) by one writer thread.
//
// Each calling thread queues into a buffer of its own, stamping every line with a number
// from one counter; the writer merges the buffers by that number. So callers never wait for
// each other or for the disk, and lines still reach the file in the order they were logged.
// Collapsing runs of identical lines happens in the writer, where that order is known.
// The lines wait in blocks that are reused round after round (see CLineBlockPool): from a cold
// start, fresh memory faulted in page by page made the writer fall behind.
class CInterfaceForLog {
public:
    CInterfaceForLog();
    ~CInterfaceForLog();
    CInterfaceForLog(const CInterfaceForLog&) = delete;
    CInterfaceForLog& operator=(const CInterfaceForLog&) = delete;

    // Creates the file anew and queues the header lines. False when already open,
    // when the path is empty or when the file cannot be created.
    bool Open(const std::string& path);
    // Queues one line of UTF-8 text (CR LF is appended). False when no file is open.
    bool WriteLine(std::string_view text);
    // Queues one encoded line: `prefixBytes` of prefix, then the text, then CR LF, all UTF-16LE.
    // A collapsible line equal in text to the previous collapsible line is counted, not written;
    // the count is written as "Previous line repeats %d times." before the next different one.
    bool QueueLine(std::string_view encoded, size_t prefixBytes, bool collapsible);
    // Writes every queued line, the end line, and closes the file.
    void Close();
    // Asks the writer to push what it has written to stable storage.
    void RequestFlush();
    bool IsOpen() const { return m_open.load(); }

    // UTF-16LE bytes of the text followed by CR LF, appended to out.
    static void EncodeLine(std::string_view text, std::string& out);

    // Queued bytes beyond this are dropped (and counted) rather than letting memory grow.
    static constexpr size_t kMaxPendingBytes = 64u << 20;

    // Free blocks the pool keeps even when the log is idle, and the idle time after which it
    // gives back what a busy spell needed beyond that.
    static constexpr size_t kMinReserveBytes = 1u << 20;
    static constexpr int kIdleTrimMs = 1000;
    // A thread that queued this much since the last round gets its next block from the writer.
    static constexpr size_t kHandOverBytes = 16u << 10;
    // Written lines are handed to the file in pieces of about this size.
    static constexpr size_t kWriteBytes = 512u << 10;

private:
    // What precedes each line in a block.
    struct LineHeader {
        uint64_t seq;
        uint32_t length;
        uint32_t prefixBytes;
        bool collapsible;
    };
    // One thread's lines waiting for the writer.
    struct ThreadQueue {
        CSpinLock lock;
        std::vector<CLineBlockPool::BlockPtr> blocks;
        size_t lineBytes = 0;
    };

    // A block the writer holds: its lines from `from` on are not written yet.
    struct Pending {
        CLineBlockPool::BlockPtr block;
        size_t from = 0;
    };
    struct Ref {
        uint64_t seq;
        uint32_t block;  // index in m_pending
        uint32_t offset; // of the line's header in the block
    };
    struct Taken {
        size_t bytes = 0;
        size_t queues = 0;
    };

    ThreadQueue& QueueOfThisThread();
    static void Append(ThreadQueue& q, uint64_t seq, std::string_view encoded, size_t prefixBytes, bool collapsible);
    void WriterLoop();
    Taken TakeQueued(bool waitForBusy);
    void WriteInOrder(bool final);
    void Emit(const char* record, std::string& out);
    void GiveBackWritten();
    bool WaitForLines();
    void WriteAll(std::string_view bytes);

    const uint64_t m_id; // tells this writer's per-thread queues from a former writer's at the same address
    int m_fd = -1;
    std::atomic<bool> m_open{false};
    std::mutex m_stateMutex; // Open and Close
    std::mutex m_queuesMutex;
    std::vector<std::shared_ptr<ThreadQueue>> m_queues;
    std::atomic<uint64_t> m_nextSeq{0};
    std::atomic<size_t> m_pendingBytes{0};
    std::atomic<size_t> m_dropped{0};
    std::atomic<bool> m_writerWaiting{false};
    CEvent m_wake{false, false};
    std::thread m_writer;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flush{false};
    CLineBlockPool m_pool;

    // Writer state.
    uint64_t m_writtenSeq = 0;   // next number to write
    std::vector<Pending> m_pending; // taken blocks; after a round, those behind a number not yet queued
    size_t m_reserveBytes = 0;   // free blocks to keep ready for the callers
    std::vector<Ref> m_refs;
    std::vector<CLineBlockPool::BlockPtr> m_written;
    std::string m_out;
    std::string m_lastText;      // text of the last collapsible line
    int m_repeatCount = 0;
};
