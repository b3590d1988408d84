#include "COmnitraceMessageLooper.h"

#include "core/CLog.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <exception>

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
    StopAndWait();
}

void COmnitraceMessageLooper::SetCallback(Callback callback, void* userData)
{
    std::lock_guard lock(m_queueMutex);
    m_callback = callback;
    m_userData = userData;
}

bool COmnitraceMessageLooper::Append(const std::shared_ptr<CZIRKMessage>* messages, size_t count)
{
    std::lock_guard lock(m_queueMutex);
    const bool wasEmpty = m_queue.empty();
    for (size_t i = 0; i < count; ++i)
        if (messages[i])
            m_queue.push_back(messages[i]);
    return wasEmpty && !m_queue.empty();
}

void COmnitraceMessageLooper::Push(std::shared_ptr<CZIRKMessage> message)
{
    // Not enabled: the message is released and forgotten.
    if (m_enabled.load(std::memory_order_relaxed) && Append(&message, 1))
        m_cond.notify_one();
}

void COmnitraceMessageLooper::PushRun(const std::shared_ptr<CZIRKMessage>* messages, size_t count)
{
    // The consumer waits only on an empty queue, so only a first message needs to wake it.
    if (m_enabled.load(std::memory_order_relaxed) && Append(messages, count))
        m_cond.notify_one();
}

size_t COmnitraceMessageLooper::GetQueuedCount() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.size() + m_takenLeft.load();
}

void COmnitraceMessageLooper::RemoveAll()
{
    Queue removed;
    size_t count;
    {
        std::lock_guard lock(m_queueMutex);
        removed.swap(m_queue);
        // What the thread has taken but not handed on yet goes too.
        count = removed.size() + m_takenLeft.load();
        ++m_epoch;
    }
    ZLOG_INFO("%s, Removed %u unprocessed messages", GetName().c_str(), static_cast<unsigned>(count));
}

void COmnitraceMessageLooper::StopThread(bool wait)
{
    m_stop = true;
    {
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
    UnregisterBase();
    Stop();
}

void COmnitraceMessageLooper::Process()
{
    Callback callback = nullptr;
    void* userData = nullptr;
    uint64_t epoch = 0;
    while (!m_stop) {
        try {
            if (m_taken.empty()) {
                std::unique_lock lock(m_queueMutex);
                m_cond.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
                if (m_queue.empty())
                    continue;
                m_taken.swap(m_queue);
                m_takenLeft = m_taken.size();
                callback = m_callback;
                userData = m_userData;
                epoch = m_epoch.load();
            }
            while (!m_taken.empty() && !m_stop) {
                if (m_epoch.load() != epoch) {
                    m_taken.clear(); // removed by RemoveAll
                    m_takenLeft = 0;
                    break;
                }
                std::shared_ptr<CZIRKMessage> message = std::move(m_taken.front());
                m_taken.pop_front();
                m_takenLeft.store(m_taken.size(), std::memory_order_relaxed);
                if (userData && callback && message)
                    callback(userData, std::move(message));
            }
        } catch (const std::exception& e) {
            ZLOG_ERROR("std error:%s", e.what());
        } catch (...) {
            ZLOG_ERROR("OmnitraceMessageLooper error:%d", errno);
        }
    }
}
