#include "CNamedLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

CNamedLock::CNamedLock(std::string lockFilePath) : m_path(std::move(lockFilePath)) {}

CNamedLock::~CNamedLock()
{
    if (m_fd >= 0)
        close(m_fd); // closing releases the lock
}

bool CNamedLock::OpenFile()
{
    if (m_fd >= 0)
        return true;
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return m_fd >= 0;
}

void CNamedLock::lock()
{
    if (!OpenFile())
        throw std::system_error(errno, std::generic_category(), "cannot open lock file " + m_path);
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + m_path);
    }
}

bool CNamedLock::try_lock()
{
    if (!OpenFile())
        return false;
    return flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

void CNamedLock::unlock()
{
    if (m_fd >= 0)
        flock(m_fd, LOCK_UN);
}
