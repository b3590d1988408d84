/*
 * Reads the header of an omnitrace message under the chip family its owner reports. Getters that
 * depend on the layout ask Chip once and pass the answer down, so one call does not mix two
 * layouts if the database changes meanwhile.
 */
#include "CSubOmnitraceMessage.h"

#include "COmnitraceHeader.h"
#include "CZIRKMessage.h"

#include <algorithm>

namespace {

// Above this the argument length of the one-word layouts means nothing.
constexpr uint32_t kMaxArgLen = 2023;

} // namespace

EChipType CSubOmnitraceMessage::Chip() const
{
    return m_owner->CheckFormat();
}

uint32_t CSubOmnitraceMessage::Word(unsigned at) const
{
    // No bounds check: the caller must know that four bytes are there, as ArgLen does.
    const uint8_t* p = m_data + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t CSubOmnitraceMessage::HeaderLen(EChipType chip) const
{
    return COmnitraceHeader::HeaderLen(m_length, chip);
}

uint32_t CSubOmnitraceMessage::MsgId(EChipType chip) const
{
    return COmnitraceHeader::MsgId(m_data, m_length, chip);
}

uint32_t CSubOmnitraceMessage::ModuleId(EChipType chip) const
{
    return COmnitraceHeader::ModuleId(m_data, m_length, chip);
}

uint16_t CSubOmnitraceMessage::ArgLen(EChipType chip) const
{
    // The MV210 length is returned as it stands, up to 4095, without being held to the payload.
    if (chip == CHIP_MV210)
        return m_length >= 8 ? static_cast<uint16_t>(Word(4) & 0xFFF) : 0;
    if (!COmnitraceHeader::KnownNarrowLayout(chip))
        return 0xFFFF;
    // Four bytes are the header alone, so there are no arguments.
    if (m_length < 5)
        return 0;
    const uint32_t a = Word(0) & 0x7FF;
    if (a > kMaxArgLen)
        return 0;
    // A message may name more than it holds: 20 bytes with a field of 100 give 16.
    return static_cast<uint16_t>(std::min<uint32_t>(a, PayloadLen(HeaderLen(chip))));
}

uint16_t CSubOmnitraceMessage::DebugLevel() const
{
    return COmnitraceHeader::DebugLevel(m_data, m_length);
}

const uint8_t* CSubOmnitraceMessage::GetData(unsigned offset) const
{
    return PayloadAt(offset, HeaderLen(Chip()));
}

uint16_t CSubOmnitraceMessage::GetDataLen() const
{
    return PayloadLen(HeaderLen(Chip()));
}

uint16_t CSubOmnitraceMessage::GetArgLen() const
{
    return ArgLen(Chip());
}

uint16_t CSubOmnitraceMessage::GetDebugLevel() const
{
    return DebugLevel();
}

uint32_t CSubOmnitraceMessage::GetMsgId() const
{
    return MsgId(Chip());
}

uint16_t CSubOmnitraceMessage::GetHeaderLen() const
{
    return HeaderLen(Chip());
}

uint32_t CSubOmnitraceMessage::GetModuleID(bool) const
{
    return ModuleId(Chip());
}

bool CSubOmnitraceMessage::IsOmnitraceMessage() const
{
    return true;
}
