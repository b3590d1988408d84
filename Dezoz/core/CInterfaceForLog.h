#pragma once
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

    struct Entry {
        uint64_t seq;
        uint32_t offset;
        uint32_t length;
        uint32_t prefixBytes;
        bool collapsible;
    };
    // One thread's lines waiting for the writer.
    struct ThreadQueue {
        CSpinLock lock;
        std::string bytes;
        std::vector<Entry> entries;
        // Buffers the writer hands back once written, so the queue does not grow from nothing
        // (and fault in fresh pages) after every round.
        std::string spareBytes;
        std::vector<Entry> spareEntries;
    };

private:
    struct Batch {
        std::string bytes;
        std::vector<Entry> entries;
        std::shared_ptr<ThreadQueue> from; // where the buffers go back to
    };
    struct Ref {
        uint64_t seq;
        const Batch* batch;
        const Entry* entry;
    };

    ThreadQueue& QueueOfThisThread();
    void WriterLoop();
    bool TakeQueued(std::vector<Batch>& batches);
    void WriteInOrder(std::vector<Batch>& batches, bool final);
    void Emit(const Batch& batch, const Entry& e, std::string& out);
    void GiveBack(std::vector<Batch>& batches);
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

    // Writer state.
    uint64_t m_writtenSeq = 0;   // next number to write
    Batch m_carry;               // lines behind a number not yet queued
    std::vector<Ref> m_refs;
    std::string m_out;
    std::string m_lastText;      // text of the last collapsible line
    int m_repeatCount = 0;
};
