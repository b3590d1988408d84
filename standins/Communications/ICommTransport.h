#pragma once
#include <string>

// The byte link to one device: a descriptor that the device's link thread polls, reads and
// writes (non-blocking). Opened and closed only by the link that owns it.
class ICommTransport {
public:
    virtual ~ICommTransport() = default;
    // False with the reason when the port cannot be opened.
    virtual bool Open(std::string& error) = 0;
    virtual void Close() = 0;
    virtual int Descriptor() const = 0; // -1 while closed
    virtual bool SetBaudrate(int baud, std::string& error) = 0;
    // The port as the library shows it ("/dev/ttyUSB0", "SIM").
    virtual std::string Name() const = 0;
};
