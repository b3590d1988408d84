#pragma once
#include <cstdint>
#include <string_view>

// One message definition of the signal database: one EnumVals line. The texts are views
// into storage their maker keeps: the loaded tables' text, or a database source's strings;
// a RecordPtr from the tables keeps that text alive.
struct EnumValsRecord {
    int32_t ReportNo = 0;
    uint32_t MsgId = 0;
    uint8_t Flag = 0;
    std::string_view Format;   // everything after the level column, commas included
    int32_t PrintLevel = 0; // 0 to 5, from P_INFO .. P_ERROR
    std::string_view Core;     // empty unless the chip family has cores
    std::string_view Module;
    std::string_view Name;
    uint32_t Attr = 0;
};
