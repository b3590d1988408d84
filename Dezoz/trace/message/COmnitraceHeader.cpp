/*
 * Decodes the leading words of an omnitrace message without building an interpretation. Read
 * checks protocol and flag, then takes each field from the little-endian bytes, under the chip's
 * layout where that matters; data too short gives a fixed value instead.
 */
#include "COmnitraceHeader.h"

#include "CZIRKMessage.h"

#include <algorithm>

namespace {

// The header lengths of the two layouts.
constexpr uint16_t kWideHeader = 8;   // MV210: id word, then a word with the argument length
constexpr uint16_t kNarrowHeader = 4; // every later family: one word

uint32_t Word(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

bool COmnitraceHeader::KnownNarrowLayout(EChipType chip)
{
    return chip == CHIP_MV240 || chip == CHIP_MV220 || chip == CHIP_MV400;
}

uint16_t COmnitraceHeader::HeaderLen(uint16_t length, EChipType chip)
{
    // Data shorter than the header counts as all header: 5 bytes under MV210 give 5.
    return std::min(chip == CHIP_MV210 ? kWideHeader : kNarrowHeader, length);
}

uint32_t COmnitraceHeader::MsgId(const uint8_t* data, uint16_t length, EChipType chip)
{
    if (!data || length < 4)
        return 0;
    return chip == CHIP_MV210 ? Word(data) : Word(data) >> 11;
}

uint32_t COmnitraceHeader::ModuleId(const uint8_t* data, uint16_t length, EChipType chip)
{
    // Tested before the data, so an unknown family answers 0xFFFFFFFF even where a known one would
    // answer 0 for short data.
    if (chip != CHIP_MV210 && !KnownNarrowLayout(chip))
        return 0xFFFFFFFFu;
    if (!data || length < 4)
        return 0;
    const uint32_t w0 = Word(data);
    switch (chip) {
    case CHIP_MV210:
        return (w0 >> 19) & 0x3FF;
    case CHIP_MV240:
        return (w0 >> 22) & 0xFF;
    default:
        // Bits 21 to 27: the word 0x0AA00000 gives 85 here, where MV240 would read 42.
        return (w0 >> 21) & 0x7F;
    }
}

uint16_t COmnitraceHeader::DebugLevel(const uint8_t* data, uint16_t length)
{
    if (!data || length < 8)
        return 0xFFFF;
    // The mask leaves 0 to 15, so 0xFFFF cannot be mistaken for a level.
    return static_cast<uint16_t>((data[6] | data[7] << 8) & 0xF);
}

bool COmnitraceHeader::Read(const CZIRKMessage& message, EChipType chip, Fields& out)
{
    if (message.GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE || message.GetFlag() != 0)
        return false;
    const uint8_t* data = message.GetRawData();
    // The interpretation takes the length as 16 bits.
    const auto length = static_cast<uint16_t>(message.GetDataLength());
    out.msgId = MsgId(data, length, chip);
    out.moduleId = ModuleId(data, length, chip);
    out.debugLevel = DebugLevel(data, length);
    return true;
}
