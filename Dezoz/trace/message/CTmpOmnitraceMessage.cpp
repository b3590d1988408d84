/*
 * Forwards questions about the data to the interpretation its message builds on demand. Its own
 * data pointer is null and its length 0, so an inherited method that reads them has to be
 * overridden here to give a real answer.
 */
#include "CTmpOmnitraceMessage.h"

#include "CZIRKMessage.h"

const COmnitraceMessage* CTmpOmnitraceMessage::Real() const
{
    // Asked of the owner each time and not kept, since the message may drop its interpretation and
    // build another.
    return m_owner->Real();
}

const uint8_t* CTmpOmnitraceMessage::GetDataBuffer() const
{
    return m_owner->GetRawData();
}

uint16_t CTmpOmnitraceMessage::GetDataBufferLen() const
{
    return static_cast<uint16_t>(m_owner->GetDataLength());
}

const uint8_t* CTmpOmnitraceMessage::GetData(unsigned offset) const
{
    return Real()->GetData(offset);
}

uint16_t CTmpOmnitraceMessage::GetDataLen() const
{
    return Real()->GetDataLen();
}

uint16_t CTmpOmnitraceMessage::GetArgLen() const
{
    return Real()->GetArgLen();
}

uint16_t CTmpOmnitraceMessage::GetDebugLevel() const
{
    return Real()->GetDebugLevel();
}

uint32_t CTmpOmnitraceMessage::GetMsgId() const
{
    return Real()->GetMsgId();
}

uint16_t CTmpOmnitraceMessage::GetHeaderLen() const
{
    return Real()->GetHeaderLen();
}

uint32_t CTmpOmnitraceMessage::GetModuleID(bool unused) const
{
    return Real()->GetModuleID(unused);
}

int CTmpOmnitraceMessage::GetOmnitraceMessageType() const
{
    return Real()->GetOmnitraceMessageType();
}

int CTmpOmnitraceMessage::GetDevice() const
{
    return Real()->GetDevice();
}

bool CTmpOmnitraceMessage::IsOmnitraceMessage() const
{
    return Real()->IsOmnitraceMessage();
}
