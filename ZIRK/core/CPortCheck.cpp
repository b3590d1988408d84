/*
 * Works out which device a profile means, then asks the system whether this process can reach it.
 * Problem relies on PortPath for the device and tests existence before access rights, so that each
 * cause gets its own message.
 */
#include "CPortCheck.h"

#include "trace/road/CCommProfile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

struct ComRange {
    int first;
    int last;
    const char* prefix;
};

constexpr ComRange kComRanges[] = {
    {1, 99, "/dev/ttyS"}, {100, 199, "/dev/ttyUSB"}, {200, 299, "/dev/ttyACM"}, {1000, 1 << 30, "/dev/pts/"}};

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

std::string CPortCheck::PortPath(const CCommProfile& profile)
{
    const std::string name = Trimmed(profile.GetComName());
    // A usable name wins over the number. A name such as "COM3" is neither form, so the number
    // decides.
    if (name == "SIM" || (!name.empty() && name.front() == '/'))
        return name;
    for (const ComRange& range : kComRanges) {
        // The suffix counts from the start of the range: 105 becomes /dev/ttyUSB5 and 1 becomes
        // /dev/ttyS0. Numbers from 300 to 999 fall in no range and give an empty path.
        if (profile.comNumber >= range.first && profile.comNumber <= range.last)
            return range.prefix + std::to_string(profile.comNumber - range.first);
    }
    return {};
}

std::string CPortCheck::Problem(const CCommProfile& profile)
{
    const std::string path = PortPath(profile);
    if (path == "SIM")
        return {};
    if (path.empty()) {
        const std::string name = Trimmed(profile.GetComName()).empty() ? profile.GetDriverName() : profile.GetComName();
        return "Port \"" + name + "\" (COM" + std::to_string(profile.comNumber) + ") is not a serial port of this machine";
    }
    if (access(path.c_str(), F_OK) != 0)
        return "Port " + path + " is missing";
    if (access(path.c_str(), R_OK | W_OK) != 0) {
        // Copied at once, because building the message could change errno.
        const int error = errno;
        return "Port " + path + " cannot be opened: " +
               (error == EACCES || error == EPERM ? std::string("no permission to read and write it") : std::strerror(error));
    }
    return {};
}
