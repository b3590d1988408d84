#include "COmnitraceMessageParserJob.h"

#include "COmnitraceMessageParser.h"
#include "IOmnitraceMessageObject.h"
#include "TraceDeckServices.h"
#include "core/CLog.h"
#include "trace/message/CZIRKMessage.h"

namespace {
// How long the idle thread sleeps before it looks at its stop flag again.
constexpr std::chrono::milliseconds kIdleWait{5};
} // namespace

COmnitraceMessageParserJob::COmnitraceMessageParserJob(const TraceDeckServices& services)
    : CThread("OmnitraceMessageParserJob"), m_services(services)
{
    m_looper.SetName(kReceiverName);
    m_looper.SetCallback(&COmnitraceMessageParserJob::OnLooperMessage, this);
    m_looper.Register(true, services.dispatcher);
}

COmnitraceMessageParserJob::~COmnitraceMessageParserJob()
{
    Stop();
    m_lstListeners.clear();
    m_looper.Unregister();
}

void COmnitraceMessageParserJob::AddListener(IOmnitraceMessageObject* listener)
{
    m_lstListeners.push_back(listener);
}

int COmnitraceMessageParserJob::Start()
{
    if (!IsRunning())
        Create();
    return 1;
}

void COmnitraceMessageParserJob::Stop()
{
    m_stop = true;
    m_queueCond.notify_all();
    StopAndWait();
    Queue dropped;
    std::lock_guard lock(m_mtxQueue);
    m_queue.swap(dropped);
    m_inHand = 0;
}

void COmnitraceMessageParserJob::OnLooperMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    static_cast<COmnitraceMessageParserJob*>(userData)->PushMessage(std::move(message));
}

void COmnitraceMessageParserJob::PushMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    std::unique_lock lock(m_mtxQueue);
    // The size is read under the lock, so the bound holds however many threads push.
    if (m_queue.size() + m_inHand.load(std::memory_order_relaxed) > kMaxWaiting) {
        lock.unlock();
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back(std::move(message));
    lock.unlock();
    if (wasEmpty)
        m_queueCond.notify_one();
}

size_t COmnitraceMessageParserJob::GetQueuedCount() const
{
    std::lock_guard lock(m_mtxQueue);
    return m_queue.size() + m_inHand.load(std::memory_order_relaxed);
}

void COmnitraceMessageParserJob::TakeAll(Queue& taken)
{
    std::unique_lock lock(m_mtxQueue);
    if (m_queue.empty())
        m_queueCond.wait_for(lock, kIdleWait, [this] { return !m_queue.empty() || m_stop.load(); });
    if (m_stop.load())
        return;
    taken.swap(m_queue);
    m_inHand = taken.size();
}

void COmnitraceMessageParserJob::Process()
{
    COmnitraceMessageParser parser(m_services);
    Queue taken;
    while (!m_stop.load()) {
        if (taken.empty())
            TakeAll(taken);
        for (; !taken.empty() && !m_stop.load(); taken.pop_front()) {
            // The message in hand no longer waits, as one taken out of the queue.
            m_inHand.fetch_sub(1, std::memory_order_relaxed);
            HandleMessage(taken.front(), parser);
            const int interval = m_nIntervalMs.load();
            if (interval > 0)
                WaitForStop(std::chrono::milliseconds(interval));
        }
    }
}

void COmnitraceMessageParserJob::HandleMessage(const std::shared_ptr<CZIRKMessage>& message,
                                               COmnitraceMessageParser& parser)
{
    try {
        m_row.clear();
        parser.Process(message, m_row);
        if (m_bDiscardNext.exchange(0) != 0)
            return;
        if (m_row.empty())
            return;
        const uint64_t number = message->GetMessageNumber();
        for (IOmnitraceMessageObject* listener : m_lstListeners)
            listener->OnParsedMessage(number, m_row);
    } catch (...) {
        ZLOG_ERROR("Exception  HandleMessage.");
    }
}
