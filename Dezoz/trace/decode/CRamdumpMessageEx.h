#pragma once
#include "COmnitraceMessageEx.h"

// A RAM-dump message (protocol 2): its data is shown in hexadecimal.
class CRamdumpMessageEx : public COmnitraceMessageEx {
public:
    using COmnitraceMessageEx::COmnitraceMessageEx;

    bool GetMainText(std::string& out) override;
    bool GetCommTSStr(std::string& out) override;
    bool GetDebugLevelStr(std::string& out) override;
    bool GetModuleIDStr(std::string& out) override;
};
