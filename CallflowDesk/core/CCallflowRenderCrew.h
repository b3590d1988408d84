#pragma once
#include "CCallflowRowMaker.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CBankWrapper;
class CRecordPeek;
class CZIRKMessage;

// Makes the rows of a saved log's records on several threads while the reading thread walks
// the log, and hands them back to the reading thread in record order.
//
// The reading thread copies the records it wants into a batch (Add); a full batch goes to
// the helpers "CallflowRow1", "CallflowRow2", ..., each with a row maker of its own, which
// load each record into a message, pass over those the record check refuses and make the
// rows of the rest. Finished batches are delivered oldest first, one at a time, on the
// reading thread, with the message and the result of every record that made something:
// what a delivery does (the filter, adding rows, the dialogs, log lines) runs nowhere else,
// so it happens in the order a one-by-one reading does it. While kInFlight batches per member
// are on their way, the reading thread makes the rows of a waiting batch itself instead of
// waiting, so it also works without helpers.
//
// Threading: construction, Add, Flush and destruction on the reading thread only. The
// destructor lets the helpers finish the batch in hand, stops and joins them; undelivered
// batches are dropped.
class CCallflowRenderCrew {
public:
    using RecordCheck = bool (*)(const CRecordPeek&);

    struct Batch {
        std::unique_ptr<uint8_t[]> bytes; // the records as stored, back to back
        size_t used = 0;
        size_t records = 0;
        // Of the records that made a row or failed, in order: made of them.
        std::vector<std::shared_ptr<CZIRKMessage>> messages;
        std::vector<CCallflowRowMaker::Result> results;
        size_t made = 0;
        bool done = false;        // under the crew's mutex
        std::exception_ptr error; // thrown again on delivery
    };
    // Takes a finished batch on the reading thread; false stops the delivery for good.
    using Deliver = std::function<bool(Batch&)>;

    static constexpr size_t kInFlight = 4;
    // Every row takes the database's shared lookups: beyond two helpers they contend for them
    // and a 1 GiB log reads slower than with two (measured on 8 cores: 1.7 s with two, 3.5 s
    // with seven, 2.6 s alone).
    static constexpr size_t kMaxHelpers = 2;
    static constexpr size_t kBatchBytes = 256 * 1024;

    // own is the reading thread's maker; every helper gets one over the same database.
    CCallflowRenderCrew(size_t helpers, size_t batchRecords, RecordCheck wanted, const CBankWrapper& database,
                        const std::atomic<int>& currentDevice, CCallflowRowMaker& own, Deliver deliver);
    ~CCallflowRenderCrew();
    CCallflowRenderCrew(const CCallflowRenderCrew&) = delete;
    CCallflowRenderCrew& operator=(const CCallflowRenderCrew&) = delete;

    // The record is to be handled; false once a delivery said stop.
    bool Add(const CRecordPeek& record);
    // Sends off what was added and delivers every batch; false once a delivery said stop.
    bool Flush();

    // Helpers for this machine: one per core the process may run on, less the reading thread,
    // at most kMaxHelpers.
    static size_t DefaultHelpers();

private:
    void Serve(size_t helper);
    void Render(Batch& batch, CCallflowRowMaker& maker) const;
    void Submit();
    // Delivers the finished batches at the front; with wait, until none is left.
    bool DeliverReady(bool wait);
    std::unique_ptr<Batch> TakeFree();

    const size_t m_batchRecords;
    const size_t m_limit; // batches on their way at most
    const RecordCheck m_wanted;
    CCallflowRowMaker& m_own;
    Deliver m_deliver;
    bool m_stopped = false;
    std::unique_ptr<Batch> m_open;
    std::vector<std::unique_ptr<Batch>> m_free;

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::unique_ptr<Batch>> m_queue; // oldest first; the first m_claimed are taken
    size_t m_claimed = 0;
    bool m_quit = false;

    std::vector<std::unique_ptr<CCallflowRowMaker>> m_makers;
    std::vector<std::thread> m_threads;
};
