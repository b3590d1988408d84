#include "CReplyTap.h"

#include "trace/message/CZIRKMessage.h"

uint64_t CReplyTap::Attach(int device, Listener listener, void* user)
{
    std::lock_guard lock(m_mutex);
    const uint64_t key = m_nextKey++;
    m_entries.push_back({key, device, listener, user});
    m_attached = m_entries.size();
    return key;
}

void CReplyTap::Detach(uint64_t key)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [key](const Entry& e) { return e.key == key; });
    m_attached = m_entries.size();
}

void CReplyTap::Offer(const std::shared_ptr<CZIRKMessage>& message)
{
    // Nobody waits for replies nearly all the time: the live stream passes by unlocked.
    if (!message || m_attached.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.device == message->GetStoredDevice())
            e.listener(e.user, message);
}
