#pragma once
// Helpers for tests that exchange IMC messages through the process's hub.
// Header-only: any test program linked with Dezoz can include it.
#include "core/CMessage.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "platform/CEvent.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace zirktest {

// Sends a new IMC message of the class, filled by the caller, and drops the sender's reference.
template <class T>
void SendNew(const std::function<void(T&)>& fill = {})
{
    auto* message = new T;
    if (fill)
        fill(*message);
    message->Send();
    message->DecRef();
}

// Listens to the given ids and keeps (a reference to) every message it receives, with
// the thread it arrived on. An optional action runs first for each message.
class ImcProbe : public ImcListener {
public:
    struct Seen {
        CMessage* message;
        std::thread::id thread;
        std::string threadName;
    };

    explicit ImcProbe(std::vector<uint32_t> ids, std::function<void(CMessage*)> action = {})
        : m_action(std::move(action))
    {
        for (uint32_t id : ids)
            m_transfer.Listen(id);
        m_transfer.Register(this);
    }
    ~ImcProbe()
    {
        m_transfer.Unregister();
        for (const Seen& seen : m_seen)
            seen.message->DecRef();
    }
    ImcProbe(const ImcProbe&) = delete;
    ImcProbe& operator=(const ImcProbe&) = delete;

    long OnMsgReceived(CMessage* message) override
    {
        if (m_action)
            m_action(message);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        message->AddRef();
        std::lock_guard lock(m_mutex);
        m_seen.push_back({message, std::this_thread::get_id(), name});
        m_cond.notify_all();
        return 0;
    }

    // True once at least count messages arrived.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_seen.size() >= count; });
    }
    std::vector<Seen> All() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const Seen& seen : All())
            ids.push_back(seen.message->GetMsgId());
        return ids;
    }
    size_t Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }

private:
    std::function<void(CMessage*)> m_action;
    CMessageTransfer m_transfer;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Seen> m_seen;
};

// Returns once every message posted before the call has been delivered (false after
// the time-out): posts a marker and waits for it, since posted messages keep their order.
inline bool DrainImcHub(std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    constexpr uint32_t kMarkerId = 0x7FFF0001;
    struct Marker : ImcListener {
        CEvent arrived{true, false};
        long OnMsgReceived(CMessage*) override
        {
            arrived.Set();
            return 0;
        }
    } marker;
    CMessageTransfer transfer;
    transfer.Listen(kMarkerId);
    transfer.Register(&marker);
    auto* message = new CMessage(kMarkerId);
    message->Post();
    message->DecRef();
    const bool done = marker.arrived.Wait(timeout);
    transfer.Unregister();
    return done;
}

} // namespace zirktest
