#pragma once
#include "ParsedRows.h"

#include <cstdint>

// A listener of the live parser (COmnitraceMessageParserJob): gets each rendered row on the
// parser's thread. The row is the parser's own and is reused for the next message.
class IOmnitraceMessageObject {
public:
    virtual ~IOmnitraceMessageObject() = default;
    virtual void OnParsedMessage(uint64_t messageNumber, const Row& row) = 0;
};
