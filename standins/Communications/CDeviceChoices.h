#pragma once
#include <array>
#include <string>
#include <vector>

class CCommManager;
class CCommProfile;

// What the connection dialog does with the ports and the devices, without a widget: the
// port scan with each slot's port as its box shows it, and applying what the rows ask for
// (stored in the configuration, the devices opened or closed). A port text is
// "(COM<n>) - <path>", a plain device path, or "SIM".
//
// Threading: Scan and Apply wait on the file system and the ports: the dialog runs them on
// the library's thread "CommDialog" (CCommManager::DialogTasks).
class CDeviceChoices {
public:
    static constexpr int kDevices = 3;

    // What a row asks for.
    struct Choice {
        int protocol = 0;
        int baud = 0; // 0: not a number above 0
        std::string port;
        bool enable = false;
    };
    // The ports found ("(COM<n>) - <path>"), and each slot's port as its box is to show it.
    struct PortScan {
        std::vector<std::string> ports;
        std::array<std::string, kDevices> current;
    };

    // current: the boxes' texts; fromSettings: each slot's port is the one its settings name.
    static PortScan Scan(CCommManager& manager, const std::array<std::string, kDevices>& current, bool fromSettings);
    // Stores and applies the choices of the three slots; the problems found, one text each.
    static std::vector<std::string> Apply(CCommManager& manager, const std::vector<Choice>& choices);
    static void ParsePort(const std::string& text, CCommProfile& profile);
};
