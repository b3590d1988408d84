#pragma once
#include <cstdint>
#include <string>

// One message definition of the signal database: one EnumVals line.
struct EnumValsRecord {
    int32_t ReportNo = 0;
    uint32_t MsgId = 0;
    uint8_t Flag = 0;
    std::string Format;   // everything after the level column, commas included
    int32_t PrintLevel = 0; // 0 to 5, from P_INFO .. P_ERROR
    std::string Core;     // empty unless the chip family has cores
    std::string Module;
    std::string Name;
    uint32_t Attr = 0;
};
