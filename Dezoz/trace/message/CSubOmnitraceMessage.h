#pragma once
#include "COmnitraceMessage.h"
#include "database/EChipType.h"

// The omnitrace interpretation (protocol 1). The header layout depends on the chip family of
// the database loaded for the message's device, read at every call, so a database change
// applies to messages already held.
class CSubOmnitraceMessage : public COmnitraceMessage {
public:
    using COmnitraceMessage::COmnitraceMessage;

    const uint8_t* GetData(unsigned offset) const override;
    uint16_t GetDataLen() const override;
    uint16_t GetArgLen() const override;
    uint16_t GetDebugLevel() const override;
    uint32_t GetMsgId() const override;
    uint16_t GetHeaderLen() const override;
    uint32_t GetModuleID(bool unused = false) const override;
    bool IsOmnitraceMessage() const override;

    // The fields under a given chip type; the virtual operations above pass the current one.
    uint16_t HeaderLen(EChipType chip) const;
    uint32_t MsgId(EChipType chip) const;
    uint32_t ModuleId(EChipType chip) const;
    uint16_t ArgLen(EChipType chip) const;
    uint16_t DebugLevel() const;

private:
    EChipType Chip() const;
    uint32_t Word(unsigned at) const;
};
