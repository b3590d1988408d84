#pragma once
#include "CSubOmnitraceMessage.h"

// The stand-in every message holds inside itself until someone asks about its data: the
// first real question makes the message build its interpretation, and is forwarded to it.
// Buffer, number and time are answered from the message without building anything.
class CTmpOmnitraceMessage final : public CSubOmnitraceMessage {
public:
    explicit CTmpOmnitraceMessage(const CZIRKMessage* owner) : CSubOmnitraceMessage(nullptr, 0, owner) {}

    // Part of its message: never deleted on its own.
    void Release() override {}
    const uint8_t* GetDataBuffer() const override;
    uint16_t GetDataBufferLen() const override;
    const uint8_t* GetData(unsigned offset) const override;
    uint16_t GetDataLen() const override;
    uint16_t GetArgLen() const override;
    uint16_t GetDebugLevel() const override;
    uint32_t GetMsgId() const override;
    uint16_t GetHeaderLen() const override;
    uint32_t GetModuleID(bool unused = false) const override;
    int GetOmnitraceMessageType() const override;
    int GetDevice() const override;
    bool IsOmnitraceMessage() const override;

private:
    const COmnitraceMessage* Real() const;
};
