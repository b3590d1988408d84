/*
 * Opens a tty as a raw, non-blocking byte line and offers its descriptor for reading and writing.
 * Each step of Open that fails once the descriptor exists closes it again, so after Open m_fd is
 * either a ready port or -1. A rate set later through SetBaudrate is kept in m_baud for the next
 * Open.
 */
#include "CSerialTransport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before Close or another call changes it.
std::string Error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

CSerialTransport::CSerialTransport(std::string path, int baud) : m_path(std::move(path)), m_baud(baud) {}

CSerialTransport::~CSerialTransport()
{
    Close();
}

// Termios speeds are codes, not rates, hence the table; 0 is B0, which no row uses.
unsigned CSerialTransport::SpeedOf(int baud)
{
    static const struct {
        int baud;
        speed_t speed;
    } kSpeeds[] = {
        {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
        {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
        {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
        {4000000, B4000000},
    };
    for (const auto& s : kSpeeds)
        if (s.baud == baud)
            return s.speed;
    return 0;
}

bool CSerialTransport::Open(std::string& error)
{
    Close();
    m_fd = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        error = Error("cannot open " + m_path);
        return false;
    }
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) {
        error = Error(m_path + " is not a serial port");
        Close();
        return false;
    }
    // One reader per port: a second program opening it would steal bytes from the stream.
    if (ioctl(m_fd, TIOCEXCL) != 0) {
        error = Error("cannot hold " + m_path + " exclusively");
        Close();
        return false;
    }
    cfmakeraw(&tio);
    // CLOCAL ignores the modem lines and CREAD turns the receiver on; clearing CSTOPB leaves one
    // stop bit.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
    // With both at 0 a read returns at once with what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        error = Error("cannot set up " + m_path);
        Close();
        return false;
    }
    // A rate of 0 or less leaves the port at the speed it had.
    if (m_baud > 0 && !SetBaudrate(m_baud, error)) {
        Close();
        return false;
    }
    // What waited on the line belongs to an earlier session.
    tcflush(m_fd, TCIOFLUSH);
    return true;
}

void CSerialTransport::Close()
{
    if (m_fd >= 0) {
        // The exclusive mark belongs to the terminal, not to this descriptor, so it is lifted
        // before the close.
        ioctl(m_fd, TIOCNXCL);
        close(m_fd);
        m_fd = -1;
    }
}

bool CSerialTransport::SetBaudrate(int baud, std::string& error)
{
    const speed_t speed = SpeedOf(baud);
    if (speed == 0) {
        error = "no line speed of " + std::to_string(baud) + " bits per second";
        return false;
    }
    termios tio{};
    // TCSADRAIN lets bytes already written leave at the old rate before the switch.
    if (m_fd < 0 || tcgetattr(m_fd, &tio) != 0 || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(m_fd, TCSADRAIN, &tio) != 0) {
        error = Error("cannot set " + m_path + " to " + std::to_string(baud) + " bits per second");
        return false;
    }
    m_baud = baud;
    return true;
}
