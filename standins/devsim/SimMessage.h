#pragma once
#include <cstdint>
#include <string>

// One message a simulated device sends: protocol (0 AT text, 1 trace, 2 RAM-dump data),
// its bytes and its log-source byte. The device adds its time stamp when it sends it.
struct SimMessage {
    int protocol = 1;
    std::string data;
    uint8_t logSource = 0;
};
