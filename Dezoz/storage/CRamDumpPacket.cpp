/*
 * Builds the requests of the dump exchange and checks and decodes its replies, purely on bytes in
 * memory and without state between calls. All requests go through one builder, so they share
 * framing and check word. A reply should have passed CheckReply before its payload goes to
 * ParseRegions, which verifies nothing but the length it is given.
 */
#include "CRamDumpPacket.h"

#include "core/CUtil.h"

namespace {
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::vector<uint8_t> Request(uint8_t command, uint8_t sequence, bool withRange, uint32_t address, uint32_t count)
{
    std::vector<uint8_t> out;
    out.push_back(command);
    out.push_back(sequence);
    PutU16(out, CRamDumpPacket::kMarker);
    PutU32(out, withRange ? 8 : 0);
    if (withRange) {
        PutU32(out, address);
        PutU32(out, count);
    }
    // The check word covers everything before it: 8 bytes without a range, 16 with one, which
    // makes requests of 12 or 20 bytes.
    PutU32(out, CRamDumpPacket::CheckWord(out.data(), out.size()));
    return out;
}
} // namespace

std::vector<uint8_t> CRamDumpPacket::RegionListRequest() { return Request(CMD_REGION_LIST, 0, false, 0, 0); }

std::vector<uint8_t> CRamDumpPacket::BlockRequest(uint8_t sequence, uint32_t address, uint32_t count)
{
    return Request(CMD_BLOCK, sequence, true, address, count);
}

std::vector<uint8_t> CRamDumpPacket::FinishRequest(uint8_t sequence) { return Request(CMD_FINISH, sequence, false, 0, 0); }

uint32_t CRamDumpPacket::CheckWord(const uint8_t* bytes, size_t length)
{
    // Payloads are at most 65535 bytes plus the 8-byte header: fed in pieces CRC16 takes.
    uint16_t crc = 0xFFFF;
    // Each piece's CRC seeds the next, so splitting does not change the result. The longest case,
    // 65543 bytes, goes in as 32768, 32768 and 7.
    while (length > 0) {
        const uint16_t piece = static_cast<uint16_t>(length > 0x8000 ? 0x8000 : length);
        crc = CUtil::CRC16(crc, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return crc;
}

uint16_t CRamDumpPacket::StatedLength(const std::vector<uint8_t>& reply)
{
    if (reply.size() < kHeaderSize)
        return 0;
    return static_cast<uint16_t>(reply[6] | reply[7] << 8);
}

CRamDumpPacket::ReplyState CRamDumpPacket::CheckReply(const std::vector<uint8_t>& reply, bool wholeWord)
{
    if (reply.size() < kReplyOverhead)
        return ReplyState::Incomplete;
    const size_t length = StatedLength(reply);
    // A stated length of 20 needs 32 bytes; bytes beyond that are ignored.
    if (reply.size() < length + kReplyOverhead)
        return ReplyState::Incomplete;
    const uint32_t computed = CheckWord(reply.data(), kHeaderSize + length);
    const uint32_t received = GetU32(reply.data() + kHeaderSize + length);
    // The computed value fits in 16 bits, so the whole-word check also requires the upper half of
    // the received word to be zero.
    const bool match = wholeWord ? received == computed : (received & 0xFFFF) == computed;
    return match ? ReplyState::Ok : ReplyState::BadCheck;
}

std::vector<DumpRegion> CRamDumpPacket::ParseRegions(const uint8_t* payload, size_t length, bool chip200)
{
    const size_t entrySize = chip200 ? 20 : 8;
    std::vector<DumpRegion> regions;
    // With 20-byte entries, a 50-byte payload gives regions at 0 and 20; one at 40 would need 60
    // bytes.
    for (size_t at = 0; at + entrySize <= length; at += entrySize) {
        DumpRegion region;
        region.address = GetU32(payload + at);
        region.length = GetU32(payload + at + 4);
        if (chip200) {
            region.word3 = GetU32(payload + at + 8);
            region.word4 = GetU32(payload + at + 12);
            region.word5 = GetU32(payload + at + 16);
        }
        regions.push_back(region);
    }
    return regions;
}
