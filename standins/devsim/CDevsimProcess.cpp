/*
 * Runs a program as a child with its standard input and output on pipes. Start spawns it and reads
 * its lines until "ready", gathering the ports; Send writes commands; Stop asks it to quit, waits,
 * kills it if it must and reaps it. Output passes through m_buffer: ReadLine takes whole lines
 * from it, and what is left there, with what Drain adds, becomes m_output in Stop.
 */
#include "CDevsimProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    // A deadline in the past gives 0, since poll takes a negative timeout as waiting without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

CDevsimProcess::~CDevsimProcess()
{
    if (m_pid > 0)
        Stop(std::chrono::seconds(5));
}

bool CDevsimProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
                           std::chrono::milliseconds timeout)
{
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies on its
    // standard streams stay open. Otherwise the child would hold the write end of its own input
    // and never see it close.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. Were out[1] left open here, reading m_out would never report
    // the end of the stream.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno.
        error = "cannot start " + program + ": " + std::strerror(spawned);
        m_pid = -1;
        return false;
    }
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (ReadLine(line, deadline)) {
        if (line == "ready")
            return true;
        std::istringstream words(line);
        std::string word, kind;
        Port port;
        // "device 1 at /dev/pts/4" gives index 1, an AT port and that path. Lines of another form
        // are skipped.
        if (words >> word >> port.index >> kind >> port.path && word == "device") {
            port.at = kind == "at";
            m_ports.push_back(port);
        }
    }
    error = program + " did not report its ports";
    Stop(std::chrono::seconds(2));
    return false;
}

bool CDevsimProcess::ReadLine(std::string& line, Clock::time_point deadline)
{
    for (;;) {
        // The buffer is searched before polling because one read can bring several lines.
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

void CDevsimProcess::Drain(Clock::time_point deadline)
{
    char chunk[4096];
    for (;;) {
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0)
            return;
        const ssize_t n = read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

bool CDevsimProcess::Send(const std::string& command)
{
    if (m_in < 0)
        return false;
    const std::string line = command + "\n";
    return write(m_in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

int CDevsimProcess::Stop(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return -1;
    Send("quit");
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    pid_t done = 0;
    // Read what it prints while it ends, so a full pipe never holds it up.
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        Drain(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    int result = -1;
    if (done == m_pid) {
        // A child ended by a signal has no exit code and gives -1 too.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    // A deadline of now collects what is already in the pipe without waiting for more.
    Drain(Clock::now());
    m_output = m_buffer;
    // From here on another Stop, or the destructor, finds no child and does nothing.
    m_pid = -1;
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
    m_in = m_out = -1;
    return result;
}
