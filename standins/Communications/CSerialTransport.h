#pragma once
#include "ICommTransport.h"

// A serial port through termios: any tty, a pseudo-terminal included. The line is raw
// (8 data bits, no parity, no flow control, nothing translated) and held exclusively.
class CSerialTransport final : public ICommTransport {
public:
    CSerialTransport(std::string path, int baud);
    ~CSerialTransport() override;

    bool Open(std::string& error) override;
    void Close() override;
    int Descriptor() const override { return m_fd; }
    bool SetBaudrate(int baud, std::string& error) override;
    std::string Name() const override { return m_path; }

    // The termios speed constant of a rate, 0 when there is none.
    static unsigned SpeedOf(int baud);

private:
    std::string m_path;
    int m_baud;
    int m_fd = -1;
};
