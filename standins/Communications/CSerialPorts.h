#pragma once
#include <string>
#include <vector>

class CCommProfile;

// The serial ports of the machine under the numbers the settings use. A port's COM number
// follows from its device path and back:
//   COM1..COM99       /dev/ttyS0..ttyS98      (built-in UARTs)
//   COM100..COM199    /dev/ttyUSB0..ttyUSB99  (USB serial adapters)
//   COM200..COM299    /dev/ttyACM0..ttyACM99  (USB modems)
//   COM1000..         /dev/pts/0..            (pseudo-terminals, such as the simulator's)
// The port name "SIM" is the library's in-process simulated device.
class CSerialPorts {
public:
    struct Port {
        int comNumber = 0;
        std::string path;
        std::string driver;
        // "(COM<n>) - <path>"
        std::string Text() const;
    };

    // The ports that exist and that this user may open, by COM number.
    static std::vector<Port> List();

    static int ComNumberOf(const std::string& path); // 0 for a path outside the scheme
    static std::string PathOf(int comNumber);        // empty for a number outside it
    // "pty" for a pseudo-terminal, the kernel driver's name for a real port, else empty.
    static std::string DriverOf(const std::string& path);

    static bool IsSimulator(const std::string& comName);
    // The port a record names: its COM name when that is a device path or "SIM", else the
    // path of its COM number; empty when it names none.
    static std::string Resolve(const CCommProfile& profile);
};
