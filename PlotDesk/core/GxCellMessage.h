#pragma once
#include "BaseMessage.h"

#include <cstdint>
#include <vector>

// One cell of the value list as the analyser plug-in gave it: the cell id (in m_id), its
// name, its two 8-byte values and its 32-bit values.
class GxCellMessage : public BaseMessage {
public:
    double m_targetTs = 0;
    double m_time = 0;
    std::vector<uint32_t> m_values;
};
