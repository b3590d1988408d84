/*
 * Points sit in a deque whose front entry has the absolute index m_base. Both AddTail forms end in
 * Append, and Get subtracts m_base from a reader's position to index the deque. Whatever removes
 * entries must raise m_base by the same count, or positions already handed out would name other
 * points.
 */
#include "CGraphFIFO.h"

#include "core/CLog.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

CGraphFIFO& CGraphFIFO::Instance()
{
    static CGraphFIFO fifo;
    return fifo;
}

CGraphFIFO::~CGraphFIFO()
{
    try {
        RemoveAll();
    } catch (...) {
        ZLOG_ERROR("Exception throw from ~CGraphFIFO RemoveAll FIFO Points");
    }
}

size_t CGraphFIFO::AddTail(Message message)
{
    std::unique_lock lock(m_lock);
    Append(std::move(message));
    return m_entries.size();
}

size_t CGraphFIFO::AddTail(std::vector<Message>& messages)
{
    std::unique_lock lock(m_lock);
    for (Message& message : messages)
        Append(std::move(message));
    messages.clear();
    return m_entries.size();
}

void CGraphFIFO::Append(Message message)
{
    // With a maximum of 200000 and a delete count of 4000, the append that finds 200000 entries
    // leaves 196001.
    if (m_entries.size() >= m_maxSize) {
        const size_t removed = std::min<size_t>(m_deleteCount, m_entries.size());
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(removed));
        m_base += removed;
        ZLOG_INFO("Removed %u messages", m_deleteCount);
    }
    m_entries.push_back(std::move(message));
}

bool CGraphFIFO::Get(uint64_t& position, Message& message)
{
    std::shared_lock lock(m_lock);
    // With m_base 4000, position 10 becomes 4000 and reads index 0. The caller's variable is
    // changed even when the result is false.
    position = std::max(position, m_base);
    if (position - m_base < m_entries.size()) {
        message = m_entries[static_cast<size_t>(position - m_base)];
        return true;
    }
    message.reset();
    return false;
}

CGraphFIFO::Message CGraphFIFO::GetAt(uint64_t& position)
{
    Message message;
    Get(position, message);
    return message;
}

void CGraphFIFO::RemoveAll()
{
    // Declared before the lock, so it is destroyed after the unlock and releasing the points does
    // not hold up readers.
    std::deque<Message> released;
    std::unique_lock lock(m_lock);
    m_base += m_entries.size();
    released.swap(m_entries);
}

void CGraphFIFO::SetMaxSize(uint32_t maxSize, uint32_t deleteCount)
{
    std::unique_lock lock(m_lock);
    m_maxSize = maxSize;
    m_deleteCount = deleteCount;
    ZLOG_INFO("Set GraphFIFO size to %u and delcount to %u", maxSize, deleteCount);
}

uint64_t CGraphFIFO::BaseIndex()
{
    std::shared_lock lock(m_lock);
    return m_base;
}

size_t CGraphFIFO::Size()
{
    std::shared_lock lock(m_lock);
    return m_entries.size();
}
