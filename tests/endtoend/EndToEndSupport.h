#pragma once
// What the end-to-end drivers share: a ZIRK child process with its trace log, the built tools
// run as a person would, the data folder's configuration, and a scratch program folder that
// holds the program's files and the drivers' module files.
#include "CDevsimProcess.h"
#include "platform/CProcessRunner.h"
#include "platform/CTextCodec.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace endtoend {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<fs::path> RunFolders(const fs::path& data)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(data / "Logs", error))
        folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

// One ZIRK process: started with an argument vector, its output in a file, its trace log in
// the run folder that appeared after it started.
class ZirkChild {
public:
    ZirkChild(const fs::path& program, const fs::path& data, std::vector<std::string> args, const std::string& name)
        : m_data(data), m_output(data.parent_path() / (name + ".out"))
    {
        // Run folders are named by the second: each start gets its own.
        std::this_thread::sleep_for(1100ms);
        m_before = RunFolders(data);
        args.insert(args.begin(), (program / "ZIRK").string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ZirkChild()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ZirkChild(const ZirkChild&) = delete;
    ZirkChild& operator=(const ZirkChild&) = delete;

    bool Started() const { return m_pid > 0; }
    // The process's id, -1 once it ended.
    pid_t Pid() const { return m_pid; }

    // The trace log so far (UTF-16 on disk).
    std::string Log()
    {
        if (m_log.empty()) {
            for (const fs::path& folder : RunFolders(m_data)) {
                if (std::find(m_before.begin(), m_before.end(), folder) == m_before.end())
                    m_log = folder / "ZIRK.log";
            }
        }
        return m_log.empty() ? std::string() : CTextCodec::Utf16LEBytesToUtf8(ReadFile(m_log));
    }

    bool WaitForLine(const std::string& line, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Log().find(line) != std::string::npos)
                return true;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return Log().find(line) != std::string::npos;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // Sends the signal and waits for the end: the exit code, 128 + signal when one ended it,
    // -1 when it had to be killed.
    int Terminate(int signal, std::chrono::seconds timeout)
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, signal);
        return WaitForExit(timeout);
    }

