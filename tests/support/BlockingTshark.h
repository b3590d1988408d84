#pragma once
// A fake tshark for the decode tests, set as the program's tshark while the object lives:
// each run notes itself, then blocks reading a FIFO until the test releases it, then prints
// a decode ("decoded"). Lets a test hold a decode running while it does something else.
#include "ZirkTestSupport.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zirktest {

class BlockingTshark {
public:
    explicit BlockingTshark(const TempDir& dir)
        : m_fifo(dir / "gate"), m_started(dir / "started"), m_program(dir / "tshark")
    {
        m_ready = mkfifo(m_fifo.c_str(), 0600) == 0;
        WriteFile(m_program, "#!/bin/sh\necho run >> '" + m_started + "'\ncat '" + m_fifo +
                                 "' >/dev/null\nprintf 'Frame 1\\nDLT: 147\\ndecoded\\n'\n");
        chmod(m_program.c_str(), 0755);
        CXMLAdapter::Instance().SetText(CBankWrapper::kTsharkPathKey, m_program);
        CBankWrapper::ReloadTsharkPath();
    }
    ~BlockingTshark()
    {
        CXMLAdapter::Instance().Remove(CBankWrapper::kTsharkPathKey);
        CBankWrapper::ReloadTsharkPath();
    }
    BlockingTshark(const BlockingTshark&) = delete;
    BlockingTshark& operator=(const BlockingTshark&) = delete;

    bool Ready() const { return m_ready; }
    // How many runs have started.
    long Runs() const
    {
        std::ifstream in(m_started);
        return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    // Lets one blocked run go: opens the FIFO for writing once a reader has it open (retrying
    // without blocking, so a missing reader fails the test instead of hanging it).
    bool Release() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const int fd = open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                const bool written = write(fd, "go\n", 3) == 3;
                close(fd);
                return written;
            }
            if (errno != ENXIO)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    std::string m_fifo;
    std::string m_started;
    std::string m_program;
    bool m_ready = false;
};

} // namespace zirktest
