/*
 * Writes a new file that stays only if Commit succeeds. The calls go Create, then Write as often
 * as needed, then Commit; m_created records that the file is this object's to remove, and the
 * destructor acts on it through Discard.
 */
#include "COutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

COutputFile::~COutputFile()
{
    Discard();
}

bool COutputFile::Create(const std::string& path, std::string& error)
{
    m_path = path;
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const int code = errno;
        error = path + ": " + (code == EEXIST ? "the output exists already (it is never overwritten)"
                                             : std::string(std::strerror(code)));
        return false;
    }
    // Set only after open succeeded, so Discard does not unlink a file that was there before.
    m_created = true;
    return true;
}

bool COutputFile::Write(const char* data, size_t length, std::string& error)
{
    while (length > 0) {
        // write may take fewer bytes than asked; the loop goes on with the rest.
        const ssize_t written = write(m_fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = m_path + ": " + (written < 0 ? std::strerror(errno) : "nothing written");
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool COutputFile::Commit(std::string& error)
{
    const int fd = m_fd;
    // Cleared first so that Discard cannot close the descriptor twice; if close fails, m_created
    // stays true and the file is removed.
    m_fd = -1;
    if (close(fd) != 0) {
        error = m_path + ": " + std::strerror(errno);
        return false;
    }
    m_created = false;
    return true;
}

void COutputFile::Discard()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (m_created)
        unlink(m_path.c_str());
    m_created = false;
}
