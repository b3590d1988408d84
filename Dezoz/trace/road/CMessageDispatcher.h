#pragma once
#include "core/CThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CMessageReceiverBase;
class CZIRKMessage;

// Every trace message of every device passes through here: HandleMessage gives it the next
// message number (0, 1, 2, ... in the order messages enter) and queues it; the thread
// "CMessageDispatcher" pushes each message to every registered receiver in registration
// order. Nothing is dropped here and no queue is bounded: back-pressure is the receivers'.
//
// Producers append to the in-queue under a short lock; the thread swaps the two queues and
// drains the work queue without blocking them, handing the receivers runs of consecutive
// messages (each receiver takes a run under one lock of its own).
class CMessageDispatcher : public CThread {
public:
    // The process's dispatcher, built on first use with its thread running.
    static CMessageDispatcher* Instance();

    // A dispatcher of its own (tests, benchmarks); its thread runs at once.
    CMessageDispatcher();
    ~CMessageDispatcher() override;

    // Appends the receiver: one registered twice gets every message twice.
    void RegisterReceiver(CMessageReceiverBase* receiver);
    // Removes its first registration. Once this returns the receiver gets no further push.
    void UnregisterReceiver(CMessageReceiverBase* receiver);

    // Numbers and queues one message; any thread.
    void HandleMessage(std::shared_ptr<CZIRKMessage> message);
    // Pushes one message to every receiver now.
    void DispatchMessageW(const std::shared_ptr<CZIRKMessage>& message);

    void StopThread(bool wait = true) override;

    // Messages numbered but not yet pushed to the receivers.
    size_t GetQueuedCount() const { return m_queued.load(std::memory_order_relaxed); }

    // The most messages handed to the receivers in one run.
    static constexpr size_t kRunLength = 256;

protected:
    void Process() override;

private:
    using Queue = std::deque<std::shared_ptr<CZIRKMessage>>;

    // Waits for messages, then exchanges the in-queue and the (empty) work queue.
    void SwapQueue();
    void ClearQueueIn();
    void ClearQueueWork();
    // Hands the next run of the work queue to every receiver.
    void DispatchRun();

    std::vector<CMessageReceiverBase*> m_receivers; // registration order; not owned
    std::mutex m_receiverMutex;
    std::mutex m_queueMutex; // in-queue, numbering and the swap
    Queue m_queueIn;
    Queue m_queueWork; // the thread's alone
    std::vector<std::shared_ptr<CZIRKMessage>> m_run; // the thread's alone
    uint64_t m_nextNumber = 0;
    std::condition_variable m_queueCond;
    std::atomic<size_t> m_queued{0};
};
