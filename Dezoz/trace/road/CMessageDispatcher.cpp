#include "CMessageDispatcher.h"

#include "CMessageReceiverBase.h"
#include "core/CLog.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <exception>

CMessageDispatcher* CMessageDispatcher::Instance()
{
    static CMessageDispatcher dispatcher;
    return &dispatcher;
}

CMessageDispatcher::CMessageDispatcher() : CThread("CMessageDispatcher")
{
    // The trace log must outlive the dispatcher: it logs while shutting down.
    CLog::GetInstance();
    Create();
}

CMessageDispatcher::~CMessageDispatcher()
{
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
    const std::string name = receiver ? receiver->GetName() : std::string();
    {
        std::lock_guard lock(m_receiverMutex);
        auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
        if (it != m_receivers.end()) {
            m_receivers.erase(it);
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
    {
        std::lock_guard lock(m_queueMutex);
        message->SetMessageNumber(m_nextNumber++);
        m_queueIn.push_back(std::move(message));
        m_queued.fetch_add(1, std::memory_order_relaxed);
    }
    m_queueCond.notify_one();
}

void CMessageDispatcher::DispatchMessageW(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!message)
        return;
    std::lock_guard lock(m_receiverMutex);
    for (CMessageReceiverBase* receiver : m_receivers)
        if (receiver)
            receiver->Push(message);
}

void CMessageDispatcher::SwapQueue()
{
    std::unique_lock lock(m_queueMutex);
    m_queueCond.wait(lock, [this] { return m_stop.load() || !m_queueIn.empty(); });
    m_queueIn.swap(m_queueWork);
}

void CMessageDispatcher::ClearQueueIn()
{
    m_queued.fetch_sub(m_queueIn.size(), std::memory_order_relaxed);
    while (!m_queueIn.empty())
        m_queueIn.pop_front();
}

void CMessageDispatcher::ClearQueueWork()
{
    m_queued.fetch_sub(m_queueWork.size(), std::memory_order_relaxed);
    while (!m_queueWork.empty())
        m_queueWork.pop_front();
}

void CMessageDispatcher::DispatchRun()
{
    m_run.clear();
    while (!m_queueWork.empty() && m_run.size() < kRunLength) {
        if (m_queueWork.front())
            m_run.push_back(std::move(m_queueWork.front()));
        m_queueWork.pop_front();
        m_queued.fetch_sub(1, std::memory_order_relaxed);
    }
    {
        std::lock_guard lock(m_receiverMutex);
        for (CMessageReceiverBase* receiver : m_receivers)
            if (receiver)
                receiver->PushRun(m_run.data(), m_run.size());
    }
    m_run.clear();
}

void CMessageDispatcher::Process()
{
    ClearQueueWork();
    while (!m_stop) {
        try {
            // A run cut short by a fault is finished before new messages are taken, so that
            // the order stays the numbering order.
            if (m_queueWork.empty())
                SwapQueue();
            while (!m_queueWork.empty() && !m_stop)
                DispatchRun();
        } catch (const std::exception& e) {
            m_run.clear();
            ZLOG_ERROR("std error:%s", e.what());
        } catch (...) {
            m_run.clear();
            ZLOG_ERROR("MessageDispatcher process error:%d", errno);
        }
    }
}
