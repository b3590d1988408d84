#pragma once
#include "database/EChipType.h"

#include <cstdint>

class CZIRKMessage;

// The header fields of an omnitrace (protocol 1) message, read straight from its data bytes
// under a chip family: what the message's interpretation answers, without building one (no
// allocation, no lock). For scans that only need to know which message a record holds.
//
// Threading: pure functions of their arguments; any thread.
class COmnitraceHeader {
public:
    // The one-word layouts whose module and argument length the system knows.
    static bool KnownNarrowLayout(EChipType chip);
    // length is the data's 16-bit length, as the interpretation takes it.
    static uint16_t HeaderLen(uint16_t length, EChipType chip);
    static uint32_t MsgId(const uint8_t* data, uint16_t length, EChipType chip);
    static uint32_t ModuleId(const uint8_t* data, uint16_t length, EChipType chip);
    static uint16_t DebugLevel(const uint8_t* data, uint16_t length);

    // The fields of a loaded message that its database definition renders (protocol 1,
    // flag 0); false for any other message.
    struct Fields {
        uint32_t msgId = 0;
        uint32_t moduleId = 0;
        uint16_t debugLevel = 0;
    };
    static bool Read(const CZIRKMessage& message, EChipType chip, Fields& out);
};
