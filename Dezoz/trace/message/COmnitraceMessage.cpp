/*
 * Treats a message's whole data as payload and answers 0 for the header fields. GetData and
 * GetDataLen both go through the virtual GetHeaderLen, so they agree on where the payload starts.
 * Device, number and time are asked of the owner at each call.
 */
#include "COmnitraceMessage.h"

#include "CZIRKMessage.h"

void COmnitraceMessage::Release()
{
    // Only for an object made with new; the pointer is dead afterwards.
    delete this;
}

const uint8_t* COmnitraceMessage::GetDataBuffer() const
{
    return m_data;
}

uint16_t COmnitraceMessage::GetDataBufferLen() const
{
    return m_length;
}

const uint8_t* COmnitraceMessage::PayloadAt(unsigned offset, uint16_t headerLen) const
{
    // Summed in 64 bits, so a huge offset cannot wrap back into the data. With 10 bytes and a
    // header of 4, offset 5 is the last byte and 6 gives null.
    const uint64_t at = uint64_t{offset} + headerLen;
    return m_data && at < m_length ? m_data + at : nullptr;
}

uint16_t COmnitraceMessage::PayloadLen(uint16_t headerLen) const
{
    return m_length > headerLen ? static_cast<uint16_t>(m_length - headerLen) : 0;
}

const uint8_t* COmnitraceMessage::GetData(unsigned offset) const
{
    return PayloadAt(offset, GetHeaderLen());
}

uint16_t COmnitraceMessage::GetDataLen() const
{
    return PayloadLen(GetHeaderLen());
}

uint16_t COmnitraceMessage::GetArgLen() const
{
    return 0;
}

uint16_t COmnitraceMessage::GetDebugLevel() const
{
    return 0;
}

uint32_t COmnitraceMessage::GetMsgId() const
{
    return 0;
}

uint16_t COmnitraceMessage::GetHeaderLen() const
{
    return 0;
}

uint32_t COmnitraceMessage::GetModuleID(bool) const
{
    return 0;
}

int COmnitraceMessage::GetOmnitraceMessageType() const
{
    return OMNITRACE_MSG_RAW;
}

int COmnitraceMessage::GetDevice() const
{
    return DeviceSlot(m_owner->GetStoredDevice());
}

uint64_t COmnitraceMessage::GetMessageNumber() const
{
    return m_owner->GetMessageNumber();
}

const CSystemTime& COmnitraceMessage::GetPCTimeStamp() const
{
    return m_owner->GetPCTime();
}

bool COmnitraceMessage::IsOmnitraceMessage() const
{
    return false;
}
