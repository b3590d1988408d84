#pragma once
#include "CNodeData.h"

#include <string>

// Reads enumeration texts of the database ({"Name": {"MEMBER": value, ...}}) into the
// enumeration cache. One object per caching call.
class CNodeEnum : public CNodeData {
public:
    // Reads one text; failures are logged.
    void ParseData(const std::string& text);
    // Reads every enumeration text of the database of device 0, in name order.
    void CacheAll();
    // Reads the text of that exact name; an unknown name does nothing.
    void CacheByName(const std::string& name);

    std::string m_strName;     // enumeration being read
    std::string m_strItemName; // current enumerator
    int m_nItemValue = 0;
};
