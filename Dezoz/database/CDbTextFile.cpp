#include "CDbTextFile.h"

#include "CParallelRun.h"
#include "CTextBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace {
constexpr size_t kPiece = 16 * 1024;
// A large text is read in parts of at least this size on up to that many threads: each
// thread takes the page faults of its own part.
constexpr size_t kReadPart = 4u << 20;
constexpr size_t kReadThreads = 4;
} // namespace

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

bool CDbTextFile::ReadAll(CTextBuffer& out)
{
    if (m_fd < 0)
        return false;
    out.Resize(0);
    out.Append(std::string_view(m_buffer).substr(m_pos));
    m_buffer.clear();
    m_pos = 0;
    // Straight into the buffer up to the size the file had when opened (usually one read of
    // the whole file); what a growing file adds past that, and the end, in pieces.
    struct stat st {};
    const size_t expected = ::fstat(m_fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    out.Reserve(expected);
    if (!ReadInParts(out, expected))
        return false;
    char piece[kPiece]; // past the expected size: the end, or what a growing file adds
    while (!m_eof) {
        const size_t old = out.size();
        const bool direct = expected > old;
        const size_t want = direct ? expected - old : sizeof piece;
        if (direct)
            out.Resize(expected);
        char* into = direct ? out.data() + old : piece;
        ssize_t n;
        do {
            n = ::read(m_fd, into, want);
        } while (n < 0 && errno == EINTR);
        const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
        if (direct)
            out.Resize(old + got);
        else
            out.Append(piece, got);
        if (n < 0)
            return false;
        m_eof = n == 0;
    }
    return true;
}

bool CDbTextFile::ReadInParts(CTextBuffer& out, size_t expected)
{
    const off_t from = ::lseek(m_fd, 0, SEEK_CUR);
    if (from < 0 || static_cast<size_t>(from) + kReadPart * 2 > expected)
        return true; // little enough for one read
    const size_t size = expected - static_cast<size_t>(from);
    const size_t parts = std::min(kReadThreads, size / kReadPart);
    const size_t each = (size + parts - 1) / parts;
    const size_t old = out.size();
    out.Resize(old + size);
    std::vector<size_t> got(parts, 0);
    std::vector<int> failure(parts, 0);
    std::vector<std::function<void()>> tasks;
    for (size_t p = 0; p < parts; ++p)
        tasks.push_back([&, p] {
            const size_t begin = p * each;
            const size_t length = std::min(size - begin, each);
            while (got[p] < length) {
                const size_t at = begin + got[p];
                const ssize_t n = ::pread(m_fd, out.data() + old + at, length - got[p], from + static_cast<off_t>(at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    failure[p] = errno;
                if (n <= 0)
                    break;
                got[p] += static_cast<size_t>(n);
            }
        });
    CParallelRun::Run(tasks, "db-file-");
    // A file cut meanwhile keeps what was read up to the first part that came short.
    size_t kept = 0;
    for (size_t p = 0; p < parts; ++p) {
        if (failure[p] != 0) {
            errno = failure[p];
            return false;
        }
        kept += got[p];
        if (got[p] < std::min(size - p * each, each))
            break;
    }
    out.Resize(old + kept);
    return ::lseek(m_fd, from + static_cast<off_t>(kept), SEEK_SET) >= 0;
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
