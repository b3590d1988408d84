/*
 * Stamps each message with its ticket on entry, keeps the entries under one mutex, and gives them
 * up wholesale by a vector swap or per device by a partition.
 */
#include "CDeviceQueue.h"

#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <iterator>

bool CDeviceQueue::Append(std::shared_ptr<CZIRKMessage> message)
{
    // Read before the move below empties the pointer; a null message gets ticket 0.
    const uint64_t ticket = message ? message->GetMessageNumber() : 0;
    std::lock_guard lock(m_mutex);
    // Capacity goes 256, 512, 1024, sparing the early appends repeated small reallocations under
    // the lock.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max<size_t>(256, m_entries.capacity() * 2));
    const bool wasEmpty = m_entries.empty();
    m_entries.push_back(Entry{ticket, std::move(message)});
    return wasEmpty;
}

void CDeviceQueue::TakeAll(Entries& into)
{
    std::lock_guard lock(m_mutex);
    if (into.empty()) {
        // The two vectors trade their storage: neither side allocates once both have grown.
        into.swap(m_entries);
        return;
    }
    // What the caller still holds is older, so it stays in front.
    into.insert(into.end(), std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()));
    m_entries.clear();
}

void CDeviceQueue::Drop(int device)
{
    Entries dropped; // freed outside the lock
    {
        std::lock_guard lock(m_mutex);
        // Stable, so the remaining messages keep their order; null ones stay too.
        auto keep = std::stable_partition(m_entries.begin(), m_entries.end(), [device](const Entry& e) {
            return !e.message || e.message->GetStoredDevice() != device;
        });
        std::move(keep, m_entries.end(), std::back_inserter(dropped));
        m_entries.erase(keep, m_entries.end());
    }
}

size_t CDeviceQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}
