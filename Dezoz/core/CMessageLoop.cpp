/*
 * Routes messages by id to registered listeners, either at once on the sender's thread or through
 * a queue drained by the hub's own thread. Both ways end in Deliver, which walks m_routes under a
 * shared lock, while registration takes that lock exclusively. Posts collect in m_postQueue under
 * m_postMutex and move in one swap to m_dispatchQueue, which the hub's thread reads without a
 * lock. The reference taken by a post is given up after dispatch, or by the destructor for
 * messages left over.
 */
#include "CMessageLoop.h"

#include "CLog.h"
#include "CMessage.h"
#include "CMessageTransfer.h"
#include "ImcListener.h"
#include "ImcMessageIds.h"

#include <algorithm>
#include <exception>
#include <shared_mutex>

CMessageLoop& CMessageLoop::Instance()
{
    static CMessageLoop hub;
    // Started once the constructor has returned, so the thread sees a complete object; static
    // initialisation runs this a single time even when several threads arrive together.
    static const bool started = (hub.Create(), true);
    (void)started;
    return hub;
}

// Creating the log here registers its closing exit handler before the hub's destructor is
// registered, and exit runs them in reverse order.
CMessageLoop::CMessageLoop() : CThread("IPC-Message-Loop")
{
    // The trace log must outlive the hub: it logs while shutting down.
    CLog::GetInstance();
}

CMessageLoop::~CMessageLoop()
{
    try {
        // A listener still running is waited for: the thread must not outlive the queues.
        m_quit = true;
        m_messageEvent.Set();
        // m_dispatchQueue has no lock, so it may be emptied here only after this join.
        StopAndWait();
        // Undelivered messages are only released: their listeners may be gone already.
        ReleaseQueued(m_dispatchQueue);
        std::lock_guard lock(m_postMutex);
        ReleaseQueued(m_postQueue);
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CMessageLoop");
    }
    StopAndWait();
}

void CMessageLoop::ReleaseQueued(std::deque<CMessage*>& queue)
{
    while (!queue.empty()) {
        CMessage* message = queue.front();
        queue.pop_front();
        message->DecRef();
    }
}

void CMessageLoop::StopThread(bool wait)
{
    m_stop = true;
    // The flag is set first, because GetMessageW tests it right after the wake and would otherwise
    // wait again.
    m_messageEvent.Set();
    CThread::StopThread(wait);
}

void CMessageLoop::LogMessageName(const char* where, uint32_t id)
{
    CLog& log = CLog::GetInstance();
    if (!log.IsLogged(LL_INFO))
        return;
    if (const char* name = ImcMessageName(id))
        log.LogFormat(LL_INFO, where, __LINE__, "%s", name);
    else
        log.LogFormat(LL_INFO, where, __LINE__, "(Invalid MessageID:%d)", static_cast<int>(id));
}

void CMessageLoop::RegisterReceiver(CMessageTransfer* transfer)
{
    std::unique_lock lock(m_routeLock);
    ZLOG_INFO("Registering...");
    for (uint32_t id : transfer->GetIds()) {
        auto& endpoints = m_routes[id];
        // An endpoint registered twice for an id is still called once per message.
        if (std::find(endpoints.begin(), endpoints.end(), transfer) == endpoints.end())
            endpoints.push_back(transfer);
    }
}

void CMessageLoop::UnregisterReceiver(CMessageTransfer* transfer)
{
    // The exclusive lock waits for deliveries in progress, so after the return no other thread's
    // Deliver is still using the transfer.
    std::unique_lock lock(m_routeLock);
    for (auto& [id, endpoints] : m_routes) {
        auto it = std::find(endpoints.begin(), endpoints.end(), transfer);
        if (it != endpoints.end())
            endpoints.erase(it);
    }
    ZLOG_INFO("UnRegistered.");
}

void CMessageLoop::SendMessageW(CMessage* message)
{
    LogMessageName("CMessageLoop::SendMessageW", message->GetMsgId());
    Deliver(message);
}

void CMessageLoop::PostMessageW(CMessage* message)
{
    LogMessageName("CMessageLoop::PostMessageW", message->GetMsgId());
    std::lock_guard lock(m_postMutex);
    // Taken before the message is queued, so the poster may drop its own reference as soon as this
    // returns.
    message->AddRef();
    m_postQueue.push_back(message);
    // Only the post that finds the queue empty wakes the thread; later ones ride along.
    if (m_postQueue.size() == 1)
        m_messageEvent.Set();
}

void CMessageLoop::Deliver(CMessage* message)
{
    std::exception_ptr firstError;
    {
        // Shared, and taken again by a listener that sends on: the lock lets that
        // through even while a registration waits.
        std::shared_lock lock(m_routeLock);
        auto entry = m_routes.find(message->GetMsgId());
        if (entry == m_routes.end())
            return;
        const std::vector<CMessageTransfer*>& endpoints = entry->second;
        for (size_t i = 0, count = endpoints.size(); i < count; ++i) {
            ImcListener* listener = endpoints[i]->GetListener();
            if (!listener)
                continue;
            // A listener that throws does not keep the message from those after it. The first
            // exception is rethrown once the lock is released: to the caller of a send, or into
            // Process, which logs it.
            try {
                listener->OnMsgReceived(message);
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void CMessageLoop::DispatchMessageW(CMessage* message)
{
    Deliver(message);
}

void CMessageLoop::Process()
{
    CMessage* message = nullptr;
    while (!m_stop && GetMessageW(message)) {
        try {
            DispatchMessageW(message);
        } catch (const std::exception& e) {
            ZLOG_ERROR("Exception throw from Process");
            ZLOG_ERROR("message %u: %s", message->GetMsgId(), e.what());
        } catch (...) {
            ZLOG_ERROR("Exception throw from Process");
            ZLOG_ERROR("message %u: unknown exception", message->GetMsgId());
        }
        // Reached after an exception too, and kept last because the error lines still read the
        // message.
        message->DecRef();
    }
}

bool CMessageLoop::GetMessageW(CMessage*& message)
{
    for (;;) {
        // Stopping wins over queued messages: what is left stays undelivered until the destructor
        // releases it.
        if (m_quit || m_stop)
            return false;
        if (!m_dispatchQueue.empty()) {
            message = m_dispatchQueue.front();
            m_dispatchQueue.pop_front();
            return true;
        }
        m_messageEvent.Wait();
        if (m_quit || m_stop)
            return false;
        ReloadCache();
    }
}

void CMessageLoop::ReloadCache()
{
    std::lock_guard lock(m_postMutex);
    // GetMessageW reloads only when m_dispatchQueue is empty, so the swap leaves m_postQueue empty
    // and the next post sets the event again. Three posts made before the wake come over together,
    // in order.
    m_dispatchQueue.swap(m_postQueue);
}
