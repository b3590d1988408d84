/*
 * Reaps ended child processes on one background thread that sleeps in poll on a pidfd for each
 * adopted child. Adopt starts the thread at first use and wakes it through an eventfd, because a
 * poll already under way does not see new descriptors. Loop moves an ended pid from m_children to
 * m_ended, where WaitEnded looks for it; m_mutex guards both.
 */
#include "CChildReaper.h"

#include "CThreadName.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int OpenPidFd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

CChildReaper::CChildReaper() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CChildReaper::~CChildReaper()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, since the thread may still be polling them.
    for (const auto& [pid, fd] : m_children)
        ::close(fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool CChildReaper::Adopt(pid_t pid)
{
    const int fd = OpenPidFd(pid);
    if (fd < 0) {
        // waitpid may overwrite errno, and the caller should see why the pidfd failed.
        const int error = errno;
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
        errno = error;
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_children[pid] = fd;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
    }
    Wake();
    return true;
}

bool CChildReaper::WaitEnded(pid_t pid, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const bool ended = m_reaped.wait_for(lock, timeout, [&] { return m_ended.count(pid) != 0; });
    // Forgotten once reported, because the system may reuse the pid.
    m_ended.erase(pid);
    return ended;
}

void CChildReaper::Wake()
{
    const uint64_t one = 1;
    if (m_wakeFd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void CChildReaper::Loop()
{
    CThreadName::SetCurrent("ChildReaper");
    for (;;) {
        std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
        // The 0 pairs with the wake descriptor, so both vectors share their indices.
        std::vector<pid_t> pids{0};
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            for (const auto& [pid, fd] : m_children) {
                fds.push_back({fd, POLLIN, 0});
                pids.push_back(pid);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            // Reading resets the eventfd; otherwise poll would return at once forever.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            int status = 0;
            // An error from waitpid also counts as ended.
            if (::waitpid(pids[i], &status, WNOHANG) == 0)
                continue; // not ended after all
            std::lock_guard lock(m_mutex);
            ::close(fds[i].fd);
            m_children.erase(pids[i]);
            m_ended.insert(pids[i]);
            m_reaped.notify_all();
        }
    }
}
