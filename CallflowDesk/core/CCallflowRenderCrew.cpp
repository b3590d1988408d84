/*
 * Makes list rows from trace records on several threads and delivers them in the order the records
 * were added. Add copies records into an open batch, Submit queues it, and helpers claim its
 * chunks and fill the results through Render. DeliverReady passes finished batches from the front
 * of the queue to the callback, on the thread that calls Add or Flush, and recycles them. The
 * mutex guards the queue and the claim and finish counts; rendering and delivery run outside it.
 */
#include "CCallflowRenderCrew.h"

#include "platform/CThreadName.h"
#include "platform/UsableCores.h"
#include "trace/decode/CRecordPeek.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>

namespace {
// Room for a batch's bytes: it is sent off once kBatchBytes are passed, so one more record of
// the largest size always fits.
constexpr size_t kBatchRoom =
    CCallflowRenderCrew::kBatchBytes + CZIRKMessage::kRecordHeadSize + CZIRKMessage::kMaxRecordData +
    CZIRKMessage::kRecordTailSize;

// A message of the thread's two that nothing but the thread holds (its maker lets go of one
// when it is pointed at the next).
const std::shared_ptr<CZIRKMessage>& FreeMessage(std::shared_ptr<CZIRKMessage> (&messages)[2])
{
    for (auto& message : messages) {
        if (!message)
            message = std::make_shared<CZIRKMessage>();
        // A count of 1 means that just this array holds the message, so it can be overwritten.
        if (message.use_count() == 1)
            return message;
    }
    // Both are still held elsewhere: slot 0 gets a new message, and the old one lives on with its
    // other holders.
    messages[0] = std::make_shared<CZIRKMessage>();
    return messages[0];
}
} // namespace

CCallflowRenderCrew::CCallflowRenderCrew(size_t helpers, size_t batchRecords, RecordCheck wanted,
                                         const CBankWrapper& database, const std::atomic<int>& currentDevice,
                                         CCallflowRowMaker& own, Deliver deliver)
    : m_batchRecords(batchRecords > 0 ? batchRecords : 1), m_limit(2 * kInFlight * (helpers + 1)), m_wanted(wanted),
      m_own(own), m_ownLetsGo(own.LetsPayloadsGo()), m_deliver(std::move(deliver)),
      m_messages(std::make_unique<Messages[]>(helpers))
{
    // The caller's row maker is switched for the crew's lifetime; the destructor puts the
    // remembered setting back.
    m_own.SetLetPayloadsGo(true);
    for (size_t i = 0; i < helpers; ++i) {
        m_makers.push_back(std::make_unique<CCallflowRowMaker>(database, currentDevice));
        m_makers.back()->SetLetPayloadsGo(true);
    }
    // Threads start after all makers exist, since Serve indexes m_makers without a lock and a
    // growing vector would move its elements.
    for (size_t i = 0; i < helpers; ++i)
        m_threads.emplace_back([this, i] { Serve(i); });
}

CCallflowRenderCrew::~CCallflowRenderCrew()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // An atomic wait returns only once the value has changed, so notifying without counting up
    // would leave the helpers asleep.
    m_work.fetch_add(1);
    m_work.notify_all();
    for (auto& thread : m_threads)
        thread.join();
    m_own.SetLetPayloadsGo(m_ownLetsGo);
}

size_t CCallflowRenderCrew::DefaultHelpers()
{
    const size_t cores = UsableCores();
    // Four usable cores give three helpers, if kMaxHelpers allows. With one core there are none,
    // and DeliverReady makes the rows itself.
    return std::min<size_t>(cores > 1 ? cores - 1 : 0, kMaxHelpers);
}

bool CCallflowRenderCrew::Add(const CRecordPeek& record)
{
    if (m_stopped)
        return false;
    if (!m_open)
        m_open = TakeFree();
    Batch& batch = *m_open;
    // Records differ in length, so the byte offset of each chunk's first record is kept; a helper
    // can then begin there without walking the earlier ones.
    if (batch.records % kChunkRecords == 0)
        batch.chunkStarts.push_back(batch.used);
    record.CopyTo(batch.bytes.get() + batch.used);
    batch.used += record.StoredSize();
    // A batch is sent off when either limit is reached, by records or by bytes. The buffer has
    // room for the record that crosses the byte limit.
    if (++batch.records < m_batchRecords && batch.used < kBatchBytes)
        return true;
    Submit();
    return DeliverReady(false);
}

// Sends off the partly filled batch and waits until everything queued is delivered. Without this
// call the last records would stay in the open batch.
bool CCallflowRenderCrew::Flush()
{
    if (m_open && m_open->records > 0 && !m_stopped)
        Submit();
    return DeliverReady(true);
}

std::unique_ptr<CCallflowRenderCrew::Batch> CCallflowRenderCrew::TakeFree()
{
    if (m_free.empty()) {
        auto batch = std::make_unique<Batch>();
        batch->bytes = std::make_unique_for_overwrite<uint8_t[]>(kBatchRoom);
        return batch;
    }
    auto batch = std::move(m_free.back());
    m_free.pop_back();
    // Buffers and result slots are kept for reuse. No lock is needed, as the free list is touched
    // just by the thread that adds and delivers.
    batch->used = 0;
    batch->records = 0;
    batch->chunkStarts.clear();
    return batch;
}

void CCallflowRenderCrew::Submit()
{
    Batch& batch = *m_open;
    batch.chunkMade.assign(batch.chunkStarts.size(), 0);
    // These arrays grow but do not shrink, so their size can exceed the batch's records; chunkMade
    // tells which slots are filled.
    if (batch.positions.size() < batch.records)
        batch.positions.resize(batch.records);
    if (batch.results.size() < batch.records)
        batch.results.resize(batch.records);
    batch.claimed = 0;
    batch.finished = 0;
    batch.error = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(m_open));
    }
    // Counted up after the push, so a helper that found the queue empty before sees a changed
    // value and looks again.
    m_work.fetch_add(1);
    m_work.notify_all();
}

