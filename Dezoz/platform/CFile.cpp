#include "CFile.h"

#include "CFileException.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lock bytes far beyond any real file size: each handle takes shared locks on the bytes that
// say what it does (read, write) and what it denies (read, write). Locks beyond the end of
// a file are allowed and do not change it.
constexpr off_t kLockBase = 0x7FFFFFFFFFFF0000LL;
enum LockByte { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool SomeoneElseHolds(int fd, LockByte which)
{
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + which;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

bool HoldShared(int fd, LockByte which)
{
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + which;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

CFile::~CFile()
{
    if (m_fd >= 0)
        close(m_fd);
    if (m_lockFd >= 0)
        close(m_lockFd);
}

bool CFile::TakeShareLocks(unsigned flags, OpenError* error)
{
    m_lockFd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_lockFd < 0) {
        if (error) {
            error->error = errno;
            error->text = std::string("cannot open ") + m_path + ": " + std::strerror(errno);
        }
        return false;
    }
    const unsigned access = flags & 0x3;
    const bool reads = access == modeRead || access == modeReadWrite;
    const bool writes = access == modeWrite || access == modeReadWrite;
    const unsigned share = flags & 0x70;
    const bool deniesRead = share == shareCompat || share == shareExclusive || share == shareDenyRead;
    const bool deniesWrite = share == shareCompat || share == shareExclusive || share == shareDenyWrite;

    // Between the check and the locks another opener may slip in; a lock file would close
    // that gap, but opens of one log are far apart in practice.
    const bool violation = (reads && SomeoneElseHolds(m_lockFd, kDeniesRead)) ||
                           (writes && SomeoneElseHolds(m_lockFd, kDeniesWrite)) ||
                           (deniesRead && SomeoneElseHolds(m_lockFd, kHasRead)) ||
                           (deniesWrite && SomeoneElseHolds(m_lockFd, kHasWrite));
    if (violation) {
        if (error) {
            error->error = EBUSY;
            error->sharingViolation = true;
            error->text = "the file is in use by another handle: " + m_path;
        }
        return false;
    }
    if ((reads && !HoldShared(m_lockFd, kHasRead)) || (writes && !HoldShared(m_lockFd, kHasWrite)) ||
        (deniesRead && !HoldShared(m_lockFd, kDeniesRead)) || (deniesWrite && !HoldShared(m_lockFd, kDeniesWrite))) {
        if (error) {
            error->error = errno;
            error->text = std::string("cannot lock ") + m_path + ": " + std::strerror(errno);
        }
        return false;
    }
    return true;
}

bool CFile::Open(const std::string& path, unsigned flags, OpenError* error)
{
    if (m_fd >= 0)
        Close();
    const unsigned access = flags & 0x3;
    int oflags = O_CLOEXEC;
    oflags |= access == modeWrite ? O_WRONLY : access == modeReadWrite ? O_RDWR : O_RDONLY;
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate))
            oflags |= O_TRUNC;
    }
    // Truncation waits until the sharing check passed: a refused open must not empty the file.
    const bool truncate = oflags & O_TRUNC;
    oflags &= ~O_TRUNC;
    std::string why;
    int fd = OpenRegular(path, oflags, 0644, &why);
    if (fd < 0) {
        if (error) {
            error->error = errno;
            error->text = "cannot open " + why;
        }
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_flags = flags;
    if (!TakeShareLocks(flags, error) || (truncate && !TruncateIfNotEmpty())) {
        if (error && truncate && error->text.empty()) {
            error->error = errno;
            error->text = std::string("cannot truncate ") + path + ": " + std::strerror(errno);
        }
        close(m_fd);
        m_fd = -1;
        if (m_lockFd >= 0)
            close(m_lockFd);
        m_lockFd = -1;
        return false;
    }
    return true;
}

const char* CFile::KindOf(unsigned mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

int CFile::OpenRegular(const std::string& path, int oflags, unsigned mode, std::string* why)
{
    // Without O_NONBLOCK opening a FIFO waits for a writer, for ever.
    const int fd = open(path.c_str(), oflags | O_NONBLOCK, static_cast<mode_t>(mode));
    struct stat st{};
    if (fd < 0) {
        // A FIFO without a reader refuses a writer with ENXIO: say what it is instead.
        const bool special = errno == ENXIO && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        const int err = special ? EINVAL : errno;
        if (why)
            *why = path + ": " + (special ? std::string("not a regular file (") + KindOf(st.st_mode) + ")"
                                          : std::string(std::strerror(err)));
        errno = err;
        return -1;
    }
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err == 0)
        return fd;
    close(fd);
    if (why)
        *why = path + ": " + (err == EINVAL ? std::string("not a regular file (") + KindOf(st.st_mode) + ")"
                                            : std::string(std::strerror(err)));
    errno = err;
    return -1;
}

bool CFile::TruncateIfNotEmpty()
{
    // A file just made is left alone: after a truncation ext4 starts writing all of the file's
    // data out when it is closed, on the closing thread (60 ms for half a gigabyte here).
    struct stat st{};
    if (fstat(m_fd, &st) == 0 && st.st_size == 0)
        return true;
    return ftruncate(m_fd, 0) == 0;
}

bool CFile::OthersDenyWrite() const
{
    return m_lockFd >= 0 && SomeoneElseHolds(m_lockFd, kDeniesWrite);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (m_lockFd >= 0)
        close(m_lockFd); // gives up the sharing locks
    m_lockFd = -1;
    if (close(fd) != 0 && errno != EINTR)
        throw CFileException(errno, m_path, "close failed");
}

unsigned CFile::Read(void* buffer, unsigned count)
{
    unsigned done = 0;
    while (done < count) {
        ssize_t r = read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            Fail("read failed");
        if (r == 0)
            break;
        done += static_cast<unsigned>(r);
    }
    return done;
}

void CFile::Write(const void* buffer, unsigned count)
{
    unsigned done = 0;
    while (done < count) {
        ssize_t w = write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            Fail("write failed");
        done += static_cast<unsigned>(w);
    }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from)
{
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t pos = lseek(m_fd, offset, whence);
    if (pos < 0)
        Fail("seek failed");
    return static_cast<uint64_t>(pos);
}

uint64_t CFile::GetPosition() const
{
    off_t pos = lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        Fail("cannot read the position");
    return static_cast<uint64_t>(pos);
}

uint64_t CFile::GetLength() const
{
    struct stat st{};
    if (fstat(m_fd, &st) != 0)
        Fail("cannot read the length");
    return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t length)
{
    if (ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        Fail("cannot set the length");
}

void CFile::Flush()
{
    if (m_fd >= 0 && fsync(m_fd) != 0)
        Fail("flush failed");
}

void CFile::Fail(const char* what) const
{
    const int err = errno;
    throw CFileException(err, m_path, std::string(what) + ": " + std::strerror(err));
}
