/*
 * Maps device paths to COM numbers and back through one table, kFamilies, and lists the ports
 * present. List gathers ports from /sys/class/tty and /dev/pts, drops those without a number,
 * hardware or access, and sorts the rest. Resolve turns a settings record into the name to open.
 */
#include "CSerialPorts.h"

#include "trace/road/CCommProfile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A device index i below count has the COM number first + i.
struct Family {
    const char* prefix;
    int first;
    int count;
};
// The ranges must stay apart, or PathOf would return the first family for a number that two share.
const Family kFamilies[] = {
    {"/dev/ttyS", 1, 99},
    {"/dev/ttyUSB", 100, 100},
    {"/dev/ttyACM", 200, 100},
    {"/dev/pts/", 1000, 1 << 20},
};

bool AllDigits(const std::string& text)
{
    // Under 9 digits the value fits an int, so std::stoi in ComNumberOf cannot throw.
    return !text.empty() && text.size() < 9 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool Usable(const std::string& path)
{
    // Tests permissions without opening, so a port that another program holds exclusively still
    // passes.
    return access(path.c_str(), R_OK | W_OK) == 0;
}

// A built-in UART slot the kernel reserves but no hardware backs reports the type 0.
bool RealUart(const std::string& name)
{
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int value = 0;
    return type >> value && value != 0;
}

std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

} // namespace

std::string CSerialPorts::Port::Text() const
{
    return "(COM" + std::to_string(comNumber) + ") - " + path;
}

int CSerialPorts::ComNumberOf(const std::string& path)
{
    for (const Family& f : kFamilies) {
        const std::string prefix = f.prefix;
        if (path.rfind(prefix, 0) != 0)
            continue;
        const std::string rest = path.substr(prefix.size());
        if (!AllDigits(rest))
            return 0;
        const int index = std::stoi(rest);
        // ttyS98 gives 1 + 98 = 99; index 99 is not below the count of 99 and gives 0.
        return index < f.count ? f.first + index : 0;
    }
    return 0;
}

std::string CSerialPorts::PathOf(int comNumber)
{
    // 100 fails the first row, as 100 - 1 = 99 is not below 99, and gives /dev/ttyUSB0.
    for (const Family& f : kFamilies)
        if (comNumber >= f.first && comNumber - f.first < f.count)
            return f.prefix + std::to_string(comNumber - f.first);
    return {};
}

std::string CSerialPorts::DriverOf(const std::string& path)
{
    if (path.rfind("/dev/pts/", 0) == 0)
        return "pty";
    std::error_code ec;
    // The link's target ends in the driver's name; a failed read gives an empty string instead of
    // an exception.
    const fs::path driver = fs::read_symlink("/sys/class/tty/" + fs::path(path).filename().string() + "/device/driver", ec);
    return ec ? std::string() : driver.filename().string();
}

std::vector<CSerialPorts::Port> CSerialPorts::List()
{
    std::vector<Port> ports;
    std::error_code ec;
    // With ec, a directory that cannot be opened gives no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
        const std::string name = entry.path().filename().string();
        const std::string path = "/dev/" + name;
        const int number = ComNumberOf(path);
        if (number == 0 || !fs::exists(entry.path() / "device", ec) || !Usable(path))
            continue;
        if (name.rfind("ttyS", 0) == 0 && !RealUart(name))
            continue;
        ports.push_back({number, path, DriverOf(path)});
    }
    // Pseudo-terminals have no entry of their own in /sys/class/tty; ptmx in this folder has no
    // number and drops out.
    for (const auto& entry : fs::directory_iterator("/dev/pts", ec)) {
        const std::string path = entry.path().string();
        const int number = ComNumberOf(path);
        if (number != 0 && Usable(path))
            ports.push_back({number, path, "pty"});
    }
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) { return a.comNumber < b.comNumber; });
    return ports;
}

bool CSerialPorts::IsSimulator(const std::string& comName)
{
    const std::string name = Trim(comName);
    return name.size() == 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'S' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'I' && std::toupper(static_cast<unsigned char>(name[2])) == 'M';
}

std::string CSerialPorts::Resolve(const CCommProfile& profile)
{
    const std::string name = Trim(profile.GetComName());
    if (IsSimulator(name))
        return "SIM";
    if (!name.empty() && name.front() == '/')
        return name;
    // A name such as COM5 is not read; comNumber alone decides.
    return PathOf(profile.comNumber);
}
