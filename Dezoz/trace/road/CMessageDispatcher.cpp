/*
 * Producers number messages and append them to the in-queue under m_queueMutex; the dispatcher's
 * thread swaps that queue with its own work queue and pushes batch after batch to the receivers
 * under m_receiverMutex. The two mutexes are not held together here, so a slow receiver delays the
 * thread but not the producers. m_queued counts a message from its numbering until its batch
 * leaves the work queue.
 */
#include "CMessageDispatcher.h"

#include "CMessageReceiverBase.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "platform/CSteadyClock.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

namespace {

// A value that cannot be read, or that is zero or negative, gives the default: 64 MB becomes 64 <<
// 20 = 67108864 bytes.
uint64_t ConfiguredBacklogLimit()
{
    int mb = CMessageDispatcher::kDefaultBacklogLimitMB;
    try {
        mb = CXMLAdapter::Instance().GetInt("Common\\ReceiverBacklogMB", mb);
    } catch (const std::exception& e) {
        ZLOG_ERROR("cannot read the configuration, a receiver's backlog is reported above %d MB: %s", mb, e.what());
    }
    if (mb <= 0)
        mb = CMessageDispatcher::kDefaultBacklogLimitMB;
    // Widened before the shift: 2048 << 20 is 2^31, which no longer fits a 32-bit int.
    return uint64_t(mb) << 20;
}

} // namespace

CMessageDispatcher* CMessageDispatcher::Instance()
{
    // The configuration is read once, on the first call; a later change of the limit goes through
    // SetBacklogLimit.
    static CMessageDispatcher dispatcher(CSteadyClock::Instance(), ConfiguredBacklogLimit());
    return &dispatcher;
}

CMessageDispatcher::CMessageDispatcher() : CMessageDispatcher(CSteadyClock::Instance()) {}

CMessageDispatcher::CMessageDispatcher(IClock& clock, uint64_t backlogLimitBytes)
    : CThread("CMessageDispatcher"), m_clock(clock), m_backlogLimit(backlogLimitBytes)
{
    // The trace log must outlive the dispatcher: it logs while shutting down.
    CLog::GetInstance();
    // Comes last, since the new thread may enter Process at once and uses the members set up
    // before.
    Create();
}

CMessageDispatcher::~CMessageDispatcher()
{
    // The thread must end before anything is taken apart, since it works on m_queueWork without a
    // lock.
    StopThread(true);
    StopAndWait();
    {
        // Receivers still registered must not reach back into a dispatcher that is gone.
        std::lock_guard lock(m_receiverMutex);
        for (CMessageReceiverBase* receiver : m_receivers) {
            if (!receiver)
                continue;
            receiver->m_dispatcher = nullptr;
            receiver->m_registered = false;
        }
        m_receivers.clear();
    }
    std::lock_guard lock(m_queueMutex);
    ClearQueueIn();
    ClearQueueWork();
}

void CMessageDispatcher::StopThread(bool wait)
{
    m_stop = true;
    {
        // The empty lock closes the gap between the thread's test of m_stop and its sleep: without
        // it the notify could fall in between and be lost.
        std::lock_guard lock(m_queueMutex);
    }
    m_queueCond.notify_all();
    CThread::StopThread(wait);
}

void CMessageDispatcher::RegisterReceiver(CMessageReceiverBase* receiver)
{
    const std::string name = receiver ? receiver->GetName() : std::string();
    {
        std::lock_guard lock(m_receiverMutex);
        m_receivers.push_back(receiver);
        if (receiver)
            receiver->m_dispatcher = this;
    }
    ZLOG_NOTICE("Register MessageReceiver %s", name.c_str());
}

void CMessageDispatcher::UnregisterReceiver(CMessageReceiverBase* receiver)
{
    // Copied up front, so that the log line after the lock does not touch the receiver again.
    const std::string name = receiver ? receiver->GetName() : std::string();
    {
        // Waits out a batch that is being pushed. Receivers are pushed to under this same
        // non-recursive mutex, so this must not be called from within a Push or PushBatch.
        std::lock_guard lock(m_receiverMutex);
        auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
        if (it != m_receivers.end()) {
            m_receivers.erase(it);
            // The back pointer stays until the last registration goes: from the list A, B, A the
            // first call leaves B, A, and A still points here.
            if (receiver && std::find(m_receivers.begin(), m_receivers.end(), receiver) == m_receivers.end())
                receiver->m_dispatcher = nullptr;
        }
    }
    ZLOG_NOTICE("Unregister MessageReceiver %s", name.c_str());
}

void CMessageDispatcher::HandleMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    bool wasEmpty;
    {
        std::lock_guard lock(m_queueMutex);
        // Numbered under the lock that also guards the append, so that queue order and number
        // order agree.
        message->SetMessageNumber(m_nextNumber++);
        wasEmpty = m_queueIn.empty();
        // Echoes join the batch that waits, if there is room.
        if (wasEmpty || m_queueIn.back()->Full())
            m_queueIn.push_back(std::make_shared<CMessageBatch>(1));
        m_queueIn.back()->Add(std::move(message));
        m_queued.fetch_add(1, std::memory_order_relaxed);
    }
    // The thread waits only on an empty in-queue.
    if (wasEmpty)
        m_queueCond.notify_one();
}

