#pragma once
#include "AudioBenchServices.h"
#include "CAudioMessageIds.h"
#include "CAudioRows.h"
#include "core/CThread.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/road/CLiveMessageQueue.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class COmnitraceFile;
class CZIRKMessage;

// The audio module's capture thread "AudioBench" and the road to it.
//
// Online, a receiver of the message dispatcher (a looper named "Audio", registered from
// construction to destruction) queues each live message that may become a row (device 0 or 1,
// protocol 1, a captured id) while at most kMaxWaiting wait (so up to kMaxWaiting + 1) and the
// capture is not paused; the rest are dropped, and only those of the bound are counted. The
// thread takes everything that waits under one lock and hands each message to the capture
// handler (device 0 or 1, the message filter, protocol 1, an audio message id, a non-empty
// text); it waits up to 5 ms when nothing waits. Live, the rows it makes reach the rows in
// batches and only when no reader of the list holds their lock, so a user-interface thread
// that is kept off the processor while it reads never holds up the capture: the list shows
// rows at its 500 ms tick anyway. A ClearLiveQueue also drops what the thread took and has
// not handled yet.
//
// Offline, a run of the thread reads the announced log through the same handler, then lingers
// 2 s (so the list's refresh, which acts offline only while the thread runs, shows the last
// rows) unless it is stopped. A record that breaks a bound is logged and skipped; a log cut
// inside a record ends the reading.
//
// Threading: PushLiveMessage on the receiver's thread; HandleMessage and the reading on the
// capture thread; Restart, StopWorker and the clear operations on the user-interface thread or
// the IMC thread; the flags and the log path from any thread. The destructor stops the thread
// and leaves the dispatcher.
class CAudioCaptureWorker : public CThread {
public:
    static constexpr size_t kMaxWaiting = 3000;
    static constexpr const char* kName = "AudioBench";
    static constexpr const char* kReceiverName = "Audio";
    static constexpr const char* kReadErrorText = "Error reading log file!";

    CAudioCaptureWorker(const AudioBenchServices& services, const CAudioMessageIds& ids, CAudioRows& rows);
    ~CAudioCaptureWorker() override;

    // The receiver's consumer callback: user data is the worker.
    static void MessageCallback(void* userData, std::shared_ptr<CZIRKMessage> message);
    void PushLiveMessage(std::shared_ptr<CZIRKMessage> message);
    size_t GetQueuedCount() const { return m_liveQueue.Count(); }
    // Live messages dropped by the bound since construction.
    uint64_t GetDroppedCount() const { return m_liveQueue.Dropped(); }
    // Live messages since construction: handed over by the receiver, kept by the queue, and
    // taken by the thread and handled. With nothing on the way and no Clear since, handled
    // equals kept.
    uint64_t GetReceivedCount() const { return m_received.load(std::memory_order_relaxed); }
    uint64_t GetKeptCount() const { return m_kept.load(std::memory_order_relaxed); }
    uint64_t GetHandledCount() const { return m_handled.load(std::memory_order_relaxed); }
    void ClearLiveQueue();
    COmnitraceMessageLooper& Receiver() { return m_receiver; }

    // One message to a row or to nothing, the row appended at once; on the capture thread
    // (tests call it directly).
    void HandleMessage(const std::shared_ptr<CZIRKMessage>& message);

    // Reads the announced log into the rows; offline runs of the thread call it.
    void LoadDataFileProc();
    // Opens a log read-only at its first record; an empty path means the announced log.
    // False, logged, when it cannot.
    bool OpenFile(COmnitraceFile& file, const std::string& path);

    // Stops the thread and waits for it, however long that takes.
    void StopWorker() { StopAndWait(); }
    // Stops the thread (waiting for it), empties the live queue and starts it again.
    void Restart();

    // The paused flag: while it is set every arriving message is dropped.
    void SetPaused(bool paused) { m_paused.store(paused); }
    bool IsPaused() const { return m_paused.load(); }
    void SetOffline(bool offline) { m_offline.store(offline); }
    bool IsOffline() const { return m_offline.load(); }
    void SetLogPath(const std::string& path);
    std::string GetLogPath() const;

    // How long an offline run lingers after the reading.
    void SetOfflineLinger(std::chrono::milliseconds linger) { m_linger.store(linger.count()); }

protected:
    void Process() override;
    // The row's texts of an audio message whose reader is set; false when its text is empty.
    virtual bool RenderRow(CMessageReaderEx& reader, const CZIRKMessage& message, CMediaPacket& row);

private:
    // The receiver's cheap look: device, protocol and id, without the filter or the text.
    bool MayCapture(const CZIRKMessage& message) const;
    void ProcessLive();
    // Handles the taken batch until it is done, cleared or stopped.
    void HandleBatch(CLiveMessageQueue::Batch& batch, uint64_t clears);
    // The capture handler: the row, if any, joins made.
    void Handle(const std::shared_ptr<CZIRKMessage>& message, std::vector<CAudioRows::Row>& made);
    // Hands the made rows to the rows: when wait is false, only when the lock is free.
    void HandOver(bool wait);
    void Capture(const std::shared_ptr<CZIRKMessage>& message, std::string& index, std::vector<CAudioRows::Row>& made);
    void ReadRecords(COmnitraceFile& file);

    const AudioBenchServices& m_services;
    const CAudioMessageIds& m_ids;
    CAudioRows& m_rows;
    CMessageReaderEx m_reader; // the capture thread's alone
    std::vector<CAudioRows::Row> m_made; // the live thread's alone: rows not handed over yet

    CLiveMessageQueue m_liveQueue{kMaxWaiting};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_offline{false};
    std::atomic<int64_t> m_linger{2000};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_kept{0};
    std::atomic<uint64_t> m_handled{0};
    std::atomic<uint64_t> m_clears{0};

    mutable std::mutex m_pathMutex;
    std::string m_logPath;
    std::mutex m_loadMutex; // held by a reading from start to end

    // Last: it goes first, so no callback reaches a half-destroyed worker.
    COmnitraceMessageLooper m_receiver;
};
