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
// the helpers "CallflowRow1", "CallflowRow2", ..., each with a row maker and two messages of
// its own, which take its chunks of kChunkRecords records oldest first, pass over those the
// record check refuses and load each other record into a message to make its row. Finished
// batches are delivered oldest first, one at a time, on the reading thread, with the stored
// record and the result of every record that made something: what a delivery does (the
// filter, adding rows, the dialogs, log lines) runs nowhere else, so it happens in the order
// a one-by-one reading does it. The reading thread reads on while fewer than 2 * kInFlight
// batches per member are on their way; from there it makes the rows of waiting chunks itself,
// so it also works without helpers, and waits for the oldest batch when none is left to take.
// The helpers run at the reading thread's priority: a saved log the user waits for is no
// background work.
//
// The makers (the reading thread's too, while the crew lasts) let go the payloads the stores can
// render again: a bulk reading's payloads would only push each other out of the stores.
//
// Threading: construction, Add, Flush and destruction on the reading thread only. The
// destructor lets the helpers finish the chunk in hand, stops and joins them; undelivered
// batches are dropped.
class CCallflowRenderCrew {
public:
    using RecordCheck = bool (*)(const CRecordPeek&);

    static constexpr size_t kChunkRecords = 64;

    struct Batch {
        std::unique_ptr<uint8_t[]> bytes; // the records as stored, back to back
        size_t used = 0;
        size_t records = 0;
        // Of the records that made a row or failed, in order: each chunk's from the slot of
        // its first record on, chunkMade of them. A position is the record's offset in bytes.
        std::vector<uint32_t> positions;
        std::vector<CCallflowRowMaker::Result> results;
        // Per chunk: the offset of its first record, and how many of its records made something.
        std::vector<size_t> chunkStarts;
        std::vector<size_t> chunkMade;
        // Under the crew's mutex: chunks handed out and finished, the error of the first
        // chunk that failed (thrown again on delivery).
        size_t claimed = 0;
        size_t finished = 0;
        size_t errorChunk = 0;
        std::exception_ptr error;
        bool Done() const { return finished == chunkStarts.size(); }

        // Calls take(record, result) for every record that made something, in record order,
        // while it answers true; false when it did not. The record is as stored (CRecordPeek::View).
        template <typename Take> bool ForEachMade(Take&& take)
        {
            for (size_t c = 0; c < chunkMade.size(); ++c)
                for (size_t slot = c * kChunkRecords, end = slot + chunkMade[c]; slot < end; ++slot)
                    if (!take(bytes.get() + positions[slot], results[slot]))
                        return false;
            return true;
        }
    };
    // Takes a finished batch on the reading thread; false stops the delivery for good.
    using Deliver = std::function<bool(Batch&)>;

    static constexpr size_t kInFlight = 4;
    // Helpers at most: the reading thread's own share (walking the log, delivering) bounds what
    // more of them could add.
    static constexpr size_t kMaxHelpers = 7;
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
    struct Chunk {
        Batch* batch = nullptr;
        size_t index = 0;
    };
    // A thread's messages: its maker holds the last one loaded until the next, so two take turns.
    using Messages = std::shared_ptr<CZIRKMessage>[2];

    void Serve(size_t helper);
    // Under the mutex: the oldest chunk not handed out yet; a null batch when there is none.
    Chunk Claim();
    // Makes the rows of the chunk's records; what it throws is returned.
    std::exception_ptr Render(const Chunk& chunk, CCallflowRowMaker& maker, Messages& messages) const;
    // Under the mutex, after Render: true when that finished the batch.
    static bool Finish(const Chunk& chunk, std::exception_ptr error);
    void Submit();
    // Delivers the finished batches at the front; with wait, until none is left.
    bool DeliverReady(bool wait);
    std::unique_ptr<Batch> TakeFree();

    const size_t m_batchRecords;
    const size_t m_limit; // batches on their way from which the reading thread helps or waits
    const RecordCheck m_wanted;
    CCallflowRowMaker& m_own;
    const bool m_ownLetsGo; // the own maker's setting before, given back at the end
    Messages m_ownMessages;
    Deliver m_deliver;
    bool m_stopped = false;
    std::unique_ptr<Batch> m_open;
    std::vector<std::unique_ptr<Batch>> m_free;

    std::mutex m_mutex;
    // Counted up after each batch queued and at the end; an idle helper waits for it to change.
    // Not a condition variable: glibc's signal may wait until helpers woken before have run,
    // and on a busy machine that held the reading thread in Submit for milliseconds at a time.
    std::atomic<uint32_t> m_work{0};
    std::condition_variable m_done;
    std::deque<std::unique_ptr<Batch>> m_queue; // oldest first
    size_t m_unclaimed = 0; // the chunks of the batches before this index are all handed out
    bool m_quit = false;

    std::vector<std::unique_ptr<CCallflowRowMaker>> m_makers;
    std::unique_ptr<Messages[]> m_messages; // per helper
    std::vector<std::thread> m_threads;
};
