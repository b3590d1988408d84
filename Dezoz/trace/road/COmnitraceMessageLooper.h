#pragma once
#include "CMessageReceiverBase.h"
#include "core/CThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// A receiver with its own queue and thread ("COmnitraceMessageLooper"): the dispatcher only
// appends, and the thread calls the consumer with each message in dispatch order, one at a
// time, without any lock of the road held. So a slow consumer never holds up the device link
// or the other consumers. The queue is unbounded; a looper that is not enabled drops what is
// pushed to it. What waits is observable (GetBacklog, GetQueuedCount).
//
// The queue holds the dispatcher's batches as they are, shared with the other receivers; the
// thread takes everything that waits at once and walks it.
//
// Owner's order: construct (the thread starts); SetCallback (or set m_callback and
// m_userData together) and SetName; Register; ...; Unregister; destroy. The consumer may
// register, unregister, start and stop receivers, but must not destroy its own looper.
class COmnitraceMessageLooper : public CMessageReceiverBase, public CThread {
public:
    using Callback = void (*)(void* userData, std::shared_ptr<CZIRKMessage> message);

    COmnitraceMessageLooper();
    ~COmnitraceMessageLooper() override;

    // The receiver's name (the thread's is fixed).
    using CMessageReceiverBase::GetName;

    void Push(std::shared_ptr<CZIRKMessage> message) override;
    // Drops every message that waits (and logs how many).
    void RemoveAll();
    // RemoveAll, then ends the thread; it is not started again.
    void Stop();
    // Unregisters from the dispatcher, then Stop.
    void Unregister();
    // Sets the consumer and its user data together. With null user data messages are
    // drained unseen.
    void SetCallback(Callback callback, void* userData);
    // Messages pushed and not yet handed to the consumer (the one in its hands excluded).
    size_t GetQueuedCount() const;
    Backlog GetBacklog() const override;

    void StopThread(bool wait = true) override;

    // Set by the owner before the looper is registered (or through SetCallback).
    Callback m_callback = nullptr;
    void* m_userData = nullptr;

protected:
    void PushBatch(const MessageBatchPtr& batch) override;
    void Process() override;

private:
    using Queue = std::deque<MessageBatchPtr>;

    // Appends under the queue mutex; true when the queue was empty before.
    bool Append(const MessageBatchPtr& batch);
    // Takes everything that waits; false at a stop.
    bool TakeAll(Callback& callback, void*& userData, uint64_t& epoch);
    // Hands the taken messages on, one at a time, until they are done, removed or stopped.
    void HandOn(Callback callback, void* userData, uint64_t epoch);
    void ForgetTaken();

    Queue m_queue;
    mutable std::mutex m_queueMutex;
    // What the queue holds; written under the queue mutex, read without it.
    std::atomic<uint64_t> m_queuedMessages{0};
    std::atomic<uint64_t> m_queuedBytes{0};
    // What the thread took and has not handed on yet; written by the thread alone.
    // RemoveAll reaches it through the epoch.
    Queue m_taken;            // the thread's alone
    size_t m_takenNext = 0;   // the next message of m_taken.front()
    std::atomic<uint64_t> m_takenMessages{0};
    std::atomic<uint64_t> m_takenBytes{0};
    std::atomic<uint64_t> m_epoch{0}; // RemoveAll counts it up under the queue mutex
};
