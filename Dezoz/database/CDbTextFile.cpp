#include "CDbTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
constexpr size_t kChunk = 64 * 1024;
}

CDbTextFile::~CDbTextFile()
{
    Close();
}

bool CDbTextFile::Open(const std::string& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const int err = stated ? EINVAL : errno;
        ::close(fd);
        errno = err;
        return false;
    }
    // Share-deny-write: a read lock of the open file description keeps writers that lock out.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    m_fd = fd;
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    m_tooLong = false;
    return true;
}

void CDbTextFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CDbTextFile::Fill()
{
    if (m_eof || m_fd < 0)
        return false;
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    ssize_t n;
    do {
        n = ::read(m_fd, m_buffer.data() + old, kChunk);
    } while (n < 0 && errno == EINTR);
    m_buffer.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n <= 0)
        m_eof = true;
    return n > 0;
}

bool CDbTextFile::ReadAll(std::string& out)
{
    if (m_fd < 0)
        return false;
    out.assign(m_buffer, m_pos, std::string::npos);
    m_buffer.clear();
    m_pos = 0;
    // Straight into the caller's string: usually one read of the whole file.
    struct stat st {};
    const size_t expected = ::fstat(m_fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    out.reserve(out.size() + expected + kChunk);
    while (!m_eof) {
        const size_t old = out.size();
        const size_t want = std::max(kChunk, expected > old ? expected - old + 1 : size_t(0));
        out.resize(old + want);
        ssize_t n;
        do {
            n = ::read(m_fd, out.data() + old, want);
        } while (n < 0 && errno == EINTR);
        out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n < 0)
            return false;
        m_eof = n == 0;
    }
    return true;
}

bool CDbTextFile::ReadLine(std::string& line)
{
    size_t scanned = 0; // bytes after m_pos known to hold no LF (Fill keeps them)
    for (;;) {
        const size_t lf = m_buffer.find('\n', m_pos + scanned);
        const size_t end = lf == std::string::npos ? m_buffer.size() : lf;
        if (end - m_pos > kMaxLine) {
            m_tooLong = true;
            errno = EFBIG;
            return false;
        }
        if (lf != std::string::npos || (m_eof && m_pos < m_buffer.size())) {
            line.assign(m_buffer, m_pos, end - m_pos);
            m_pos = lf == std::string::npos ? m_buffer.size() : lf + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        scanned = m_buffer.size() - m_pos;
        if (!Fill() && m_pos >= m_buffer.size())
            return false;
    }
}

bool CDbTextFile::NextLine(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    const size_t lf = text.find('\n');
    line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}
