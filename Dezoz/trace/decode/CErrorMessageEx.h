#pragma once
#include "COmnitraceMessageImplEx.h"

// A message the database cannot render: a message marked with a flag word, or one whose id
// has no definition. Its data column shows the data in hexadecimal.
class CErrorMessageEx : public COmnitraceMessageImplEx {
public:
    explicit CErrorMessageEx(std::shared_ptr<CZIRKMessage> message);

    bool GetOwnerNameStr(std::string& out) override;
    bool GetModuleNameStr(std::string& out) override;
    bool GetSubNameStr(std::string& out) override;
    bool GetDataStr(std::string& out) override;
};
