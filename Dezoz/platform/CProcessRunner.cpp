/*
 * Starts programs with posix_spawnp in two ways. Run ties pipes to the child's three standard
 * streams, lets Pump move the data until both outputs close and then waits for the exit; one
 * deadline covers both stages, and passing it kills the child's process group. StartDetached
 * points the streams at /dev/null, gives the child its own session and hands the pid to a shared
 * CChildReaper, which WaitDetachedEnded asks later. FindOnPath only searches and starts nothing.
 */
#include "CProcessRunner.h"

#include "CChildReaper.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Owns both ends of a pipe; -1 marks an end that is closed or was handed to someone else, so the
// destructor leaves it alone. O_CLOEXEC keeps the ends out of other children, where a stray write
// end would hold back the end of output.
struct Pipe {
    int fd[2] = {-1, -1};
    bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void CloseEnd(int i)
    {
        if (fd[i] >= 0) {
            close(fd[i]);
            fd[i] = -1;
        }
    }
    ~Pipe() { CloseEnd(0); CloseEnd(1); }
};

using Clock = std::chrono::steady_clock;

// The negative pid addresses the whole group, which Run made the child lead. SIGKILL cannot be
// caught, so the blocking waitpid comes to an end. The status is not looked at: a child that
// exited just before the kill is still reported as timed out.
void ReapAfterKill(pid_t pid, ProcessResult& result)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.timedOut = true;
    result.signaled = true;
    result.exitCode = SIGKILL;
}

// Moves the child's output into the result and feeds its input, until both outputs close or time runs out.
bool Pump(int outFd, int errFd, int inFd, const ProcessRequest& req, ProcessResult& result, Clock::time_point deadline)
{
    size_t inPos = 0;
    char buf[65536];
    // Run has given the descriptors up, so they are closed here on each way out; -1 prevents a
    // second close.
    auto closeAll = [&] {
        for (int* fd : {&outFd, &errFd, &inFd})
            if (*fd >= 0) { close(*fd); *fd = -1; }
    };
    // The input is not part of the condition: once the child has closed both outputs, input it has
    // not taken is dropped.
    while (outFd >= 0 || errFd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            closeAll();
            return false;
        }
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // A round waits a second at most, which also keeps the value within poll's int; the
        // deadline is checked again at the top.
        int rc = poll(fds, n, static_cast<int>(std::min<long long>(left, 1000)));
        if (rc < 0 && errno != EINTR) {
            closeAll();
            return false;
        }
        for (int i = 0; i < n && rc > 0; ++i) {
            // Any event counts, not just POLLIN: a closed pipe may show only POLLHUP, and the read
            // below then returns 0 and retires the descriptor.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, req.stdinData.data() + inPos, req.stdinData.size() - inPos);
                if (w > 0) inPos += static_cast<size_t>(w);
                // Closing the pipe is what tells the child that its input has ended.
                if (w < 0 || inPos >= req.stdinData.size()) { close(inFd); inFd = -1; }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            std::string& dst = fds[i].fd == outFd ? result.out : result.err;
            if (r > 0) {
                // Output beyond the limit is still read but thrown away, or the child would block
                // on a full pipe. With a limit of 100 and 90 bytes stored, a read of 40 adds 10.
                size_t room = req.maxOutputBytes > dst.size() ? req.maxOutputBytes - dst.size() : 0;
                dst.append(buf, std::min(room, static_cast<size_t>(r)));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                int& which = fds[i].fd == outFd ? outFd : errFd;
                close(which);
                which = -1;
            }
        }
    }
    closeAll();
    return true;
}

} // namespace

