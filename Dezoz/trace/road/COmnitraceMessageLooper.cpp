/*
 * The pushing thread appends shared batches to m_queue; the looper's thread swaps the whole queue
 * into m_taken and calls the consumer message by message with no lock held. Two pairs of counters
 * follow the messages through these two stages. Since m_taken belongs to the thread, RemoveAll
 * empties only m_queue and raises m_epoch, at which the thread drops the rest itself.
 */
#include "COmnitraceMessageLooper.h"

#include "core/CLog.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <exception>

namespace {

// A counter that only one thread writes: a plain store is enough.
void Sub(std::atomic<uint64_t>& counter, uint64_t amount)
{
    counter.store(counter.load(std::memory_order_relaxed) - amount, std::memory_order_relaxed);
}

// Append calls this under the queue mutex, so two pushing threads do not lose each other's
// amounts.
void Add(std::atomic<uint64_t>& counter, uint64_t amount)
{
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

} // namespace

COmnitraceMessageLooper::COmnitraceMessageLooper() : CThread("COmnitraceMessageLooper")
{
    CLog::GetInstance();
    Create();
}

COmnitraceMessageLooper::~COmnitraceMessageLooper()
{
    try {
        if (IsRegistered()) {
            // The dispatcher would push to freed memory.
            ZLOG_WARNING("%s destroyed while registered: unregistered now", GetName().c_str());
            Unregister();
        } else {
            Stop();
        }
        if (const unsigned dropped = TakeDroppedCount())
            ZLOG_NOTICE("COmnitraceMessageLooper exit: %s, dropped: %u, Index:%llu", GetName().c_str(), dropped,
                        static_cast<unsigned long long>(CZIRKMessage::PeekCounter()));
    } catch (...) {
        ZLOG_WARNING("Exception");
    }
    // Also reached after an exception above: the thread must have ended before the members it uses
    // are destroyed.
    StopAndWait();
}

void COmnitraceMessageLooper::SetCallback(Callback callback, void* userData)
{
    // The pair is replaced under the lock TakeAll copies it under, so the two stay matched.
    // Messages already taken still go to the old consumer; the new one starts with the next take.
    std::lock_guard lock(m_queueMutex);
    m_callback = callback;
    m_userData = userData;
}

bool COmnitraceMessageLooper::Append(const MessageBatchPtr& batch)
{
    std::lock_guard lock(m_queueMutex);
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back(batch);
    Add(m_queuedMessages, batch->Size());
    Add(m_queuedBytes, batch->HeldBytes());
    return wasEmpty;
}

void COmnitraceMessageLooper::Push(std::shared_ptr<CZIRKMessage> message)
{
    // Not enabled: the message is released and forgotten.
    if (!m_enabled.load(std::memory_order_relaxed) || !message)
        return;
    // Wrapped in a batch of one, so that the queue holds a single kind of entry.
    auto batch = std::make_shared<CMessageBatch>(1);
    batch->Add(std::move(message));
    if (Append(batch))
        m_cond.notify_one();
}

void COmnitraceMessageLooper::PushBatch(const MessageBatchPtr& batch)
{
    // The consumer waits only on an empty queue, so only a first batch needs to wake it.
    if (m_enabled.load(std::memory_order_relaxed) && !batch->Empty() && Append(batch))
        m_cond.notify_one();
}

size_t COmnitraceMessageLooper::GetQueuedCount() const
{
    // Keeps TakeAll from moving the counters halfway through the sum: with 5 messages queued, an
    // unlocked reader could get 0 or 10.
    std::lock_guard lock(m_queueMutex);
    return m_queuedMessages.load(std::memory_order_relaxed) + m_takenMessages.load(std::memory_order_relaxed);
}

CMessageReceiverBase::Backlog COmnitraceMessageLooper::GetBacklog() const
{
    // Read without the lock: the dispatcher asks after every batch, and a sum that is a
    // moment old serves it.
    return {m_queuedMessages.load(std::memory_order_relaxed) + m_takenMessages.load(std::memory_order_relaxed),
            m_queuedBytes.load(std::memory_order_relaxed) + m_takenBytes.load(std::memory_order_relaxed)};
}

void COmnitraceMessageLooper::RemoveAll()
{
    // Declared outside the locked block, so that freeing the messages does not hold up a push.
    Queue removed;
    size_t count;
    {
        std::lock_guard lock(m_queueMutex);
        removed.swap(m_queue);
        // What the thread has taken but not handed on yet goes too.
        count = m_queuedMessages.load(std::memory_order_relaxed) + m_takenMessages.load(std::memory_order_relaxed);
        // The taken counters are left alone, as the thread writes them without this lock; it
        // zeroes them in ForgetTaken when it sees the new epoch.
        m_queuedMessages.store(0, std::memory_order_relaxed);
        m_queuedBytes.store(0, std::memory_order_relaxed);
        m_epoch.fetch_add(1);
    }
    ZLOG_INFO("%s, Removed %u unprocessed messages", GetName().c_str(), static_cast<unsigned>(count));
}

void COmnitraceMessageLooper::StopThread(bool wait)
{
    m_stop = true;
    {
        // Once this lock has been had, the thread either sleeps in TakeAll, where the notify
        // reaches it, or will still see m_stop.
        std::lock_guard lock(m_queueMutex);
    }
    m_cond.notify_all();
    CThread::StopThread(wait);
}

void COmnitraceMessageLooper::Stop()
{
    RemoveAll();
    StopThread(true);
}

void COmnitraceMessageLooper::Unregister()
{
    // Comes first, so that the dispatcher adds nothing after Stop has emptied the queue.
    UnregisterBase();
    Stop();
}

bool COmnitraceMessageLooper::TakeAll(Callback& callback, void*& userData, uint64_t& epoch)
{
    std::unique_lock lock(m_queueMutex);
    m_cond.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
    // The wait ends with an empty queue only at a stop.
    if (m_queue.empty())
        return false;
    // m_taken is empty here, because Process calls this only then. The swap thus leaves m_queue
    // empty, and the next Append reports that a wake-up is needed.
    m_taken.swap(m_queue);
    m_takenNext = 0;
    // The counters move over under the lock, so that their sum never counts a message twice.
    m_takenMessages.store(m_queuedMessages.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
    m_takenBytes.store(m_queuedBytes.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
    callback = m_callback;
    userData = m_userData;
    // Read under the lock RemoveAll raises it under: an earlier RemoveAll has already emptied
    // m_queue, and a later one makes the values differ. Taken at epoch 3, the messages are dropped
    // once HandOn reads 4.
    epoch = m_epoch.load();
    return true;
}

void COmnitraceMessageLooper::ForgetTaken()
{
    m_taken.clear();
    m_takenNext = 0;
    m_takenMessages.store(0, std::memory_order_relaxed);
    m_takenBytes.store(0, std::memory_order_relaxed);
}

void COmnitraceMessageLooper::HandOn(Callback callback, void* userData, uint64_t epoch)
{
    while (!m_taken.empty() && !m_stop) {
        // Tested before each message. One that has passed this test may still reach the consumer
        // after RemoveAll returns.
        if (m_epoch.load(std::memory_order_relaxed) != epoch) {
            ForgetTaken(); // removed by RemoveAll
            return;
        }
        const CMessageBatch& batch = *m_taken.front();
        // For a batch of three, m_takenNext runs from 0 to 3; at 3 the batch is popped and the
        // next one starts at 0.
        if (m_takenNext == batch.Size()) {
            m_taken.pop_front(); // the last receiver done with a batch frees its messages
            m_takenNext = 0;
            continue;
        }
        // The position and the counters advance before the call, so a message whose consumer
        // throws is not handed out twice. The batch stays in m_taken during the call and keeps
        // this reference valid.
        const std::shared_ptr<CZIRKMessage>& message = batch[m_takenNext++];
        Sub(m_takenMessages, 1);
        // Must be the amount the batch counted in Add, so a message's data length may not change
        // while it waits, or the sum would not return to zero.
        Sub(m_takenBytes, CMessageBatch::HeldBytes(*message));
        if (userData && callback)
            callback(userData, message);
    }
}

void COmnitraceMessageLooper::Process()
{
    // These live outside the loop: after an exception m_taken may still hold messages, TakeAll is
    // then skipped, and the walk resumes with the same consumer and epoch.
    Callback callback = nullptr;
    void* userData = nullptr;
    uint64_t epoch = 0;
    while (!m_stop) {
        try {
            if (m_taken.empty() && !TakeAll(callback, userData, epoch))
                continue;
            HandOn(callback, userData, epoch);
        } catch (const std::exception& e) {
            ZLOG_ERROR("std error:%s", e.what());
        } catch (...) {
            ZLOG_ERROR("OmnitraceMessageLooper error:%d", errno);
        }
    }
}
