#pragma once
#include "CLogWorker.h"
#include "IFindProcObject.h"
#include "IFindWorkflowMessages.h"
#include "ParsedRows.h"
#include "trace/decode/CColItem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLogExtFile;
class COmnitraceFile;
class COmnitraceMessageParser;
class CSearchJob;
class CZIRKMessage;
struct TraceDeckServices;

// The log viewer's search worker: searches the saved log (.otr with its .lif index) on its
// thread "FindWorkflow" with the settings of a CSearchJob, one scan per start:
//   single hit, forward:  the first hit at or after the start number, or the end reached;
//   single hit, backward: the first hit at or before it, or the beginning reached;
//   collecting, forward / backward: every hit of the range (both ends included), in
//   ascending / descending order.
// A scan reads batches of records, and the scan's crew ("FindMatch1", ...; see
// SetMatchThreads) and this thread match them, each member loading a record into a message
// of its own and matching it with a CSearchMatcher of its own, which renders only the columns
// that take part. A backward scan reads a batch on this thread, then the crew matches it. A
// forward scan keeps several batches in flight without a barrier between them: a member with
// nothing to match reads the next batch or takes the oldest one matched whole (the hits'
// events are then posted from that member's thread), so that a member that lost its
// processor holds up only its own chunk. The results are taken in log order: the
// user-interface thread gets the hits alone, each with its whole row, at most once per 1,000
// messages read and once before the end. A message whose definition cannot show the keyword is not rendered at all
// (CSearchSieve).
// Messages the message filter rejects are never hits; the row's "Color" is not searched.
//
// Events (IFindWorkflowMessages, posted to the sink, delivered to the listeners on the
// user-interface thread):
// progress every 1,000 messages; begin (the index's first and last numbers); then exactly one
// of end (collecting), reach end / found (forward), reach begin / found (backward). The end
// events carry flag 0 when the scan failed, also when a file did not open or the start lay
// outside the index (a message box says why for the files), so a listener is never left
// waiting. Numbers are 64-bit throughout.
//
// Threading: construction, the setters, StartFind, Stop, the message handlers and destruction
// on the user-interface thread; the IMC operations on the delivering thread. 6025 stops a scan and
// resets the listeners; 6026 names the log of the next scan.
class CFindWorkflow : public CLogWorker<IFindProcObject, IFindWorkflowMessages> {
public:
    enum Direction { kForward = 0, kBackward = 1 };
    static constexpr uint64_t kProgressEvery = 1000;
    static constexpr size_t kHitsPerTurn = 1000;
    static constexpr std::chrono::milliseconds kTurnBudget{8};
    static constexpr size_t kQueueLimit = 20000;
    static constexpr uint64_t kNone = UINT64_MAX;
    // Threads that match a batch by default, the scan's own included: one where most messages
    // can be skipped unrendered (CSearchSieve over the message text alone), where more lost;
    // several where messages are rendered (the cores the process may use but one, at most this
    // many): over more columns the keyword may be in many messages.
    static constexpr size_t kSkippingMatchThreads = 1;
    static constexpr size_t kRenderingMatchThreads = 7;
    // Records read at once when going forward, and the batches a crew may have in flight: a
    // member that lost its processor holds up only its chunk, while the others match the next
    // batches as long as one is left to read into. On a busy machine a member may wait some
    // milliseconds for a processor; the window is a few times that of matching (about 20 MB of
    // records of 100-byte messages; 8 batches stopped the crew behind one waiting member).
    static constexpr size_t kForwardBatch = 4096;
    static constexpr size_t kForwardWindow = 32;

    CFindWorkflow(const TraceDeckServices& services, CSearchJob& job);
    ~CFindWorkflow() override;

    void SetLogPath(const std::string& path);
    std::string GetLogPath() const;

    // Asks the loader for the loaded log (IMC 6029) and takes its path; true when its range
    // can be read.
    bool InitUpdate();
    // A collecting scan's range from decimal texts; false (stored all the same) when an end is
    // negative or the last is 0.
    bool SetFindRange(const std::string& first, const std::string& last);
    void GetFindRange(int64_t& first, int64_t& last) const;
    // Threads that match a batch from the next scan on, the scan's own included; 0 the default.
    void SetMatchThreads(size_t threads);
    // Starts a scan (a running one is stopped first). Single-hit scans check the log first
    // and refuse with a message box: 0. In list mode from is not used.
    int StartFind(uint64_t from, int direction);
    // Asks a running scan to stop; it still posts its end.
    void Stop() { StopThread(false); }

