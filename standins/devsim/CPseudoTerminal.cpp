/*
 * Creates a pseudo-terminal pair, puts its port side in raw mode and hands the device's side to a
 * caller. Open must succeed before TakeMaster or SlavePath gives anything useful. The object owns
 * both descriptors until TakeMaster gives one away, and the destructor closes what is left, also
 * after an Open that failed halfway.
 */
#include "CPseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string Error(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

CPseudoTerminal::~CPseudoTerminal()
{
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
}

bool CPseudoTerminal::Open(std::string& error)
{
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        error = Error("posix_openpt");
        return false;
    }
    char name[128];
    // The port side can be opened only after it has been granted and unlocked.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        error = Error("pseudo-terminal set-up");
        return false;
    }
    m_slavePath = name;
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0) {
        error = Error("opening the pseudo-terminal's port");
        return false;
    }
    // A raw line: no echo, no line editing, no translation, every byte passes.
    cfmakeraw(&tio);
    // CLOCAL ignores modem control lines, and CREAD lets the line receive.
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0 || fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
        error = Error("setting up the pseudo-terminal's line");
        return false;
    }
    return true;
}

int CPseudoTerminal::TakeMaster()
{
    const int fd = m_master;
    // With -1 stored the destructor leaves the descriptor alone, and a second call returns -1.
    m_master = -1;
    return fd;
}