ProcessResult CProcessRunner::Run(const ProcessRequest& req)
{
    ProcessResult result;
    if (req.argv.empty() || req.argv[0].empty()) {
        result.error = "no program given";
        return result;
    }
    Pipe out, err, in;
    if (!out.Open() || !err.Open() || !in.Open()) {
        result.error = std::string("cannot create pipes: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so 0, 1 and 2 survive the exec
    // while the pipe's own descriptors close.
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    if (!req.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, req.workingDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group, so a time-out kills whatever the child started too.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    // A blocked signal or an ignored SIGPIPE would pass through the exec; the child starts with an
    // empty mask and the default SIGPIPE, whatever this process has set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    std::vector<char*> argv;
    for (const auto& a : req.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        result.error = "cannot start " + req.argv[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    // While a write end stays open here, reading never reports the end of output, and Pump would
    // run until the deadline.
    out.CloseEnd(1);
    err.CloseEnd(1);
    in.CloseEnd(0);
    int inFd = -1;
    if (!req.stdinData.empty()) {
        inFd = in.fd[1];
        in.fd[1] = -1;
        // Non-blocking, so that input larger than the pipe cannot stall the write while the child
        // waits for its output to be read.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    } else {
        in.CloseEnd(1);
    }
    const auto deadline = Clock::now() + req.timeout;
    int outFd = out.fd[0], errFd = err.fd[0];
    out.fd[0] = err.fd[0] = -1;
    bool inTime = Pump(outFd, errFd, inFd, req, result, deadline);
    if (!inTime) {
        ReapAfterKill(pid, result);
        result.error = req.argv[0] + " did not finish within " + std::to_string(req.timeout.count()) + " ms";
        return result;
    }
    // Outputs are closed; wait for the exit, still bounded by the deadline.
    int status = 0;
    // A child can close its outputs and run on. waitpid has no time-out, so it is asked once a
    // millisecond instead of blocking.
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR) {
            result.error = std::string("waitpid failed: ") + std::strerror(errno);
            return result;
        }
        if (Clock::now() >= deadline) {
            ReapAfterKill(pid, result);
            result.error = req.argv[0] + " did not finish within " + std::to_string(req.timeout.count()) + " ms";
            return result;
        }
        usleep(1000);
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
        // 127 is the status shells give for a command not found; with output present it is passed
        // on as an ordinary exit code.
        if (result.exitCode == 127 && result.out.empty())
            result.error = "cannot run " + req.argv[0];
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.exitCode = WTERMSIG(status);
        result.error = req.argv[0] + " ended by signal " + std::to_string(result.exitCode);
    }
    return result;
}

namespace {

// Made on first use, and the same object for StartDetached and WaitDetachedEnded, so a pid adopted
// by one is known to the other.
CChildReaper& DetachedReaper()
{
    static CChildReaper reaper;
    return reaper;
}

} // namespace

DetachedStart CProcessRunner::StartDetached(const std::vector<std::string>& args, const std::string& workingDir)
{
    DetachedStart result;
    if (args.empty() || args[0].empty()) {
        result.error = "no program given";
        return result;
    }
    CChildReaper& reaper = DetachedReaper(); // made before the child, so that it outlives it here
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session separates the child from this process's terminal and group, so a Ctrl+C there
    // does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        result.error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return result;
    }
    if (!reaper.Adopt(pid)) {
        // Without a process descriptor the child is waited for here, so it never stays a zombie.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        result.error = args[0] + " could not be watched: " + std::strerror(errno);
        return result;
    }
    result.started = true;
    result.pid = pid;
    return result;
}

bool CProcessRunner::WaitDetachedEnded(int pid, std::chrono::milliseconds timeout)
{
    return DetachedReaper().WaitEnded(pid, timeout);
}

// A name with a slash is tested as it stands, without a search. Otherwise the first directory
// holding a regular, executable file of that name wins; an empty string means none was found.
std::string CProcessRunner::FindOnPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry count, which stands for the current directory: "/bin:" has
    // size 5, and the second round starts at 5 and tries ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string full = dir + "/" + name;
        struct stat st{};
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return full;
        start = end + 1;
    }
    return {};
}