// The caller holds m_mutex. m_unclaimed skips batches with no chunk left to give out; a chunk
// without a batch means there is no work.
CCallflowRenderCrew::Chunk CCallflowRenderCrew::Claim()
{
    for (; m_unclaimed < m_queue.size(); ++m_unclaimed) {
        Batch& batch = *m_queue[m_unclaimed];
        if (batch.claimed < batch.chunkStarts.size())
            return {&batch, batch.claimed++};
    }
    return {};
}

bool CCallflowRenderCrew::Finish(const Chunk& chunk, std::exception_ptr error)
{
    Batch& batch = *chunk.batch;
    // The error of the lowest chunk is kept, so the one reported does not depend on which thread
    // finished first: if chunk 3 fails and then chunk 1, chunk 1's stays.
    if (error && (!batch.error || chunk.index < batch.errorChunk)) {
        batch.error = std::move(error);
        batch.errorChunk = chunk.index;
    }
    return ++batch.finished == batch.chunkStarts.size();
}

// Returns true when there is nothing more to do for now, false once the callback has refused a
// batch. Without wait it blocks only when m_limit batches are queued, which bounds the memory.
bool CCallflowRenderCrew::DeliverReady(bool wait)
{
    while (!m_stopped) {
        std::unique_ptr<Batch> front;
        {
            std::unique_lock lock(m_mutex);
            if (m_queue.empty())
                return true;
            if (!m_queue.front()->Done()) {
                // The reading thread's own work comes first: every helper waits for it.
                if (!wait && m_queue.size() < m_limit)
                    return true;
                if (const Chunk chunk = Claim(); chunk.batch) {
                    // Rather than wait, make the rows of the oldest waiting chunk here.
                    lock.unlock();
                    std::exception_ptr error = Render(chunk, m_own, m_ownMessages);
                    lock.lock();
                    Finish(chunk, std::move(error));
                    continue;
                }
                // No chunk is left to claim, so helpers are working on the front batch. Just this
                // function pops, so the front stays the same during the wait.
                m_done.wait(lock, [this] { return m_queue.front()->Done(); });
            }
            front = std::move(m_queue.front());
            m_queue.pop_front();
            // The pop shifts every index by one: 2 becomes 1 and still means the same batch.
            if (m_unclaimed > 0)
                --m_unclaimed;
        }
        // A helper's exception surfaces here on the reading thread, after the earlier batches were
        // delivered; nothing of the failed batch is.
        if (front->error)
            std::rethrow_exception(front->error);
        if (!m_deliver(*front))
            m_stopped = true;
        m_free.push_back(std::move(front));
    }
    return false;
}

void CCallflowRenderCrew::Serve(size_t helper)
{
    CThreadName::SetCurrent("CallflowRow" + std::to_string(helper + 1));
    // At the reading thread's priority, not the bulk one: the user waits for these rows, and
    // on a busy machine a bulk helper gets a fraction of a core while the reading waits for it.
    CCallflowRowMaker& maker = *m_makers[helper];
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_quit)
            return;
        const Chunk chunk = Claim();
        if (!chunk.batch) {
            // Read under the mutex: a batch queued after this counts it up.
            const uint32_t seen = m_work.load();
            lock.unlock();
            m_work.wait(seen);
            lock.lock();
            continue;
        }
        lock.unlock();
        std::exception_ptr error = Render(chunk, maker, m_messages[helper]);
        lock.lock();
        // The reading thread waits for the front batch alone, so finishing a later one wakes
        // nobody. The batch is still queued here, because the lock is held since Finish.
        if (Finish(chunk, std::move(error)) && chunk.batch == m_queue.front().get())
            m_done.notify_one();
    }
}

std::exception_ptr CCallflowRenderCrew::Render(const Chunk& chunk, CCallflowRowMaker& maker, Messages& messages) const
{
    Batch& batch = *chunk.batch;
    const size_t first = chunk.index * kChunkRecords;
    const size_t end = std::min(first + kChunkRecords, batch.records);
    std::exception_ptr error;
    size_t made = 0; // counted here: the chunks' counts share cache lines
    try {
        CRecordPeek record;
        const uint8_t* const bytes = batch.bytes.get();
        const uint8_t* at = bytes + batch.chunkStarts[chunk.index];
        for (size_t i = first; i < end; ++i) {
            const uint8_t* const start = at;
            // Moves past the record before the filter is asked, so a skipped record does not upset
            // the walk.
            at += record.View(at);
            if (m_wanted && !m_wanted(record))
                continue;
            // Kept rows close up: if the second of three records is dropped, the third goes to
            // first + 1. A slot that got kNothing is used again.
            const size_t slot = first + made;
            const std::shared_ptr<CZIRKMessage>& message = FreeMessage(messages);
            record.LoadInto(*message);
            batch.positions[slot] = static_cast<uint32_t>(start - bytes);
            maker.Make(message, batch.results[slot]);
            if (batch.results[slot].kind != CCallflowRowMaker::Result::kNothing)
                ++made; // kept for the delivery, which asks the filter about it
        }
    } catch (...) {
        // Handed back instead of thrown: leaving a helper's thread function would end the program,
        // and the chunk must still reach Finish or its batch would never be done.
        error = std::current_exception();
    }
    batch.chunkMade[chunk.index] = made;
    maker.Release();
    return error;
}
