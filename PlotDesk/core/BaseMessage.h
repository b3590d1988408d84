#pragma once
#include <cstdint>
#include <string>

// What a graph point and a graph cell have in common: the trace message they were made from,
// its device, an id and a name. Held through shared pointers by the graph FIFOs and their
// readers; immutable once stored.
class BaseMessage {
public:
    virtual ~BaseMessage() = default;

    uint64_t m_msgIndex = 0; // the trace message's number (or the one a point names itself)
    int m_device = 0;        // 0 to 2; 0 for throughput samples
    int m_id = -1;           // a point's series number (-1: none), a cell's cell id
    int m_value2 = 0;        // a point's second 32-bit value; unused for cells
    std::string m_name;      // a point's series name, a cell's name
};
