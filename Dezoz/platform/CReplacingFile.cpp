/*
 * Writes new content into a locked temporary file beside the target and then gives it the target's
 * name in one step. Open creates and locks the file, Write or TakeFile fill it, and Finish, behind
 * both Commit forms, sets the mode, syncs, names it and syncs the folder. A failed write is
 * remembered in m_writeFailed, so a later commit cannot publish partial content. Discard is the
 * shared way out, used by the destructor, by a reopening and by a failed commit.
 */
#include "CReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Open builds names from these two constants and IsTempName recognises them by the same two, so
// the clean-up follows a change here but no longer finds files named the old way.
constexpr std::string_view kMark = ".zirk-";
constexpr size_t kRandomChars = 6;
constexpr int kCreateAttempts = 16;
// A byte far beyond any real size, apart from the ones CFile locks for its sharing rules:
// a writer holds it exclusively, the clean-up asks for it shared.
constexpr off_t kHolderByte = 0x7FFFFFFFFFFF0010LL;

// An open-file-description lock belongs to the open file, not the process, so it also conflicts
// between two separate opens in one process. It ends when the last descriptor of that open is
// closed. F_OFD_SETLK does not wait: a conflict returns false at once.
bool LockHolderByte(int fd, short type)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kHolderByte;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Compares device and inode, so a name that was removed or now leads to another file gives false.
// lstat looks at the name itself, not at what a symbolic link points to.
bool SameFile(int fd, const std::string& path)
{
    struct stat byFd{}, byName{};
    return fstat(fd, &byFd) == 0 && lstat(path.c_str(), &byName) == 0 && byFd.st_dev == byName.st_dev &&
           byFd.st_ino == byName.st_ino;
}

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is on the disk only once the folder is; a failure here leaves the new content
// in place, so it is not reported as a failed replacement.
void SyncFolder(const std::string& path)
{
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool IsRandomChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

CReplacingFile::~CReplacingFile()
{
    Discard();
}

bool CReplacingFile::Open(const std::string& target, ModeRule rule)
{
    Discard();
    m_target = target;
    m_rule = rule;
    m_exactMode = false;
    m_writeFailed = false;
    m_error.clear();
    m_errno = 0;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        // mkostemp needs the six X at the end and overwrites them in place, so temp holds the real
        // name afterwards.
        std::string temp = target + std::string(kMark) + std::string(kRandomChars, 'X');
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return Fail("cannot create a file beside " + target, errno);
        // The clean-up may have looked at the new name before it was locked; a name it
        // took away is given up.
        if (LockHolderByte(fd, F_WRLCK) && SameFile(fd, temp)) {
            m_fd = fd;
            m_temp = std::move(temp);
            return true;
        }
        close(fd);
        unlink(temp.c_str());
    }
    return Fail("cannot create a file beside " + target, EEXIST);
}

// Open clears m_exactMode, so this counts only when called after Open. The mask keeps the
// permission, set-id and sticky bits and drops the file type of a full st_mode.
void CReplacingFile::SetMode(mode_t mode)
{
    m_mode = mode & 07777;
    m_exactMode = true;
}

bool CReplacingFile::Write(const void* data, size_t size)
{
    if (m_fd < 0)
        return Fail("cannot write " + m_target + ": no file is open", EBADF);
    const auto* bytes = static_cast<const char*>(data);
    // write may take only part of the data, so the loop goes on from where it stopped. A return of
    // 0 is reported as EIO instead of being retried forever.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_writeFailed = true;
            return Fail("cannot write " + m_temp, n < 0 ? errno : EIO);
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CReplacingFile::TakeFile(const std::string& source)
{
    if (m_fd < 0)
        return Fail("cannot take " + source + ": no file is open", EBADF);
    // The exclusive lock needs a descriptor open for writing, hence O_RDWR although the content is
    // only read. O_NOFOLLOW refuses a symbolic link as source.
    const int fd = open(source.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            close(fd);
        m_writeFailed = true;
        return Fail("cannot take " + source + " as the content of " + m_target, error);
    }
    // Locked before it takes the temporary name, so the clean-up never finds it unheld.
    if (LockHolderByte(fd, F_WRLCK) && rename(source.c_str(), m_temp.c_str()) == 0) {
        // The rename has already replaced the old temporary file under m_temp, so only its
        // descriptor is left to close. The source's descriptor, with its lock, takes over.
        close(m_fd);
        m_fd = fd;
        return true;
    }
    const int error = errno;
    // Only EXDEV, a source on another file system, leads to the copy; a refused lock or any other
    // rename error ends here.
    if (error != EXDEV) {
        close(fd);
        m_writeFailed = true;
        return Fail("cannot move " + source + " to " + m_temp, error);
    }
    const bool copied = CopyFrom(fd, source);
    close(fd);
    if (copied)
        unlink(source.c_str());
    return copied;
}

bool CReplacingFile::CopyFrom(int fd, const std::string& source)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_writeFailed = true;
            return Fail("cannot read " + source, errno);
        }
        if (n == 0)
            return true;
        if (!Write(buffer, static_cast<size_t>(n)))
            return false;
    }
}

