#pragma once
#include "CDevPtInfo.h"

#include <cstdint>
#include <vector>

// The value a log's header keeps for each device, as an index build decides it from the
// records in their order: only records of source 1 (the device) of devices 0 to 2 count;
// device 0 is always 1 (the trace protocol); devices 1 and 2 take the protocol word of their
// latest record, and 1 for good once a record with protocol word 1 came. A device that only
// answered AT commands (protocol 0) before its first trace message is still a trace device.
//
// One thread uses an object at a time.
class CDeviceValues {
public:
    // One record; true when a device was seen for the first time or its value changed.
    bool Note(int source, int device, uint32_t protocolWord);
    // (device, value) of each device seen, in device order.
    std::vector<CDevPtInfo::Item> Seen() const;
    void Clear();

private:
    bool m_seen[3] = {false, false, false};
    int m_values[3] = {1, 0, 0};
};
