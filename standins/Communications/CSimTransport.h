#pragma once
#include "ICommTransport.h"

#include "CSimDevice.h"

#include <memory>
#include <string>

// The in-process simulated device: the device side runs in this process on one end of a
// socket pair, the link reads and writes the other end exactly as it would a serial port.
// Chosen by the port name "SIM".
class CSimTransport final : public ICommTransport {
public:
    struct Settings {
        CSimDevice::Options device;
        std::string database; // empty: the program folder's database of the online mode
        std::string keyFile;  // empty: the usual key file
    };

    explicit CSimTransport(Settings settings);
    ~CSimTransport() override;

    bool Open(std::string& error) override;
    void Close() override;
    int Descriptor() const override { return m_fd; }
    bool SetBaudrate(int, std::string&) override { return true; }
    std::string Name() const override { return "SIM"; }

    // The device side, while open (for tests that inject faults).
    CSimDevice* Device() const { return m_device.get(); }

private:
    Settings m_settings;
    std::unique_ptr<CSimDevice> m_device;
    int m_fd = -1;
};
