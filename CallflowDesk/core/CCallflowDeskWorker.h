#pragma once
#include "CCallflowCache.h"
#include "CCallflowRenderCrew.h"
#include "CCallflowRowMaker.h"
#include "CallflowDeskServices.h"
#include "core/CThread.h"
#include "trace/filter/CHeadFilter.h"
#include "trace/road/CLiveMessageQueue.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class COmnitraceFile;
class CRecordPeek;
class CZIRKMessage;
class IFavoriteRowSink;
class INasAsRowSink;

// The signalling viewer's frame thread "CallflowDesk" and the road to it.
//
// Online, a receiver of the message dispatcher (a looper named "CallflowDesk", registered
// from construction to destruction) queues each live message while at most kMaxWaiting wait
// (so up to kMaxWaiting + 1); the rest are dropped and only counted (CLiveMessageQueue). The
// thread takes one message at a time, selects it (HandleMessage: device 0 to 2, the message
// filter, protocol 1, debug levels 3 to 5, a non-empty text) and appends its row to the cache,
// pausing the message interval after each and waiting up to 5 ms when nothing waits.
//
// Offline, a run of the thread reads the saved log (LoadDataFileProc) through the same
// selection, ends the list with the "END!" row unless it was stopped, and lingers 2 s so the
// list's refresh (which acts offline only while the thread runs) shows the last rows. The
// rows of the log's records are made on helper threads (CCallflowRenderCrew) and taken on the
// frame thread in record order, the filter asked there as each is taken (from the record's
// head without a lock where that tells). The log is read, and the records that cannot make a
// row by their bytes or whose definition's level refuses them (CRecordLevelGate) are turned
// down, on a thread of its own (CRecordSieve) before the frame thread or a helper sees them. A
// database reload during the reading reaches the level check from the next block of the log
// read on and the filter's head check from the next batch on.
//
// Threading: PushLiveMessage on the receiver's thread; HandleMessage, AddPacket and the
// reading on the frame thread; RestartWorker, ReloadLogFile and the clear operations on the
// user-interface thread; the flags, the interval and the log name from any thread. The
// destructor stops the thread and leaves the dispatcher.
class CCallflowDeskWorker : public CThread {
public:
    static constexpr size_t kMaxWaiting = 3000;
    static constexpr const char* kName = "CallflowDesk";
    static constexpr uint32_t kFailureColor = 0x000000FF;
    static constexpr uint32_t kEndColor = 0x00C8C800;
    static constexpr const char* kEndText = "END!";
    static constexpr const char* kEndIndex = "********";
    static constexpr const char* kNoLogText = "Log file name is null or the log file is not loaded!";
    static constexpr const char* kReadErrorText = "Error reading log file!";

    CCallflowDeskWorker(const CallflowDeskServices& services, CCallflowCache& cache);
    ~CCallflowDeskWorker() override;

    // The receiver's consumer callback: user data is the worker.
    static void MessageCallback(void* userData, std::shared_ptr<CZIRKMessage> message);
    void PushLiveMessage(std::shared_ptr<CZIRKMessage> message);
    size_t GetQueuedCount() const { return m_liveQueue.Count(); }
    // Messages dropped because kMaxWaiting + 1 waited, since construction.
    uint64_t GetDroppedCount() const { return m_liveQueue.Dropped(); }
    // Live messages the frame thread took from the queue, since construction.
    uint64_t GetHandledCount() const { return m_handled.load(); }
    void ClearLiveQueue() { m_liveQueue.Clear(); }
    COmnitraceMessageLooper& Receiver() { return m_receiver; }
    CCallflowCache& Cache() { return m_cache; }

    // One message to a row or to nothing; on the frame thread (tests call it directly).
    void HandleMessage(const std::shared_ptr<CZIRKMessage>& message);
    // Appends a row to the cache; the row made.
    std::shared_ptr<const CCallflowPacket> AddPacket(int msgId, std::string_view index, std::string_view ueTime,
                                                     std::string_view message, uint32_t color,
                                                     std::string_view pcTime, std::string_view type);

    // The row colours: of an ASN.1 message by its module name, of any other by debug level.
    static uint32_t GetMessageColor(const std::string& moduleName)
    {
        return CCallflowRowMaker::GetMessageColor(moduleName);
    }
    static uint32_t LevelColor(unsigned level) { return CCallflowRowMaker::LevelColor(level); }

    // The saved log: opened for reading only, positioned at the first record; 0 with the
    // reason in GetLastErrorText. An empty name means the announced log.
    int OpenFile(COmnitraceFile& file, const std::string& fileName);
    void LoadDataFileProc();
    // "[code]-text" of a system error code, in English, without CR LF.
    static std::string FormatSystemError(unsigned code);
    // Whether HandleMessage could make a row of the record, told from its bytes alone: device
    // 0 to 2, protocol 1, and the level the reader gives it 3 to 5. False only where
    // HandleMessage would refuse the message too.
    static bool MaySelect(const CRecordPeek& record);
    // The part of it told without the database: device 0 to 2 and protocol 1.
    static bool MayHandle(const CRecordPeek& record);

