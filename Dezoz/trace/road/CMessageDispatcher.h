#pragma once
#include "CMessageBatch.h"
#include "core/CThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CMessageReceiverBase;
class CZIRKMessage;
class IClock;

// Every trace message of every device passes through here: HandleMessage and HandleBatch
// give each message the next message number (0, 1, 2, ... in the order messages enter) and
// queue it; the thread "CMessageDispatcher" pushes the messages to every registered receiver
// in registration order. Nothing is dropped here and no queue is bounded: back-pressure is the
// receivers'.
//
// Messages travel in batches (CMessageBatch): producers append to the in-queue under a short
// lock; the thread swaps the two queues and hands each receiver every batch through one
// shared pointer, without blocking the producers. While messages keep coming it swaps at most
// once per gathering time (1 ms), so that a run of single messages (the echoes of commands)
// does not wake it and every receiver for each one; a message after a quiet spell goes at once.
//
// Backlog: after each batch the thread looks at what waits in every receiver; one holding
// more than the limit is reported in the trace log, at most once a minute each (by the
// clock given), so that a stalled receiver never grows silently.
class CMessageDispatcher : public CThread {
public:
    // The limit when the configuration (Common\ReceiverBacklogMB) does not give one.
    static constexpr int kDefaultBacklogLimitMB = 64;
    static constexpr uint64_t kBacklogReportPeriodMs = 60000;

    // The process's dispatcher, built on first use with its thread running; its backlog
    // limit is the configuration's.
    static CMessageDispatcher* Instance();

    // A dispatcher of its own (tests, benchmarks) on the steady clock; its thread runs at once.
    CMessageDispatcher();
    explicit CMessageDispatcher(IClock& clock, uint64_t backlogLimitBytes = uint64_t{kDefaultBacklogLimitMB} << 20);
    ~CMessageDispatcher() override;

    // Appends the receiver: one registered twice gets every message twice.
    void RegisterReceiver(CMessageReceiverBase* receiver);
    // Removes its first registration. Once this returns the receiver gets no further push.
    void UnregisterReceiver(CMessageReceiverBase* receiver);

    // Numbers and queues one message; any thread.
    void HandleMessage(std::shared_ptr<CZIRKMessage> message);
    // Numbers and queues a batch of messages in their order; any thread. The caller gives the
    // batch up: it may still be added to until the thread takes it.
    void HandleBatch(std::shared_ptr<CMessageBatch> batch);
    // Pushes one message to every receiver now.
    void DispatchMessageW(const std::shared_ptr<CZIRKMessage>& message);

    void StopThread(bool wait = true) override;

    // Messages numbered but not yet pushed to the receivers.
    size_t GetQueuedCount() const { return m_queued.load(std::memory_order_relaxed); }
    // Bytes (CMessageBatch::HeldBytes) a receiver may hold before it is reported.
    void SetBacklogLimit(uint64_t bytes) { m_backlogLimit.store(bytes, std::memory_order_relaxed); }
    uint64_t GetBacklogLimit() const { return m_backlogLimit.load(std::memory_order_relaxed); }

protected:
    void Process() override;

private:
    using Queue = std::deque<std::shared_ptr<CMessageBatch>>;

    // Waits for messages, then exchanges the in-queue and the (empty) work queue.
    void SwapQueue();
    void ClearQueueIn();
    void ClearQueueWork();
    // Hands one batch to every receiver, then looks at their backlogs.
    void DispatchBatch(const MessageBatchPtr& batch);
    void ReportBacklogs(); // under the receiver-list mutex

    // The least time between two swaps of the thread while messages keep coming.
    static constexpr std::chrono::microseconds kGatherTime{1000};

    IClock& m_clock;
    std::atomic<uint64_t> m_backlogLimit;
    std::vector<CMessageReceiverBase*> m_receivers; // registration order; not owned
    std::mutex m_receiverMutex;
    std::mutex m_queueMutex; // in-queue, numbering and the swap
    Queue m_queueIn;
    Queue m_queueWork; // the thread's alone
    std::chrono::steady_clock::time_point m_lastSwap; // the thread's alone
    uint64_t m_nextNumber = 0;
    std::condition_variable m_queueCond;
    std::atomic<size_t> m_queued{0};
};
