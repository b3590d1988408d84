#include "CSubOmnitraceMessage.h"

#include "CZIRKMessage.h"

#include <algorithm>

namespace {

// The header lengths of the two layouts.
constexpr uint16_t kWideHeader = 8;   // MV210: id word, then a word with the argument length
constexpr uint16_t kNarrowHeader = 4; // every later family: one word
// Above this the argument length of the one-word layouts means nothing.
constexpr uint32_t kMaxArgLen = 2023;

bool KnownNarrowLayout(EChipType chip)
{
    return chip == CHIP_MV240 || chip == CHIP_MV220 || chip == CHIP_MV400;
}

} // namespace

EChipType CSubOmnitraceMessage::Chip() const
{
    return m_owner->CheckFormat();
}

uint32_t CSubOmnitraceMessage::Word(unsigned at) const
{
    const uint8_t* p = m_data + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t CSubOmnitraceMessage::HeaderLen(EChipType chip) const
{
    const uint16_t full = chip == CHIP_MV210 ? kWideHeader : kNarrowHeader;
    return std::min(full, m_length);
}

uint32_t CSubOmnitraceMessage::MsgId(EChipType chip) const
{
    if (m_length < 4)
        return 0;
    return chip == CHIP_MV210 ? Word(0) : Word(0) >> 11;
}

uint32_t CSubOmnitraceMessage::ModuleId(EChipType chip) const
{
    if (chip != CHIP_MV210 && !KnownNarrowLayout(chip))
        return 0xFFFFFFFFu;
    if (m_length < 4)
        return 0;
    const uint32_t w0 = Word(0);
    switch (chip) {
    case CHIP_MV210:
        return (w0 >> 19) & 0x3FF;
    case CHIP_MV240:
        return (w0 >> 22) & 0xFF;
    default:
        return (w0 >> 21) & 0x7F;
    }
}

uint16_t CSubOmnitraceMessage::ArgLen(EChipType chip) const
{
    if (chip == CHIP_MV210)
        return m_length >= 8 ? static_cast<uint16_t>(Word(4) & 0xFFF) : 0;
    if (!KnownNarrowLayout(chip))
        return 0xFFFF;
    if (m_length < 5)
        return 0;
    const uint32_t a = Word(0) & 0x7FF;
    if (a > kMaxArgLen)
        return 0;
    return static_cast<uint16_t>(std::min<uint32_t>(a, PayloadLen(HeaderLen(chip))));
}

uint16_t CSubOmnitraceMessage::DebugLevel() const
{
    if (m_length < 8)
        return 0xFFFF;
    return static_cast<uint16_t>((m_data[6] | m_data[7] << 8) & 0xF);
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
