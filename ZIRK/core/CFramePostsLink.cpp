/*
 * Guards the window pointer with a mutex.
 */
#include "CFramePostsLink.h"

void CFramePostsLink::Attach(IMainFramePosts* window)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
}

void CFramePostsLink::Detach()
{
    std::lock_guard lock(m_mutex);
    m_window = nullptr;
}

bool CFramePostsLink::With(const std::function<void(IMainFramePosts&)>& call)
{
    std::lock_guard lock(m_mutex);
    if (!m_window)
        return false;
    // Runs under the lock, so the call must not use this link again.
    call(*m_window);
    return true;
}
