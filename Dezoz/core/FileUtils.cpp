/*
 * Copies, moves, removes and lists files and folders with POSIX calls, and takes paths apart as
 * plain text. Folder walks go through ListDir, which reads one level completely before its caller
 * acts on it and reports a link to a folder as no folder, so the recursive walks do not enter
 * links they find on the way. File contents are copied by CopyViaTemp, both for copies and for
 * moves between file systems. Filters written as "txt|log" become lower-case lists in
 * SplitExtensions and are tested by ExtensionInList.
 */
#include "FileUtils.h"

#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "platform/CAppPaths.h"
#include "platform/CReplacingFile.h"
#include "platform/CSystemTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The front pass stops at e and the back pass at b, so a string made up only of chars gives an
// empty result.
std::string TrimChars(const std::string& s, const char* chars, bool front, bool back)
{
    size_t b = 0, e = s.size();
    if (front)
        while (b < e && std::strchr(chars, s[b])) ++b;
    if (back)
        while (e > b && std::strchr(chars, s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Trims separators and spaces at the end, but keeps a lone "/" (the root).
std::string TrimFolder(const std::string& s)
{
    // Only spaces go from the front, since a leading "/" makes the path absolute: " /data/ "
    // becomes "/data".
    std::string t = TrimChars(s, " ", true, false);
    std::string r = TrimChars(t, "/ \\", false, true);
    if (r.empty() && !t.empty() && t[0] == '/')
        return "/";
    return r;
}

size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty folder adds no "/", so a relative name stays relative instead of landing in the
    // root.
    if (folder.empty() || FileUtils::IsSeparator(folder.back()))
        return folder + name;
    return folder + "/" + name;
}

std::string ToLower(std::string s)
{
    // tolower is undefined for negative values other than EOF, and bytes of UTF-8 above 127 are
    // negative where char is signed, hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct DirEntry {
    std::string name;
    bool isDir = false; // a real folder, never a link to one
};

// Entries in the file system's order, "." and ".." left out.
bool ListDir(const std::string& folder, std::vector<DirEntry>& out)
{
    // The entries are gathered and the folder closed before a caller deletes or descends, so
    // removals cannot disturb readdir and deep recursion holds no folders open. False means
    // opendir failed, with the reason in errno.
    DIR* d = opendir(folder.c_str());
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        DirEntry entry{e->d_name, false};
        struct stat st{};
        // lstat looks at a link itself, not its target. An entry that vanished since readdir keeps
        // isDir false and is handled as a file.
        if (lstat(Join(folder, entry.name).c_str(), &st) == 0)
            entry.isDir = S_ISDIR(st.st_mode);
        out.push_back(std::move(entry));
    }
    closedir(d);
    return true;
}

bool IsDirNoFollow(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Unlinks a file or link; retries once with its folder made writable.
bool UnlinkWithRetry(const std::string& path)
{
    if (unlink(path.c_str()) == 0)
        return true;
    const std::string parent = FileUtils::GetUpperDir(path);
    struct stat st{};
    // Removing a name needs write permission on its folder, not on the file, so the folder gets
    // the owner's write bit. The bit stays set afterwards.
    if (errno == EACCES && !parent.empty() && stat(parent.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
        chmod(parent.c_str(), st.st_mode | S_IWUSR);
        return unlink(path.c_str()) == 0;
    }
    return false;
}

// Copies through a temporary file in the destination folder that takes the destination's
// name at the end, so a reader never sees half a file. errno tells why it failed.
bool CopyViaTemp(const std::string& source, const std::string& dest, bool failIfExists)
{
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st{};
    fstat(in, &st);
    CReplacingFile out;
    bool ok = out.Open(dest);
    // The mask drops the file type from st_mode and leaves the permission bits.
    out.SetMode(st.st_mode & 07777);
    char buf[1 << 16];
    while (ok) {
        const ssize_t r = read(in, buf, sizeof buf);
        // A signal can interrupt read before any byte arrives; the loop then reads again rather
        // than fail the copy.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // 0 from read is the end of the file and leaves ok true; a negative result makes it
            // false.
            ok = r == 0;
            break;
        }
        ok = out.Write(buf, static_cast<size_t>(r));
    }
    // close can change errno, so the value left by a failed read or write is put back for the
    // caller.
    const int savedErrno = errno;
    close(in);
    errno = savedErrno;
    // After a failed open, read or write neither commit is called.
    return ok && (failIfExists ? out.CommitNew() : out.Commit());
}

} // namespace

// stat follows links, so a link counts by its target and a dangling one as missing. Whatever is
// not a folder counts as a file, pipes and devices included.
int FileUtils::FileExist(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int FileUtils::DirExist(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int FileUtils::IsRoot(const std::string& path)
{
    std::string t = TrimChars(path, " ", true, true);
    if (!t.empty() && t.find_first_not_of("/") == std::string::npos)
        return 1; // "/" on this system
    // Separators at the end go first, so "C:\" is cut to "C:" and passes the test for one letter
    // and a colon, while "C:\x" keeps its four characters and fails it.
    t = TrimChars(t, "\\/", false, true);
    return t.size() == 2 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':';
}

int FileUtils::MkDir(const std::string& path)
{
    const std::string p = TrimChars(path, " ", true, true);
    if (p.empty())
        return 0;
    if (DirExist(p))
        return 1;
    if (IsRoot(p))
        return 0;
    // Missing parents are made first by recursion: with only "/a" there, "/a/b/c" calls MkDir for
    // "/a/b", then makes "c" in it. The separators at the end go before GetUpperDir, else "/a/b/"
    // would be given "/a/b" as its parent.
    const std::string parent = GetUpperDir(TrimChars(p, "\\/", false, true));
    if (!parent.empty() && !DirExist(parent) && !MkDir(parent))
        return 0;
    // mkdir also fails when another thread or process made the folder since the check above; the
    // second DirExist counts that as success.
    return mkdir(p.c_str(), 0755) == 0 || DirExist(p);
}

// Works depth first and goes on past entries it cannot remove. Their failures need not be passed
// up: what is left makes the final rmdir fail, here and at each level above.
int FileUtils::RemoveTree(const std::string& folder)
{
    std::vector<DirEntry> entries;
    ListDir(folder, entries);
    for (const auto& e : entries) {
        const std::string full = Join(folder, e.name);
        if (e.isDir) {
            RemoveTree(full);
        } else if (!UnlinkWithRetry(full)) {
            ZLOG_WARNING("There is a problem removing %s", full.c_str());
        }
    }
    return rmdir(folder.c_str()) == 0;
}

int FileUtils::RmDir(const std::string& folder, int onlyIfEmpty)
{
    // A missing path or a plain file gives 1 and is not touched. A link to a folder is removed
    // even with onlyIfEmpty set.
    if (!IsDirNoFollow(folder))
        return DirExist(folder) ? RmFile(folder) : 1; // a link to a folder goes, its target stays
    if (onlyIfEmpty)
        return rmdir(folder.c_str()) == 0;
    // Unlike the old walk this says 0 when something inside could not be removed.
    return RemoveTree(folder);
}

// Without onlyIfEmpty the result is 1 whatever was left behind, so it does not tell whether the
// folder is gone. A link to a folder is left alone here, unlike in the overload above.
int FileUtils::RmDir(const std::string& folder, const std::string& keepExtensions, int onlyIfEmpty)
{
    if (!IsDirNoFollow(folder))
        return 1;
    if (onlyIfEmpty)
        return rmdir(folder.c_str()) == 0;
    const auto keep = SplitExtensions(keepExtensions);
    std::vector<DirEntry> entries;
    if (!ListDir(folder, entries)) {
        ZLOG_ERROR("Rmdir error : %d", errno);
        return 1;
    }
    for (const auto& e : entries) {
        const std::string full = Join(folder, e.name);
        if (e.isDir) {
            // The keep list is not passed down: a subfolder is removed as a whole, including files
            // with a kept extension.
            RmDir(full, 0);
        } else if (!ExtensionInList(GetExtension(e.name), keep) && !UnlinkWithRetry(full)) {
            CNotifierHost::Instance().Show("There is a problem removing " + full);
        }
    }
    rmdir(folder.c_str()); // only succeeds once empty
    return 1;
}

int FileUtils::RmFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

int FileUtils::CopyFileToDir(const std::string& file, const std::string& folder)
{
    if (!FileExist(file))
        return 0;
    if (!DirExist(folder) && !MkDir(folder))
        return 0;
    // CopyViaTemp wants a full target name, so the file's own name is added to the folder:
    // "/in/a.txt" and "/out/" give "/out/a.txt".
    return CopyViaTemp(file, Join(TrimFolder(folder), GetNameInPath(file)), false);
}

int FileUtils::MoveOne(const std::string& source, const std::string& target)
{
    // Within one file system rename replaces an existing target file in one step, without a moment
    // when the name is missing.
    if (rename(source.c_str(), target.c_str()) == 0)
        return 1;
    // EXDEV means source and target lie on different file systems; other errors end here with the
    // source still in place.
    if (errno != EXDEV)
        return 0;
    // Another file system: copy with the data on disk before the source goes.
    if (!CopyViaTemp(source, target, false))
        return 0;
    // If the source cannot be removed the result is 0 although the copy is complete, so both files
    // exist.
    return unlink(source.c_str()) == 0;
}

int FileUtils::MoveFileW(const std::string& file, const std::string& folder)
{
    if (!FileExist(file))
        return 0;
    if (!DirExist(folder) && !MkDir(folder))
        return 0;
    return MoveOne(file, Join(TrimFolder(folder), GetNameInPath(file)));
}

int FileUtils::CpFileEx(const std::string& source, const std::string& destination, int failIfExists)
{
    try {
        struct stat st{};
        if (FileExist(destination)) {
            if (stat(destination.c_str(), &st) != 0)
                ZLOG_WARNING("GetFileAttributes %s failed, code:%d", destination.c_str(), errno);
            else if (!(st.st_mode & S_IWUSR) && chmod(destination.c_str(), st.st_mode | S_IWUSR) != 0)
                ZLOG_WARNING("SetFileAttributes -FILE_ATTRIBUTE_READONLY %s failed, code:%d", destination.c_str(), errno);
        }
        if (!FileExist(source)) {
            ZLOG_WARNING("File %s is not exist!", source.c_str());
            return 0;
        }
        if (!CopyViaTemp(source, destination, failIfExists != 0))
            return 0;
        // The copy is given the source's mode, so a read-only source would leave a read-only copy.
        // The copy therefore gets the owner's write bit, 0444 becoming 0644, while the source
        // keeps its mode.
        if (stat(source.c_str(), &st) != 0) {
            ZLOG_WARNING("GetFileAttributes %s failed, code:%d", source.c_str(), errno);
        } else if (!(st.st_mode & S_IWUSR) && chmod(destination.c_str(), st.st_mode | S_IWUSR) != 0) {
            ZLOG_WARNING("SetFileAttributes -FILE_ATTRIBUTE_READONLY %s failed, code:%d", destination.c_str(), errno);
        }
        return 1;
    } catch (...) {
        ZLOG_WARNING("Copy %s to %s failed, error:%d", source.c_str(), destination.c_str(), errno);
        return 0;
    }
}

FileUtils::MultiCopyResult FileUtils::CopyFilesEx(const std::string& source, const std::string& destination,
                                                  const std::vector<std::string>& include,
                                                  const std::vector<std::string>& exclude, bool recursive, bool move,
                                                  std::vector<std::string>* done, std::vector<std::string>* failed)
{
    MultiCopyResult result;
    const std::string s = TrimFolder(source);
    const std::string d = TrimFolder(destination);
    // Remembered because only a folder made by this call may be removed again at the end when
    // nothing was copied into it.
    const bool created = !DirExist(d);
    if (created)
        MkDir(d);
    std::vector<DirEntry> entries;
    ListDir(s, entries);
    for (const auto& e : entries) {
        const std::string from = Join(s, e.name);
        const std::string to = Join(d, e.name);
        if (e.isDir) {
            if (recursive) {
                MultiCopyResult sub = CopyFilesEx(from, to, include, exclude, recursive, move, done, failed);
                // The counts of subfolders are added in, so copied is above 0 even when only a
                // subfolder received files, and this destination folder then stays.
                result.copied += sub.copied;
                result.failed += sub.failed;
            }
            continue;
        }
        const std::string ext = GetExtension(e.name);
        // exclude wins over include. A file without an extension passes only if include holds "*",
        // and an empty include list passes nothing.
        if (!ExtensionInList(ext, include) || ExtensionInList(ext, exclude))
            continue;
        const int ok = move ? MoveOne(from, to) : CpFileEx(from, to, 0);
        if (ok) {
            ++result.copied;
            if (done) done->push_back(to);
        } else {
            ++result.failed;
            if (failed) failed->push_back(from);
        }
    }
    // Only an unfiltered move tries to remove the source folder; rmdir refuses while a failed file
    // or an unvisited subfolder is still in it.
    if (move && include.size() == 1 && include[0] == "*" && exclude.empty())
        rmdir(s.c_str());
    if (created && result.copied == 0)
        rmdir(d.c_str());
    return result;
}

void FileUtils::CopyFiles(const std::string& source, const std::string& destination, const std::string& include,
                          const std::string& exclude, int recursive, std::vector<std::string>* copied,
                          std::vector<std::string>* failed)
{
    CopyFilesEx(source, destination, SplitExtensions(include), SplitExtensions(exclude), recursive, false, copied,
                failed);
}

void FileUtils::MoveFiles(const std::string& source, const std::string& destination, const std::string& include,
                          const std::string& exclude, int recursive, std::vector<std::string>* moved,
                          std::vector<std::string>* failed)
{
    CopyFilesEx(source, destination, SplitExtensions(include), SplitExtensions(exclude), recursive, true, moved,
                failed);
}

// The last separator stays in the result: "/a/b.txt" gives "/a/", and a bare name gives an empty
// string.
std::string FileUtils::GetPathInAllPath(const std::string& path)
{
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string FileUtils::GetNameInPath(const std::string& path)
{
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Cuts at the last dot only: "a.tar.gz" gives "a.tar", and ".profile" gives an empty title.
std::string FileUtils::GetTitleInPath(const std::string& path)
{
    std::string name = GetNameInPath(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FileUtils::GetExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t sep = LastSeparator(path);
    // A dot left of the last separator belongs to a folder name, so "/a.b/c" has no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return {};
    return path.substr(dot + 1);
}

std::string FileUtils::GetUpperDir(std::string& path)
{
    path = TrimChars(TrimChars(path, " ", true, false), "\\/", false, true);
    // The cast selects the const overload; without it the call would choose this function again
    // and never end.
    return GetUpperDir(static_cast<const std::string&>(path));
}

// Separators at the end are not trimmed here: "/a/b" gives "/a", but "/a/b/" gives "/a/b". A bare
// name gives an empty string.
std::string FileUtils::GetUpperDir(const std::string& path)
{
    size_t sep = LastSeparator(path);
    if (sep == std::string::npos)
        return {};
    if (sep == 0)
        return path.substr(0, 1); // the root of this system
    std::string upper = path.substr(0, sep);
    // "./x" and "../x" are resolved from the program's folder, not the current directory. Only an
    // upper part of exactly "." or ".." is treated so: "./x/y" gives "./x".
    if (upper == ".")
        return GetModuleDir();
    if (upper == "..")
        return GetUpperDir(GetModuleDir());
    return upper;
}

void FileUtils::ReplaceExtension(std::string& path, const std::string& extension)
{
    // path is not const, so GetUpperDir below picks the overload that trims it in place; the title
    // is taken first, from the path as passed.
    const std::string title = GetTitleInPath(path);
    // Join with an empty name adds a "/" only where one is lacking: with "log", "/a/b.txt" becomes
    // "/a/b.log" and "/b.txt" becomes "/b.log".
    const std::string upper = GetUpperDir(path);
    // A bare name stays a bare name rather than moving to the root.
    path = (upper.empty() ? std::string() : Join(upper, "")) + title + "." + extension;
}

std::string FileUtils::FullPathWithExtension(const std::string& path, const std::string& extension)
{
    std::error_code ec;
    // The file need not exist and links are not resolved. With "/work" as the current directory,
    // "x/../a.txt" and "log" give "/work/a.log".
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    std::string result = ec ? path : full.lexically_normal().string();
    ReplaceExtension(result, extension);
    return result;
}

std::string FileUtils::GetFolderFromFile(const std::string& path)
{
    const std::string name = GetNameInPath(path);
    if (name.empty())
        return path;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return path;
    // Cuts the name's last dot and what follows, keeping the folders: for "/a/b.txt", 8 - (5 - 1)
    // = 4 characters stay, "/a/b".
    return path.substr(0, path.size() - (name.size() - dot));
}

std::string FileUtils::GetModuleDir()
{
    return CAppPaths::ProgramDir();
}

// size is written only on success, so the caller's value survives a failure.
int FileUtils::GetFileSize64(const std::string& path, int64_t& size)
{
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return 0;
    size = st.st_size;
    return 1;
}

int64_t FileUtils::GetFileSize(const std::string& path)
{
    int64_t size = 0;
    if (GetFileSize64(path, size))
        return size;
    // FileExist calls stat again and may change errno, so the first error is kept for the log.
    const int err = errno;
    if (!FileExist(path))
        return 0;
    ZLOG_WARNING("Get file size failed: %s, %d, %d", path.c_str(), err, err);
    return 10;
}

int FileUtils::GetFileSystemTime(const std::string& path, SYSTEMTIME& time, int which)
{
    if (which < 0 || which > 2) {
        ZLOG_ERROR("Not found error.");
        return 0;
    }
    struct statx stx{};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &stx) != 0) {
        ZLOG_ERROR("ErrCode: %d", errno);
        return 0;
    }
    // The modification time also stands in for the creation time when the file system does not
    // report one, which stx_mask tells.
    statx_timestamp ts = stx.stx_mtime;
    if (which == CreationTime && (stx.stx_mask & STATX_BTIME))
        ts = stx.stx_btime;
    const time_t secs = static_cast<time_t>(ts.tv_sec);
    std::tm t{};
    if (!localtime_r(&secs, &t))
        return 0;
    // Whole milliseconds are kept: 123456789 ns becomes 123. The other fields are local time,
    // which is what LocalToMs expects when it converts back with mktime.
    time = SystemTimeFromTm(t, ts.tv_nsec / 1000000);
    return 1;
}

namespace {
bool LocalToMs(const SYSTEMTIME& s, int64_t& ms)
{
    std::tm t = TmFromSystemTime(s);
    // mktime would quietly carry an out-of-range month or day into another date, so such times are
    // turned down here.
    if (s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 || s.wDay > 31)
        return false;
    const time_t secs = mktime(&t);
    // -1 is also the valid second before the epoch, so it counts as a failure only together with
    // EOVERFLOW.
    if (secs == static_cast<time_t>(-1) && errno == EOVERFLOW)
        return false;
    ms = static_cast<int64_t>(secs) * 1000 + s.wMilliseconds;
    return true;
}
} // namespace

// A time that cannot be converted gives 0, the same as two equal times. The result is negative
// when earlier is really the later one.
int64_t FileUtils::GetTimeSpanMilliSeconds(const SYSTEMTIME& earlier, const SYSTEMTIME& later)
{
    int64_t a = 0, b = 0;
    if (!LocalToMs(earlier, a) || !LocalToMs(later, b))
        return 0;
    return b - a;
}

int64_t FileUtils::GetTimeSpanSeconds(const SYSTEMTIME& earlier, const SYSTEMTIME& later)
{
    // The division drops the fraction toward zero: 1999 ms gives 1 and -1999 ms gives -1.
    return GetTimeSpanMilliSeconds(earlier, later) / 1000;
}

int FileUtils::EnumFile(const std::string& folder, std::vector<std::string>& files, int recursive,
                        const std::string& extensions)
{
    const std::string f = TrimFolder(folder);
    if (!DirExist(f))
        return 0;
    const auto list = SplitExtensions(extensions);
    std::vector<DirEntry> entries;
    ListDir(f, entries);
    for (const auto& e : entries) {
        const std::string full = Join(f, e.name);
        // Links to folders have isDir false, so they are not entered and a link back up the tree
        // cannot cause an endless walk.
        if (e.isDir) {
            if (recursive)
                EnumFile(full, files, recursive, extensions);
        } else if (ExtensionInList(GetExtension(e.name), list)) {
            files.push_back(full);
        }
    }
    return 1;
}

int FileUtils::EnumFolder(const std::string& folder, std::list<std::string>& folders, int recursive)
{
    const std::string f = TrimFolder(folder);
    if (!DirExist(f))
        return 0;
    std::vector<DirEntry> entries;
    ListDir(f, entries);
    for (const auto& e : entries) {
        if (!e.isDir)
            continue;
        const std::string full = Join(f, e.name);
        // A folder is added before its subfolders, so parents stand ahead of their children in the
        // list.
        folders.push_back(full);
        if (recursive)
            EnumFolder(full, folders, recursive);
    }
    return 1;
}

// Looks only at the folders directly in folder; files beside them stay. When kept files let a
// folder survive, the deletions inside it renew its modification time, so by LastWriteTime its age
// starts again.
void FileUtils::EraseDir(const std::string& folder, int which, unsigned ageSeconds, const std::string& keepExtensions)
{
    std::list<std::string> subs;
    EnumFolder(folder, subs, 0);
    // One reading of the clock serves all subfolders, however long the deletions take.
    const SYSTEMTIME now = GetLocalSystemTime();
    for (const auto& sub : subs) {
        SYSTEMTIME t;
        if (!GetFileSystemTime(sub, t, which))
            continue;
        // The age must exceed the limit: with 3600, a folder 3600.9 seconds old counts as 3600 and
        // stays, and one of 3601 goes. A date in the future gives a negative span and stays too.
        if (GetTimeSpanSeconds(t, now) > static_cast<int64_t>(ageSeconds))
            RmDir(sub, keepExtensions, 0);
    }
}

void FileUtils::DeleteFolderByAccessedTime(const std::string& folder, unsigned ageSeconds,
                                           const std::string& keepExtensions)
{
    // The age goes by the last write time, not the access time.
    EraseDir(folder, LastWriteTime, ageSeconds, keepExtensions);
}

uint64_t FileUtils::CalculateFolderSize(const std::string& folder, int recursive)
{
    uint64_t total = 0;
    std::vector<DirEntry> entries;
    ListDir(folder, entries);
    for (const auto& e : entries) {
        const std::string full = Join(folder, e.name);
        if (e.isDir) {
            if (recursive)
                total += CalculateFolderSize(full, recursive);
            continue;
        }
        struct stat st{};
        // lstat counts a link by its own size, not its target's.
        if (lstat(full.c_str(), &st) == 0)
            total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

std::vector<std::string> FileUtils::SplitExtensions(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    // start may equal the size, where substr is still valid and gives an empty item. The last item
    // has end at the size, so start then moves past it and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        // ".TXT| log||*" gives "txt", "log" and "*". An empty text gives an empty list, which
        // matches nothing.
        std::string item = TrimChars(list.substr(start, end - start), " .", true, true);
        if (!item.empty())
            out.push_back(ToLower(item));
        start = end + 1;
    }
    return out;
}

bool FileUtils::ExtensionInList(const std::string& extension, const std::vector<std::string>& list)
{
    const std::string ext = ToLower(extension);
    // Only the extension is lowered here, so list must already be lower case, as SplitExtensions
    // makes it. "*" matches a missing extension as well.
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return e == "*" || e == ext; });
}
