/*
 * A flag under a mutex with a condition variable for its waiters: Set raises it and wakes them,
 * and an auto-reset event is lowered again by the Wait it releases.
 */
#include "CEvent.h"

CEvent::CEvent(bool manualReset, bool initiallySet)
    : m_set(initiallySet), m_manualReset(manualReset)
{
}

void CEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    if (m_manualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CEvent::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool CEvent::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    auto isSet = [this] { return m_set; };
    if (timeout.count() < 0)
        m_cond.wait(lock, isSet);
    else if (!m_cond.wait_for(lock, timeout, isSet))
        return false;
    // Cleared under the same lock that saw it set, so two waiters cannot both take one Set.
    if (!m_manualReset)
        m_set = false;
    return true;
}
