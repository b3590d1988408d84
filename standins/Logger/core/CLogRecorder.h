#pragma once
#include "CLoggerSettings.h"
#include "storage/CDeviceValues.h"
#include "storage/CLogExtFile.h"
#include "trace/road/CMessageReceiverBase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CLogFolder;
class COmnitraceFile;
class IFreeSpaceProbe;

// Records the live stream: a dispatcher receiver whose thread "LoggerWriter" writes every
// message, while recording, to the current log of the folder (CLogFolder) with its index.
// A log is made at its first message and finished (header, index) before a record would
// pass the size limit, on Finish, and when the disk fills; the next message begins the next.
// Its header names each device with the value an index build of the log gives it
// (CDeviceValues): device 0 the trace protocol also when its first message is an AT echo.
// Each turn of the writer hands its records to the file, so that the program's death loses
// none it took; once a second the log is synced and the index's elements are written, so a
// reader of the log being written finds its records.
//
// Free space: before each log and once a second it is held against the minimum; below it the
// oldest finished logs go (when allowed, never those kept), else recording stops (log
// finished, the user told once) until space returns. Messages not written are counted.
//
// Threads: Push/PushBatch on the dispatcher's thread; SetRecording, Finish, Sync, status on
// any thread; Finish and the writer exclude each other, so a caller of CurrentLog waits for a
// finish that runs. Stop finishes the log and joins the thread; safe twice.
class CLogRecorder : public CMessageReceiverBase {
public:
    using TitleHook = std::function<void(const std::string& title)>;
    using Warn = std::function<void(const std::string& text)>;

    struct Status {
        std::string log;        // being written, or empty
        uint64_t logBytes = 0;
        uint64_t recorded = 0;
        uint64_t unrecorded = 0;
        bool recording = false;
        bool diskFull = false;
        uint64_t freeBytes = 0; // at the last look
    };

    CLogRecorder(CLogFolder& folder, IFreeSpaceProbe& probe, CLoggerSettings settings);
    ~CLogRecorder() override;

    // Called with the title of each log begun (the raw dump takes the same title), and with
    // an empty title when that log is finished (its raw dump ends with it).
    void SetTitleHook(TitleHook hook);
    // Tells the user that recording stopped for want of space.
    void SetWarn(Warn warn);
    // Logs to leave alone when space is made (the loaded one).
    void Keep(const std::string& path);

    void StartThread();
    void SetRecording(bool on);
    // Writes what waits and finishes the current log: its path, or empty when none was open.
    std::string Finish();
    // Writes what waits and flushes the log and its index.
    void Sync();
    // Looks at the free space now (the thread does so every second).
    void CheckDisk();
    void Stop();

    std::string CurrentLog() const;
    Status GetStatus() const;

    void Push(std::shared_ptr<CZIRKMessage> message) override;
    Backlog GetBacklog() const override;

protected:
    void PushBatch(const MessageBatchPtr& batch) override;

private:
    using Queue = std::deque<MessageBatchPtr>;

    void Run();
    Queue TakeQueue();
    void WriteQueueLocked(const Queue& queue);
    void WriteLocked(const CZIRKMessage& message);
    bool BeginLocked(const CZIRKMessage& first);
    std::string FinishLocked();
    void FlushLocked();
    void WriteHeldLocked();
    void DropUnflushedLocked();
    void StoreDevicesLocked();
    bool EnoughSpaceLocked();
    void StopForSpaceLocked(const std::string& why);

    CLogFolder& m_folder;
    IFreeSpaceProbe& m_probe;
    const CLoggerSettings m_settings;
    TitleHook m_titleHook;
    Warn m_warn;

    // The queue between the dispatcher and the writer.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    Queue m_queue;
    uint64_t m_queuedMessages = 0;
    uint64_t m_queuedBytes = 0;
    bool m_stopping = false;
    std::thread m_thread;

    // The log being written and the counts, under m_fileMutex.
    mutable std::mutex m_fileMutex;
    std::unique_ptr<COmnitraceFile> m_log;
    std::unique_ptr<CLogExtFile> m_index;
    std::string m_logPath;
    std::vector<CLogExtFile::ExtElement> m_pending;
    CDeviceValues m_devices; // of the log being written
    std::set<std::string> m_keep;
    uint64_t m_recorded = 0;
    uint64_t m_freeBytes = 0;
    uint64_t m_freeAtStop = 0; // free bytes when recording stopped for want of space
    bool m_stopped = false;
    uint64_t m_lastFlushMs = 0;
    uint64_t m_flushedEnd = 0; // the log's records up to here are on disk and indexed
    // Read by Push without the file lock.
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_diskFull{false};
    std::atomic<uint64_t> m_unrecorded{0};
};
