#pragma once
#include "platform/CEvent.h"
#include "platform/CSpinLock.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

// The writer behind a trace file: lines are queued by any thread and written as
// UTF-16LE (no byte-order mark, CR LF endings) by one writer thread.
//
// Callers encode their line before taking the lock and append its bytes to one pending
// buffer; the writer swaps that buffer out and writes it with one system call. So a call
// holds the lock for a copy, and the writer is never behind by more than one batch.
class CInterfaceForLog {
public:
    CInterfaceForLog() = default;
    ~CInterfaceForLog();
    CInterfaceForLog(const CInterfaceForLog&) = delete;
    CInterfaceForLog& operator=(const CInterfaceForLog&) = delete;

    // Creates the file anew and queues the header lines. False when already open,
    // when the path is empty or when the file cannot be created.
    bool Open(const std::string& path);
    // Queues one line of UTF-8 text (CR LF is appended). False when no file is open.
    bool WriteLine(std::string_view text);
    // Queues the UTF-16LE bytes of one or more complete lines.
    bool QueueEncoded(std::string_view utf16le);
    // Writes every queued line, the end line, and closes the file.
    void Close();
    // Asks the writer to push what it has written to stable storage.
    void RequestFlush();
    bool IsOpen() const;

    // UTF-16LE bytes of the text followed by CR LF, appended to out.
    static void EncodeLine(std::string_view text, std::string& out);

    // Pending bytes beyond this are dropped (and counted) rather than letting memory grow.
    static constexpr size_t kMaxPendingBytes = 64u << 20;

private:
    void WriterLoop();
    void WriteAll(std::string_view bytes);

    int m_fd = -1;
    mutable CSpinLock m_mutex;
    CEvent m_wake{false, false}; // set only for a writer that said it sleeps
    std::string m_pending;
    size_t m_dropped = 0;
    std::thread m_writer;
    bool m_writerAlive = false;
    bool m_writerWaiting = false; // waking costs a system call: only a sleeping writer is woken
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flush{false};
};
