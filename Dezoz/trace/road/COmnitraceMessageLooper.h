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
// pushed to it.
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
    size_t GetQueuedCount() const;

    void StopThread(bool wait = true) override;

    // Set by the owner before the looper is registered (or through SetCallback).
    Callback m_callback = nullptr;
    void* m_userData = nullptr;

protected:
    void PushRun(const std::shared_ptr<CZIRKMessage>* messages, size_t count) override;
    void Process() override;

private:
    using Queue = std::deque<std::shared_ptr<CZIRKMessage>>;

    // Appends under the queue mutex; true when the queue was empty before.
    bool Append(const std::shared_ptr<CZIRKMessage>* messages, size_t count);

    Queue m_queue;
    mutable std::mutex m_queueMutex;
    // The thread takes everything that waits at once and hands it on one message at a time;
    // RemoveAll reaches what it took through the epoch.
    Queue m_taken;                      // the thread's alone
    std::atomic<size_t> m_takenLeft{0}; // how many of those are still to be handed on
    std::atomic<uint64_t> m_epoch{0};   // RemoveAll counts it up under the queue mutex
};
