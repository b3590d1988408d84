/*
 * Keeps a list of listeners and calls those of the matching device on the offering thread, under
 * m_mutex. An entry holds either a message listener or a byte listener, and Count keeps one atomic
 * total for each kind, so that an offer nobody waits for returns without the lock. A reply goes
 * either through Offer or through OfferBytes and then OfferBuilt; using both ways would call the
 * listeners twice.
 */
#include "CReplyTap.h"

#include "trace/message/CZIRKMessage.h"

uint64_t CReplyTap::Attach(int device, Listener listener, void* user)
{
    // The 0 is a placeholder that Add replaces with the real key.
    return Add({0, device, listener, nullptr, user});
}

uint64_t CReplyTap::AttachBytes(int device, BytesListener listener, void* user)
{
    return Add({0, device, nullptr, listener, user});
}

uint64_t CReplyTap::Add(Entry entry)
{
    std::lock_guard lock(m_mutex);
    // Keys start at 1 and count up, so an old key does not match a later listener.
    entry.key = m_nextKey++;
    m_entries.push_back(entry);
    Count();
    return entry.key;
}

void CReplyTap::Detach(uint64_t key)
{
    std::lock_guard lock(m_mutex);
    // An unknown key removes nothing.
    std::erase_if(m_entries, [key](const Entry& e) { return e.key == key; });
    Count();
}

// Runs under m_mutex after each change of the list. Three entries, one of them for bytes, give 1
// and 2.
void CReplyTap::Count()
{
    size_t bytes = 0;
    for (const Entry& e : m_entries)
        bytes += e.bytesListener ? 1 : 0;
    m_bytesAttached = bytes;
    m_attached = m_entries.size() - bytes;
}

void CReplyTap::Offer(const std::shared_ptr<CZIRKMessage>& message)
{
    // Nobody waits for replies nearly all the time: the live stream passes by unlocked.
    if (!message || m_attached.load(std::memory_order_acquire) + m_bytesAttached.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard lock(m_mutex);
    // An empty message is offered with length 0.
    CallBytes({message->GetStoredDevice(), message->GetProtocol(), message->GetSource(), message->GetRawData(),
               message->IsEmpty() ? 0 : message->GetDataLength()});
    CallMessage(message);
}

void CReplyTap::OfferBytes(const Bytes& reply)
{
    // Attach before sending the request: an offer that reads zero here passes by a listener added
    // a moment later.
    if (m_bytesAttached.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard lock(m_mutex);
    CallBytes(reply);
}

void CReplyTap::OfferBuilt(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!message || m_attached.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard lock(m_mutex);
    CallMessage(message);
}

void CReplyTap::CallBytes(const Bytes& reply)
{
    for (const Entry& e : m_entries)
        if (e.bytesListener && e.device == reply.device)
            e.bytesListener(e.user, reply);
}

void CReplyTap::CallMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    for (const Entry& e : m_entries)
        if (e.listener && e.device == message->GetStoredDevice())
            e.listener(e.user, message);
}
