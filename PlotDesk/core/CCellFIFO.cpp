/*
 * Keeps shared pointers to cells in a growing vector under a reader-writer lock, so readers fetch
 * by index while writers append.
 */
#include "CCellFIFO.h"

#include <mutex>
#include <shared_mutex>

CCellFIFO& CCellFIFO::Instance()
{
    static CCellFIFO fifo;
    return fifo;
}

void CCellFIFO::Append(Message message)
{
    std::unique_lock lock(m_lock);
    m_entries.push_back(std::move(message));
}

void CCellFIFO::Append(std::vector<Message>& messages)
{
    std::unique_lock lock(m_lock);
    for (Message& message : messages)
        m_entries.push_back(std::move(message));
    messages.clear();
}

CCellFIFO::Message CCellFIFO::GetAt(uint64_t position)
{
    std::shared_lock lock(m_lock);
    if ((position >> 32) != 0 || position >= m_entries.size())
        return nullptr;
    return m_entries[static_cast<size_t>(position)];
}

void CCellFIFO::Clear()
{
    // Declared before the lock and so destroyed after it: the old entries are freed once other
    // threads can get in again.
    std::vector<Message> released;
    std::unique_lock lock(m_lock);
    released.swap(m_entries);
}

size_t CCellFIFO::Size()
{
    std::shared_lock lock(m_lock);
    return m_entries.size();
}