    // Waits for the end the process comes to by itself; the result as Terminate's.
    int WaitForExit(std::chrono::seconds timeout)
    {
        if (m_pid <= 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }

    std::string Output() const { return ReadFile(m_output); }

private:
    fs::path m_data;
    fs::path m_output;
    fs::path m_log;
    std::vector<fs::path> m_before;
    pid_t m_pid = -1;
};

// An X server of the driver's own on a free display (the program `xvfb`, Xvfb); the display's
// name once it accepts clients, empty when it did not start.
class XServer {
public:
    XServer(const std::string& xvfb, const fs::path& output)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        // The server writes its display's number to this descriptor once it is ready.
        constexpr int kChildFd = 3;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> args{xvfb, "-displayfd", std::to_string(kChildFd), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~XServer() { End(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return m_display; }

    // Ends the server as a closed session does: every client's connection drops.
    void End()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

inline bool RunTool(const std::vector<std::string>& argv)
{
    ProcessRequest request;
    request.argv = argv;
    const ProcessResult result = CProcessRunner::Run(request);
    if (!result.Succeeded())
        std::printf("%s failed: %s%s\n", argv[0].c_str(), result.error.c_str(), result.err.c_str());
    return result.Succeeded();
}

// The built zirk-tool, run with the arguments.
inline ProcessResult Tool(const fs::path& program, std::vector<std::string> args)
{
    ProcessRequest request;
    request.argv = {(program / "zirk-tool").string()};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.timeout = 60s;
    return CProcessRunner::Run(request);
}

// The rows of `zirk-tool log list` that begin with a message number.
inline size_t ListedRecords(const std::string& listing)
{
    size_t rows = 0;
    for (size_t at = 0; at < listing.size();) {
        const size_t end = std::min(listing.find('\n', at), listing.size());
        if (end > at && std::isdigit(static_cast<unsigned char>(listing[at])))
            ++rows;
        at = end + 1;
    }
    return rows;
}

// One line "<name>: <value>" of a tool's answer; empty when it has none.
inline std::string ToolField(const std::string& text, const std::string& name)
{
    const std::string wanted = "\n" + text;
    const size_t at = wanted.find("\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const size_t begin = at + name.size() + 3;
    return wanted.substr(begin, wanted.find('\n', begin) - begin);
}

// A log in the data folder's workspace as the built tool reads it and its index.
struct RecordedLog {
    fs::path path;
    std::string state;        // "finished" once the log was closed
    std::string numbers;      // the message numbers of its records
    std::string indexNumbers; // those its index covers; empty when the index does not read
    uint64_t records = 0;
};

inline std::vector<RecordedLog> RecordedLogs(const fs::path& program, const fs::path& data)
{
    std::vector<RecordedLog> logs;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data / "omni_data", error)) {
        if (entry.path().extension() != ".otr")
            continue;
        ProcessRequest info;
        info.argv = {(program / "zirk-tool").string(), "log", "info", entry.path().string()};
        const ProcessResult log = CProcessRunner::Run(info);
        info.argv = {(program / "zirk-tool").string(), "index", "info", entry.path().string()};
        const ProcessResult index = CProcessRunner::Run(info);
        RecordedLog recorded;
        recorded.path = entry.path();
        if (log.Succeeded()) {
            recorded.state = ToolField(log.out, "state");
            recorded.numbers = ToolField(log.out, "numbers");
            recorded.records = std::strtoull(ToolField(log.out, "records").c_str(), nullptr, 10);
        }
        if (index.Succeeded())
            recorded.indexNumbers = ToolField(index.out, "numbers");
        logs.push_back(recorded);
    }
    return logs;
}

// Keys of the data folder's configuration, set with the built tool.
inline bool SetConfig(const fs::path& program, const fs::path& data,
                      const std::vector<std::pair<std::string, std::string>>& keys)
{
    const std::string config = (data / "config/zirk.xml").string();
    fs::create_directories(data / "config");
    for (const auto& [key, value] : keys) {
        if (!RunTool({(program / "zirk-tool").string(), "config", "set", config, key, value}))
            return false;
    }
    return true;
}

inline bool PointSlotAt(const fs::path& program, const fs::path& data, const std::string& port)
{
    const std::string slot = "Communications\\Device_0_Settings\\";
    return SetConfig(program, data,
                     {
                         {slot + "Enabled", "1"},
                         {slot + "ProtocolType", "RawData"},
                         {slot + "CommunicationType", "Serial"},
                         {slot + "COMName", port},
                         {slot + "COMNumber", "0"},
                         {slot + "BaudRate", "3000000"},
                         // The machine's free space is not this test's business: the Logger's
                         // default minimum (about 5 GB) would stop recording on a small disk.
                         {"Logger\\MinFreeDiskSpace", "1"},
                     });
}

// The program's files linked into a folder of its own, the executable hard-linked (the program
// folder is the executable's), with each given module file under a module's file name (in place
// of that module's own file, should the build have one).
inline bool MakeProgramFolder(const fs::path& program, const std::vector<std::pair<std::string, fs::path>>& modules,
                              const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    const auto replaced = [&](const fs::path& name) {
        return std::any_of(modules.begin(), modules.end(), [&](const auto& module) { return module.first == name; });
    };
    for (const auto& entry : fs::directory_iterator(program, error)) {
        const fs::path target = folder / entry.path().filename();
        if (replaced(entry.path().filename()))
            continue;
        if (entry.path().filename() == "ZIRK") {
            fs::create_hard_link(entry.path(), target, error);
            if (error)
                fs::copy_file(entry.path(), target, error);
        } else {
            fs::create_symlink(fs::absolute(entry.path()), target, error);
        }
        if (error) {
            std::printf("cannot put %s into %s: %s\n", entry.path().c_str(), folder.c_str(), error.message().c_str());
            return false;
        }
    }
    for (const auto& [name, file] : modules) {
        fs::create_symlink(fs::absolute(file), folder / name, error);
        if (error)
            return false;
    }
    return true;
}

// A run in the scratch root: its data folder, home and user configuration there, on X.
inline void UseScratchHome(const fs::path& root, const fs::path& data)
{
    fs::create_directories(data);
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "userconfig").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Starts the simulator at the rate (messages a second), with any further options of its own, and
// points slot 0 at its trace port.
inline bool StartDevice(CDevsimProcess& devsim, const fs::path& program, const fs::path& data, int rate,
                        std::string& error, const std::vector<std::string>& options = {})
{
    std::vector<std::string> args{"--rate", std::to_string(rate)};
    args.insert(args.end(), options.begin(), options.end());
    if (!devsim.Start(CDevsimProcess::ProgramIn(program.string()), args, error))
        return false;
    std::string port;
    for (const auto& p : devsim.Ports())
        if (p.index == 0 && !p.at)
            port = p.path;
    if (port.empty() || !PointSlotAt(program, data, port)) {
        error = port.empty() ? "the simulator offers no trace port for slot 0" : "slot 0 could not be set to " + port;
        return false;
    }
    return true;
}

// The run's trace log, its output and the simulator's, for the message of a failed step.
inline std::string Report(ZirkChild& zirk, const CDevsimProcess& devsim)
{
    return "--- trace log\n" + zirk.Log() + "\n--- output\n" + zirk.Output() + "\n--- simulator\n" + devsim.Output();
}

} // namespace endtoend
