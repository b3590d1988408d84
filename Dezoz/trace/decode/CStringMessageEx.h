#pragma once
#include "COmnitraceMessageEx.h"

// A text message (protocol 0): its data is one line of text.
class CStringMessageEx : public COmnitraceMessageEx {
public:
    using COmnitraceMessageEx::COmnitraceMessageEx;

    bool GetMainText(std::string& out) override;
    bool GetCommTSStr(std::string& out) override;
    bool GetDebugLevelStr(std::string& out) override;
    bool GetModuleIDStr(std::string& out) override;
};
