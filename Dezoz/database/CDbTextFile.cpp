#include "CDbTextFile.h"

#include "platform/CPageAdvice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr size_t kPiece = 16 * 1024;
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
    // Read beside the buffer and appended: growing the string first would clear the bytes
    // for nothing, at every fill.
    char piece[kPiece];
    ssize_t n;
    do {
        n = ::read(m_fd, piece, sizeof piece);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_buffer.append(piece, static_cast<size_t>(n));
    return true;
}

bool CDbTextFile::ReadAll(std::string& out)
{
    if (m_fd < 0)
        return false;
    out.assign(m_buffer, m_pos, std::string::npos);
    m_buffer.clear();
    m_pos = 0;
    // Straight into the caller's string up to the size the file had when opened (usually one
    // read of the whole file); what a growing file adds past that, and the end, in pieces.
    struct stat st {};
    const size_t expected = ::fstat(m_fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    char piece[kPiece];
    while (!m_eof) {
        const size_t old = out.size();
        const bool direct = expected > old;
        const size_t want = direct ? expected - old : sizeof piece;
        if (direct) {
            // A large text is read into huge pages: far fewer faults on its first touch.
            if (expected - old >= CPageAdvice::kLarge && out.capacity() < expected) {
                out.reserve(expected);
                CPageAdvice::PreferHugePages(out.data() + old, expected - old);
            }
            out.resize(expected);
        }
        char* into = direct ? out.data() + old : piece;
        ssize_t n;
        do {
            n = ::read(m_fd, into, want);
        } while (n < 0 && errno == EINTR);
        const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
        if (direct)
            out.resize(old + got);
        else
            out.append(piece, got);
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
