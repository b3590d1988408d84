#pragma once
// A benchmark's scratch folder that goes on every way out. Its destructor removes it (the
// normal end, an exception unwinding, an early return); a watcher process started with it
// removes it once this process is gone however it ended (a crash, a signal, std::terminate,
// _exit, SIGKILL): the watcher waits for the end of a pipe only this process holds open,
// which the system closes whatever way it ends. The watcher runs in a process group of its
// own and ignores the terminal's signals, so that Ctrl-C on the benchmark does not stop it
// first. Header-only; made and destroyed on one thread.
#include <ZirkTestSupport.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char** environ;

class ScratchDir {
public:
    explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) : m_dir(base)
    {
        StartWatcher();
    }
    ~ScratchDir()
    {
        if (m_hold >= 0)
            close(m_hold); // the watcher removes the folder and ends
        if (m_watcher > 0)
            waitpid(m_watcher, nullptr, 0);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_dir.Path(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }

private:
    // Without a watcher (no pipe or no shell) the folder still goes on every ordinary way out.
    void StartWatcher()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::string path = m_dir.Path();
        std::string shell = "/bin/sh", option = "-c", name = "zirk-bench-scratch";
        // read ends at the pipe's end: when every holder of its write end is gone.
        std::string script = "trap '' INT HUP TERM QUIT; read -r _; rm -rf -- \"$1\"";
        char* argv[] = {shell.data(), option.data(), script.data(), name.data(), path.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, environ) == 0)
            m_watcher = pid;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (m_watcher > 0)
            m_hold = fds[1];
        else
            close(fds[1]);
    }

    zirktest::TempDir m_dir;
    int m_hold = -1;     // the pipe's write end, held until the end
    pid_t m_watcher = -1;
};