void CMessageDispatcher::HandleBatch(std::shared_ptr<CMessageBatch> batch)
{
    if (!batch || batch->Empty())
        return;
    bool wasEmpty;
    {
        std::lock_guard lock(m_queueMutex);
        // With m_nextNumber at 5, a batch of three gets 5, 6 and 7, and the next message to enter
        // gets 8.
        for (const auto& message : *batch)
            message->SetMessageNumber(m_nextNumber++);
        // Counted before the move below gives the batch away.
        m_queued.fetch_add(batch->Size(), std::memory_order_relaxed);
        wasEmpty = m_queueIn.empty();
        m_queueIn.push_back(std::move(batch));
    }
    if (wasEmpty)
        m_queueCond.notify_one();
}

// Goes past the queue and the numbering, on the caller's thread: the message keeps the number it
// has and may overtake messages that are still queued.
void CMessageDispatcher::DispatchMessageW(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!message)
        return;
    std::lock_guard lock(m_receiverMutex);
    for (CMessageReceiverBase* receiver : m_receivers)
        if (receiver)
            receiver->Push(message);
}

// With the last swap at 0 ms, a message at 0.3 ms waits until 1 ms, together with what joins it by
// then; one at 5 ms finds the deadline already past and goes at once.
void CMessageDispatcher::SwapQueue()
{
    std::unique_lock lock(m_queueMutex);
    m_queueCond.wait(lock, [this] { return m_stop.load() || !m_queueIn.empty(); });
    // While messages keep coming they are handed on at most once per gathering time: echoes
    // of commands come one at a time, and each would wake this thread and every receiver.
    // The in-queue is not empty now, so no producer notifies: only a stop ends the pause early.
    m_queueCond.wait_until(lock, m_lastSwap + kGatherTime, [this] { return m_stop.load(); });
    m_lastSwap = std::chrono::steady_clock::now();
    // Process calls this only with an empty work queue, so the producers get an empty in-queue
    // back and no batch is copied under the lock. At a stop both queues may be empty.
    m_queueIn.swap(m_queueWork);
}

void CMessageDispatcher::ClearQueueIn()
{
    for (const auto& batch : m_queueIn)
        m_queued.fetch_sub(batch->Size(), std::memory_order_relaxed);
    m_queueIn.clear();
}

// Takes no lock: it runs on the thread itself, or in the destructor once the thread has ended.
void CMessageDispatcher::ClearQueueWork()
{
    for (const auto& batch : m_queueWork)
        m_queued.fetch_sub(batch->Size(), std::memory_order_relaxed);
    m_queueWork.clear();
}

void CMessageDispatcher::DispatchBatch(const MessageBatchPtr& batch)
{
    // Held for the whole round, so the list cannot change between two receivers of one batch;
    // registering and unregistering wait for the round to end.
    std::lock_guard lock(m_receiverMutex);
    for (CMessageReceiverBase* receiver : m_receivers)
        if (receiver)
            receiver->PushBatch(batch);
    ReportBacklogs();
}

void CMessageDispatcher::ReportBacklogs()
{
    const uint64_t limit = m_backlogLimit.load(std::memory_order_relaxed);
    for (CMessageReceiverBase* receiver : m_receivers) {
        if (!receiver)
            continue;
        const CMessageReceiverBase::Backlog backlog = receiver->GetBacklog();
        // A backlog of exactly the limit is not reported.
        if (backlog.bytes <= limit)
            continue;
        const uint64_t now = m_clock.NowMs();
        // The flag lets a first report through whatever the clock reads. After a report at 10000
        // ms the next can come at 70000 ms, even if the backlog fell below the limit in between.
        if (receiver->m_backlogReported && now - receiver->m_backlogReportedMs < kBacklogReportPeriodMs)
            continue;
        receiver->m_backlogReported = true;
        receiver->m_backlogReportedMs = now;
        ZLOG_WARNING("receiver %s falls behind: %llu messages (%llu bytes) wait for it", receiver->GetName().c_str(),
                     static_cast<unsigned long long>(backlog.messages), static_cast<unsigned long long>(backlog.bytes));
    }
}

void CMessageDispatcher::Process()
{
    ClearQueueWork();
    while (!m_stop) {
        try {
            // Batches left over from a pass that threw go out before new ones are fetched, which
            // keeps the order. Receivers listed after the one that threw do not get the batch that
            // was cut short.
            if (m_queueWork.empty())
                SwapQueue();
            while (!m_queueWork.empty() && !m_stop) {
                // Taken off first: a batch that a fault cuts short is not handed out again.
                const MessageBatchPtr batch = std::move(m_queueWork.front());
                m_queueWork.pop_front();
                m_queued.fetch_sub(batch->Size(), std::memory_order_relaxed);
                DispatchBatch(batch);
            }
        } catch (const std::exception& e) {
            ZLOG_ERROR("std error:%s", e.what());
        } catch (...) {
            ZLOG_ERROR("MessageDispatcher process error:%d", errno);
        }
    }
}
