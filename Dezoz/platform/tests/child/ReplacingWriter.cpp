// A replacing writer in a process of its own, for the tests that need one to die or to see
// a file system no test process shares.
//   zirk_replacing_writer exit <target>     writes, says "ready", ends without Commit
//   zirk_replacing_writer hold <target>     writes, says "ready", waits to be killed
//   zirk_replacing_writer full-disk <dir>   replaces <dir>/target on a 64 KiB file system of
//                                           its own (a tmpfs in a private mount namespace; the
//                                           file-size limit where that is not allowed) and
//                                           reports: the error, the old file, the files left
#include "platform/CReplacingFile.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int WriteUncommitted(const std::string& target, bool hold)
{
    static CReplacingFile file; // never destroyed: the process dies with its temp
    if (!file.Open(target) || !file.Write(std::string(100000, 'n')))
        return 3;
    std::printf("ready %s\n", file.GetTempPath().c_str());
    std::fflush(stdout);
    while (hold)
        pause();
    _exit(0);
}

bool WriteFileAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

bool WriteIdMap(const char* file, unsigned id)
{
    return WriteFileAll(file, "0 " + std::to_string(id) + " 1");
}

// A tiny tmpfs over dir, seen by this process only.
bool MountTinyTmpfs(const std::string& dir)
{
    const unsigned uid = getuid(), gid = getgid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteFileAll("/proc/self/setgroups", "deny") ||
            !WriteIdMap("/proc/self/uid_map", uid) || !WriteIdMap("/proc/self/gid_map", gid))
            return false;
    } else if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("zirk-test", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
}

size_t CountEntries(const std::string& dir)
{
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

int FullDisk(const std::string& dir)
{
    const bool tmpfs = MountTinyTmpfs(dir);
    const std::string target = dir + "/target";
    if (!WriteFileAll(target, "old content"))
        return 4;
    if (!tmpfs) {
        // No mount allowed here: a file-size limit fails the write the same way.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    bool done = false;
    std::string error;
    {
        CReplacingFile file;
        done = file.Open(target) && file.Write(std::string(1 << 20, 'n')) && file.Commit();
        error = file.GetError();
    }
    std::ifstream in(target, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s\n%s\n%s\n%zu\n", done ? "done" : "failed", error.c_str(), old.c_str(),
                CountEntries(dir));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string how = argv[1];
    if (how == "exit" || how == "hold")
        return WriteUncommitted(argv[2], how == "hold");
    if (how == "full-disk")
        return FullDisk(argv[2]);
    return 2;
}