    // Helper threads that make a saved log's rows, and records per batch handed to them;
    // kDefaultHelpers: CCallflowRenderCrew::DefaultHelpers(). Set before a reading starts.
    static constexpr size_t kDefaultHelpers = ~size_t{0};
    static constexpr size_t kDefaultBatch = 1024;
    void SetRenderThreads(size_t helpers, size_t batchRecords);

    // Stops the thread and waits for it, however long that takes.
    void StopWorker() { StopAndWait(); }
    // Stops the thread (waiting for it), empties the live queue and starts it again.
    void RestartWorker();
    // Offline with a log: reads the log again from the start into an emptied list.
    void ReloadLogFile();
    // Both caches and the dialogs' rows emptied.
    void ClearMessages();
    // Both caches emptied; the dialogs keep their rows.
    void ResetList();

    // Pause drops what waits and every arrival until Resume; the rows stay.
    void Pause();
    void Resume() { m_paused.store(false); }
    bool IsPaused() const { return m_paused.load(); }

    void SetOffline(bool offline) { m_offline.store(offline); }
    bool IsOffline() const { return m_offline.load(); }
    void SetInterval(int ms) { m_intervalMs.store(ms); }
    void SetCurrentDevice(int device) { m_currentDevice.store(device); }
    int GetCurrentDevice() const { return m_currentDevice.load(); }
    void SetLogFileName(const std::string& path);
    std::string GetLogFileName() const;
    std::string GetLastErrorText() const;

    // The dialogs fed with rows, each row once the list has it. A NAS/AS dialog that takes rows
    // at once (it fails only for want of memory) gets those of a saved log's batch together
    // after the list has them all, a failure's row then following the batch's rows; any other
    // gets each row as it is taken. The NAS/AS dialog outlives the worker's thread; the
    // favourites dialog comes and goes on the user-interface thread.
    void SetNasAsSink(INasAsRowSink* sink) { m_nasAs.store(sink); }
    void SetFavoriteSink(std::shared_ptr<IFavoriteRowSink> sink);

    // The log file object, for the pcap export, which holds the lock while it uses it.
    COmnitraceFile& LogFile() { return *m_logFile; }
    std::mutex& LogFileLock() { return m_logFileMutex; }

protected:
    void Process() override;

private:
    void ProcessLive();
    // A made row into the list (gathered until TakeRows) and the dialogs, or a failure's
    // log line and row; on the frame thread, in record order.
    void Take(uint64_t number, CCallflowRowMaker::Result& made);
    void TakeRows();
    // The NAS/AS rows gathered since the last TakeRows to their sink, in order; a row the sink
    // fails on gets its failure's log line and row there.
    void HandNasAsRows();
    void AddFailure(uint64_t number, int error, std::string_view index);
    void ReadRecords(COmnitraceFile& file);
    bool TakeBatch(CCallflowRenderCrew::Batch& batch);
    // The message filter's verdict on a stored record: from its head without a lock where that
    // tells, else the manager's check.
    bool FilterPass(const CRecordPeek& record);
    void SetLastError(const std::string& text);
    std::shared_ptr<IFavoriteRowSink> FavoriteSink() const;

    const CallflowDeskServices& m_services;
    CCallflowCache& m_cache;
    std::atomic<int> m_currentDevice{255};
    // The frame thread's alone.
    CCallflowRowMaker m_maker{m_services.database, m_currentDevice};
    CCallflowRowMaker::Result m_made;
    std::vector<std::shared_ptr<const CCallflowPacket>> m_taken;
    // NAS/AS rows of the rows in m_taken or the list, for a sink that takes them at once, with
    // their records' numbers; and the two being handed over.
    INasAsRowSink* m_nasAsSink = nullptr;
    std::vector<NasAsRowPtr> m_nasAsRows, m_nasAsHanded;
    std::vector<uint64_t> m_nasAsNumbers, m_nasAsHandedNumbers;
    CHeadFilter m_headFilter{m_services.filters};
    std::shared_ptr<CZIRKMessage> m_filterMessage; // a record loaded for the manager's check
    std::atomic<size_t> m_renderHelpers{kDefaultHelpers};
    std::atomic<size_t> m_renderBatch{kDefaultBatch};

    CLiveMessageQueue m_liveQueue{kMaxWaiting};
    std::atomic<uint64_t> m_handled{0};

    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_offline{false};
    std::atomic<int> m_intervalMs{0};

    mutable std::mutex m_mutex; // the two texts below and the favourites sink
    std::string m_logFileName;
    std::string m_lastError;
    std::shared_ptr<IFavoriteRowSink> m_favorite;
    std::atomic<INasAsRowSink*> m_nasAs{nullptr};

    std::mutex m_logFileMutex; // held by every user of the log file object
    std::unique_ptr<COmnitraceFile> m_logFile;

    // Last: it goes first, so no callback reaches a half-destroyed worker.
    COmnitraceMessageLooper m_receiver;
};
