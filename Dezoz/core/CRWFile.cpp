/*
 * Guards one file with a mutex for threads and a lock file for processes, taken in that order and
 * released in reverse.
 */
#include "CRWFile.h"

#include "CLog.h"

#include <cerrno>
#include <system_error>

CRWFile::CRWFile(std::string lockFilePath) : m_lock(std::move(lockFilePath)) {}

void CRWFile::Lock()
{
    m_threads.lock();
    m_owner = std::this_thread::get_id();
    try {
        m_lock.lock();
        m_fileHeld = true;
    } catch (const std::system_error& e) {
        ZLOG_WARNING(" Create mutex failed, name:%s, error:%d", m_lock.Path().c_str(), e.code().value());
        m_fileHeld = false;
    }
}

void CRWFile::UnLock()
{
    if (m_owner != std::this_thread::get_id()) {
        ZLOG_WARNING("ReleaseMutex error:%d", EPERM);
        return;
    }
    if (m_fileHeld) {
        m_lock.unlock();
        m_fileHeld = false;
    }
    // Cleared before the mutex is freed; later it could wipe the next holder's id.
    m_owner = std::thread::id();
    m_threads.unlock();
}
