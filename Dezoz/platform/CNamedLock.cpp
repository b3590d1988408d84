/*
 * Takes an exclusive flock on a file created on demand, and counts it as held only once the
 * descriptor proves to be the file still at the path. lock and try_lock repeat OpenFile, flock and
 * StillAtPath until that is so, while unlock keeps the descriptor open for the next round.
 * RemoveIfFree unlinks the file under its own lock, which is the case that check catches.
 */
#include "CNamedLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// A file removed and made again under the same name has another inode, so device and inode are
// compared. On a mismatch the close drops the useless lock and lets OpenFile open afresh.
bool CNamedLock::StillAtPath()
{
    struct stat held{};
    struct stat named{};
    if (fstat(m_fd, &held) == 0 && stat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return true;
    close(m_fd);
    m_fd = -1;
    return false;
}

void CNamedLock::lock()
{
    for (;;) {
        if (!OpenFile())
            throw std::system_error(errno, std::generic_category(), "cannot open lock file " + m_path);
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "cannot lock " + m_path);
        }
        if (StillAtPath())
            return;
    }
}

bool CNamedLock::try_lock()
{
    for (;;) {
        if (!OpenFile())
            return false;
        if (flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        if (StillAtPath())
            return true;
    }
}

void CNamedLock::unlock()
{
    if (m_fd >= 0)
        flock(m_fd, LOCK_UN);
}

bool CNamedLock::RemoveIfFree(const std::string& lockFilePath)
{
    const int fd = open(lockFilePath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st{};
    bool removed = false;
    // Removed while held here: whoever opened it meanwhile finds it gone after locking.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = unlink(lockFilePath.c_str()) == 0;
    close(fd);
    return removed;
}
