#pragma once
#include <string>

class CCommProfile;

// Why a device's configured port cannot be opened, in plain words for its status pane's tool
// tip: the port the settings name (the COM name when it is a device path, else the device path
// of the COM number: COM1-99 /dev/ttyS0.., COM100-199 /dev/ttyUSB0.., COM200-299 /dev/ttyACM0..,
// COM1000.. /dev/pts/0..) and whether it is missing or may not be read and written by this user.
// "SIM" is the device link's own simulated device and always there. Any thread.
class CPortCheck {
public:
    // The device path, "SIM", or empty when the settings name no port.
    static std::string PortPath(const CCommProfile& profile);
    // Empty when the port is there and usable.
    static std::string Problem(const CCommProfile& profile);
};
