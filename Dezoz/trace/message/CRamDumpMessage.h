#pragma once
#include "COmnitraceMessage.h"

// The interpretation of RAM-dump data (protocol 2): no header, the whole data is the block.
class CRamDumpMessage : public COmnitraceMessage {
public:
    using COmnitraceMessage::COmnitraceMessage;

    int GetOmnitraceMessageType() const override;
};
