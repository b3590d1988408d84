#pragma once
#include "COmnitraceMessage.h"

// The text interpretation (protocol 0): no header, the whole data is the text.
class CStringMessage : public COmnitraceMessage {
public:
    using COmnitraceMessage::COmnitraceMessage;

    int GetOmnitraceMessageType() const override;
    virtual bool IsStringMessage() const;
};