bool CReplacingFile::Commit()
{
    return Finish(true);
}

bool CReplacingFile::CommitNew()
{
    return Finish(false);
}

// An exact mode wins over the rule. keepOld reads the target at commit time, not at Open, and
// falls back to 0644 when stat fails.
mode_t CReplacingFile::FinalMode() const
{
    if (m_exactMode)
        return m_mode;
    switch (m_rule) {
    case ModeRule::owner:
        return 0600;
    case ModeRule::shared:
        return 0644;
    case ModeRule::keepOld:
        break;
    }
    struct stat old{};
    return stat(m_target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
}

// The temporary file keeps its lock until it has its final name, so the clean-up cannot
// take it away in between.
bool CReplacingFile::Finish(bool replaceExisting)
{
    if (m_fd < 0)
        return Fail("cannot replace " + m_target + ": no file is open", EBADF);
    // The order matters: mkostemp made the file 0600, so the mode is set before the target's name
    // shows it, and the content is synced before the rename so that a crash cannot leave the name
    // on unsaved data.
    bool ok = !m_writeFailed;
    if (ok && fchmod(m_fd, FinalMode()) != 0)
        ok = Fail("cannot set the mode of " + m_temp, errno);
    if (ok && fsync(m_fd) != 0)
        ok = Fail("cannot write " + m_temp + " to the disk", errno);
    if (ok && replaceExisting && rename(m_temp.c_str(), m_target.c_str()) != 0)
        ok = Fail("cannot rename " + m_temp + " to " + m_target, errno);
    if (ok && !replaceExisting) {
        // link fails with EEXIST when the name is taken, in one step, where rename would
        // overwrite. Afterwards the file has both names, and the temporary one is dropped.
        if (link(m_temp.c_str(), m_target.c_str()) != 0)
            ok = Fail("cannot create " + m_target, errno);
        else
            unlink(m_temp.c_str());
    }
    if (!ok) {
        Discard();
        errno = m_errno;
        return false;
    }
    close(m_fd);
    m_fd = -1;
    m_temp.clear();
    SyncFolder(m_target);
    m_error.clear();
    m_errno = 0;
    return true;
}

void CReplacingFile::Discard()
{
    // Keeps errno across close and unlink, so the error ReplaceWith sets survives the destructor
    // that runs as it returns.
    const int saved = errno;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        unlink(m_temp.c_str());
    m_temp.clear();
    errno = saved;
}

// Always returns false, so a caller can record the error and return in one statement.
bool CReplacingFile::Fail(const std::string& what, int error)
{
    m_errno = error;
    m_error = what + ": " + std::strerror(error);
    errno = error;
    return false;
}

bool CReplacingFile::ReplaceWith(const std::string& target, std::string_view bytes, ModeRule rule, std::string* error)
{
    CReplacingFile file;
    if (file.Open(target, rule) && file.Write(bytes) && file.Commit())
        return true;
    if (error)
        *error = file.GetError();
    errno = file.GetErrno();
    return false;
}

bool CReplacingFile::IsTempName(std::string_view fileName)
{
    // At least one character must stand before the mark: ".zirk-abc123" has 12 and is refused,
    // "a.zirk-abc123" has 13 and passes with the mark at index 1.
    if (fileName.size() <= kMark.size() + kRandomChars || fileName.find('/') != std::string_view::npos)
        return false;
    const size_t at = fileName.size() - kRandomChars - kMark.size();
    if (fileName.substr(at, kMark.size()) != kMark)
        return false;
    for (size_t i = at + kMark.size(); i < fileName.size(); ++i)
        if (!IsRandomChar(fileName[i]))
            return false;
    return true;
}

// The name is compared again after the lock is won, because a writer may have renamed its file to
// the target in between. O_NONBLOCK keeps the open from hanging on a FIFO with such a name.
bool CReplacingFile::RemoveIfStale(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (!IsTempName(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1)))
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // A writer that still holds the file refuses the shared lock.
    const bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockHolderByte(fd, F_RDLCK) &&
                       SameFile(fd, path);
    const bool removed = stale && unlink(path.c_str()) == 0;
    close(fd);
    return removed;
}
