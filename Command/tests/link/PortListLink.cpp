// A device-link library that only lists ports, more of them than a first array holds, and has
// none of the calls that set or open a port.
#include <cstdio>
#include <cstring>

namespace {
constexpr int kNameSize = 256;
constexpr int kPorts = 40;
} // namespace

extern "C" __attribute__((visibility("default"))) int global_comm_GetAllSerialPort(char (*names)[kNameSize],
                                                                                   int capacity)
{
    for (int i = 0; names && i < capacity; ++i) {
        std::memset(names[i], 0, kNameSize);
        if (i < kPorts)
            std::snprintf(names[i], kNameSize, "(COM%d) - /dev/ttyS%d", i + 1, i);
    }
    return kPorts;
}
