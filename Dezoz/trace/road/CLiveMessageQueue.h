#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CZIRKMessage;

// The bounded queue between a viewer's receiver of the message dispatcher and the viewer's
// own thread that handles live messages. A push is kept while at most the bound wait (so up to
// bound + 1 wait); past that the message is dropped and only counted, so a viewer that falls
// behind costs a bounded amount of memory and never holds up the road.
//
// The handling thread takes one message at a time (TakeOne), or everything that waits under
// one lock (TakeAll), so a receiver pushing at the road's rate rarely meets it there. Messages
// taken all at once still count as waiting until the thread marks each one in hand
// (InHand), so the bound is the same either way.
//
// Threading: Push from any thread; the takes and InHand on the one handling thread; Count,
// Dropped, Clear and Wake from any thread.
class CLiveMessageQueue {
public:
    using Message = std::shared_ptr<CZIRKMessage>;
    using Batch = std::deque<Message>;

    explicit CLiveMessageQueue(size_t bound) : m_bound(bound) {}

    // Keeps a message (false: dropped and counted, the queue being full).
    bool Push(Message message);
    // The oldest message; when none waits, waits up to wait for one, for a Wake or for stop.
    // Null when none came.
    Message TakeOne(std::chrono::milliseconds wait, const std::atomic<bool>& stop);
    // Everything that waits, appended to batch (empty before); waits as TakeOne. Takes nothing
    // once stop is set.
    void TakeAll(Batch& batch, std::chrono::milliseconds wait, const std::atomic<bool>& stop);
    // One message of the last TakeAll is in the thread's hands: it no longer waits.
    void InHand();

    // Messages waiting, those taken all at once and not yet in hand included.
    size_t Count() const;
    // Messages dropped because the queue was full, since construction.
    uint64_t Dropped() const { return m_dropped.load(); }
    // Drops what waits and forgets what was taken all at once.
    void Clear();
    // Ends a take's wait (the thread is being stopped).
    void Wake() { m_arrived.notify_all(); }

private:
    const size_t m_bound;
    Batch m_queue;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    // Taken all at once and not in hand yet: only the handling thread lowers it, only under
    // the mutex is it raised, so a push that reads it under the lock never passes the bound.
    std::atomic<size_t> m_taken{0};
    std::atomic<uint64_t> m_dropped{0};
};