    // IFindWorkflowMessages: the hits in turns, then the listeners.
    void OnHitsWaiting() override;
    void OnScanProgress(uint64_t number) override;
    void OnScanBegin(uint64_t first, uint64_t last) override;
    void OnScanEnd(uint64_t last, int flag) override;
    void OnScanReset() override;
    void OnEndReached(uint64_t last, int flag) override;
    void OnHitFound(uint64_t number) override;
    void OnBeginReached(uint64_t last, int flag) override;
    void OnMessageLoadingNewLog(CMsgLoadingNewLog* message) override;
    void OnMessageNewLogLoaded(CMsgNewLogLoaded* message) override;

protected:
    void Process() override;

private:
    struct Lane;
    struct Records;
    struct Scan;
    struct Window;

    void FindInFileContentForNextMsg();
    void FindInFileContentForPrevMsg();
    void FindInFileContent();
    void FindInLogContentReverse();

    bool OpenFiles(Scan& scan, bool logFirst, PostEnd postEnd, uint64_t endNumber);
    size_t MatchThreads(bool everyMessageRendered) const;
    // Matches the scan's batch and renders the hits' rows when collecting.
    void MatchBatch(Scan& scan, size_t count);
    // Matches a chunk of a forward batch in flight (refreshed: the batch the lane last
    // refreshed for).
    void MatchChunk(Scan& scan, Window& window, Lane& lane, uint64_t chunk, uint64_t& refreshed) const;
    // A crew member's part of a forward scan until it ends: steering when it is free and
    // wanted, else a chunk of a batch read, else a wait.
    template <class Take>
    void Work(Scan& scan, Window& window, uint64_t to, Take& take, size_t member);
    // Under the window's steering: takes the batches matched whole, in order, and reads the
    // next batch into a free slot; ends the scan when take says stop or all is taken.
    template <class Take>
    void Steer(Scan& scan, Window& window, uint64_t to, Take& take);
    // Reads up to kForwardBatch records numbered at most to into batch; more: false once the
    // log or the range ended.
    size_t ReadBatch(Scan& scan, uint64_t to, Records& batch, bool& more);
    // Where a batch's record lies in its bytes; size 0: the record did not read back.
    struct RecordAt {
        size_t at = 0;
        uint32_t size = 0;
    };
    // A batch's entries as the members read them.
    struct Entries {
        const uint8_t* bytes;
        const RecordAt* records;
        const char* whole;
        char* hits;
        Row* rows; // the hits' whole rows when collecting, else null
        const std::vector<CColItem>* all;
    };
    void MatchEntry(const Entries& entries, Lane& lane, size_t i) const;
    void Count(Scan& scan, uint64_t number);
    // Count of each of a batch's entries from up to to (not included).
    void CountRun(Scan& scan, const Records& batch, size_t from, size_t to);
    void PostForResult(uint64_t number, Row& row);
    // Hands one turn's share of the queued hits to the listeners; true when hits are left.
    bool DispatchFoundResults();
    // Drops the hits of a scan that has ended.
    void DropFoundResults();
    template <class Call>
    void EachListener(Call call);
    // Read from the log's position up to the message numbered to (included) in batches;
    // take(number, row) gets each hit in order (row: its whole row when collecting, else
    // null) and returns false to stop; the messages between are counted (Count).
    template <class Take>
    void ReadForward(Scan& scan, uint64_t to, Take take);
    // Walks the index down from an element (its offset and position), reading records in
    // runs; take(number, hit, row) gets each record read whole, in descending order, and
    // returns false to stop.
    template <class Take>
    void WalkBackward(Scan& scan, uint64_t offset, uint64_t position, Take take);
    void Notify(const std::string& text);

    CSearchJob& m_job;

    mutable std::mutex m_mutex; // the path, the numbers, the direction and the thread count
    std::string m_logPath;
    uint64_t m_start = kNone;
    int64_t m_rangeFirst = -1;
    int64_t m_rangeLast = -1;
    int m_direction = kForward;
    bool m_listMode = false;
    size_t m_matchThreads = 0;

    std::mutex m_mtxQueue;
    std::condition_variable m_queueRoom; // the user-interface thread took the queue
    std::vector<FoundRecord> m_queue;
    bool m_parsePosted = false; // a batch event is on its way
    // Hits taken from the queue and handed over in turns (user-interface thread).
    std::vector<FoundRecord> m_handOver;
    size_t m_handed = 0;
};
