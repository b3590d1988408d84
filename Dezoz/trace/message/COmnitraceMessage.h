#pragma once
#include "IOmnitraceMessage.h"

class CZIRKMessage;

// The raw interpretation: no header, the whole data is the payload. Base of the others.
// The data belongs to the message, which outlives its interpretation.
class COmnitraceMessage : public IOmnitraceMessage {
public:
    COmnitraceMessage(const uint8_t* data, uint16_t length, const CZIRKMessage* owner)
        : m_data(data), m_length(length), m_owner(owner)
    {
    }

    void Release() override;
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
    uint64_t GetMessageNumber() const override;
    const CSystemTime& GetPCTimeStamp() const override;
    virtual bool IsOmnitraceMessage() const;
    // Points the interpretation at its owner's data after the owner was loaded again; only
    // while no other thread holds the owner.
    void Rebind(const uint8_t* data, uint16_t length)
    {
        m_data = data;
        m_length = length;
    }

    // The device slot a stored device number reads as: 3 and above read as 0, negative
    // numbers (no device) stay as they are.
    static int DeviceSlot(int device) { return device >= 3 ? 0 : device; }

protected:
    // Payload pointer and length behind a header of headerLen bytes.
    const uint8_t* PayloadAt(unsigned offset, uint16_t headerLen) const;
    uint16_t PayloadLen(uint16_t headerLen) const;

    const uint8_t* m_data;
    uint16_t m_length;
    const CZIRKMessage* m_owner;
};
