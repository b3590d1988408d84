/*
 * Maps a regular file read-only and owns the mapping until the next Open or destruction. Spans
 * from Bytes point into it and end with it.
 */
#include "CDumpFileMap.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

CDumpFileMap::~CDumpFileMap()
{
    Close();
}

bool CDumpFileMap::Open(const std::string& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return false;
    }
    // mmap refuses a length of zero, so an empty file succeeds without a mapping.
    if (info.st_size > 0) {
        void* data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            // Kept aside because close may overwrite errno, which the caller reads.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        m_data = static_cast<const uint8_t*>(data);
        m_size = static_cast<size_t>(info.st_size);
    }
    ::close(fd);
    return true;
}

void CDumpFileMap::Close()
{
    if (m_data)
        ::munmap(const_cast<uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}
