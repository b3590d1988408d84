/*
 * Plays the device's side of a RAM dump from a memory image held in m_memory. OnText answers the
 * handshake, while OnRaw gathers bytes until a packet is whole and hands it to Answer, which
 * checks its CRC and serves the region list, a block read (AnswerBlock) or the finish command.
 * Replies to packets are framed by Reply and go back to the caller as a list of messages. The
 * faults are looked up while answering, and those tied to a block compare with m_blockRequests,
 * which is stepped back when a fault should make the PC ask for the same block again.
 */
#include "CDumpResponder.h"

#include "core/CUtil.h"

namespace {
void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first: 0x210 goes out as 10 02 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// The explicit length keeps the closing zero as a ninth byte, which a plain C string would lose;
// OnRaw compares all nine.
const std::string kDumpWord("DUMPDUMP\0", 9);
} // namespace

CDumpResponder::CDumpResponder(std::vector<DumpRegion> regions, bool chip200, uint32_t seed)
    : m_regions(std::move(regions)), m_chip200(chip200)
{
    for (const auto& r : m_regions) {
        std::string& bytes = m_memory[r.address];
        // A region that repeats a start address keeps the bytes and length of the first, and the
        // seed does not advance for it.
        if (!bytes.empty())
            continue;
        bytes.resize(r.length);
        for (auto& b : bytes) {
            // A linear congruential step that relies on unsigned wrap-around. The byte is taken
            // from bit 16 up because the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245 + 12345;
            b = static_cast<char>(seed >> 16);
        }
    }
}

std::string CDumpResponder::Reply(std::string_view payload, uint32_t checkXor)
{
    std::string out;
    out.reserve(8 + payload.size() + 4);
    out.assign("\x01\x02\x03\x04\x05\x06", 6);
    // Length, low byte first: 300 payload bytes give 2C 01.
    out += static_cast<char>(payload.size());
    out += static_cast<char>(payload.size() >> 8);
    out += payload;
    // The CRC covers the six fixed bytes, the length and the payload, so it must be taken before
    // the check word is appended.
    const uint16_t crc =
        CUtil::CRC16(0xFFFF, reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint16_t>(out.size()));
    // A nonzero checkXor spoils the check word: 0x5A5A flips bits of the CRC itself, 0x00010000
    // sets a bit above it and leaves the low half right.
    PutU32(out, crc ^ checkXor);
    return out;
}

std::vector<std::string> CDumpResponder::OnText(const std::string& text)
{
    std::vector<std::string> out;
    // Only the start of the text has to match, so longer texts that begin this way are answered
    // too.
    if (text.rfind("okokok", 0) == 0 && !faults.neverHandshake)
        out.push_back("DUMPDUMP");
    return out;
}

std::vector<std::string> CDumpResponder::OnRaw(const std::string& bytes)
{
    std::vector<std::string> out;
    // The dump word has no packet header. It is recognised only when it is the whole call, and it
    // must stay out of m_pending, where its bytes would be read as a length.
    if (bytes == kDumpWord) {
        ++m_dumpWords;
        return out;
    }
    m_pending += bytes;
    // Eight bytes are enough to read the payload length at offset 4. A payload of 8 makes a packet
    // of 8 + 8 + 4 = 20 bytes; an incomplete one waits for the next call.
    while (m_pending.size() >= 8) {
        const size_t size = 8 + static_cast<size_t>(U32(m_pending, 4)) + 4;
        if (m_pending.size() < size)
            break;
        const std::string packet = m_pending.substr(0, size);
        m_pending.erase(0, size);
        Answer(packet, out);
    }
    return out;
}

std::string CDumpResponder::RegionList() const
{
    std::string list;
    for (const auto& r : m_regions) {
        PutU32(list, r.address);
        PutU32(list, r.length);
        // An entry is 8 bytes, or 20 with the three extra words.
        if (m_chip200) {
            PutU32(list, r.word3);
            PutU32(list, r.word4);
            PutU32(list, r.word5);
        }
    }
    return list;
}

void CDumpResponder::Answer(const std::string& packet, std::vector<std::string>& out)
{
    // Recorded before the check, so damaged packets are in the list as well.
    m_packets.push_back(packet);
    const uint16_t crc = CUtil::CRC16(0xFFFF, reinterpret_cast<const uint8_t*>(packet.data()),
                                      static_cast<uint16_t>(packet.size() - 4));
    // All 32 bits are compared with a 16-bit CRC, so the upper half of the check word must be
    // zero.
    if (U32(packet, packet.size() - 4) != crc)
        return; // a damaged request goes unanswered
    switch (static_cast<uint8_t>(packet[0])) {
    case 0x21:
        out.push_back(Reply(RegionList(), faults.regionListHighHalf ? 0x00010000u : 0));
        break;
    case 0x20:
        // 20 bytes means a payload of exactly two words, the address at 8 and the count at 12.
        if (packet.size() == 20)
            AnswerBlock(U32(packet, 8), U32(packet, 12), out);
        break;
    case 0x25:
        m_finished = true;
        break;
    default:
        break;
    }
}

void CDumpResponder::AnswerBlock(uint32_t address, uint32_t count, std::vector<std::string>& out)
{
    const int block = m_blockRequests++;
    if (faults.silentFromBlock >= 0 && block >= faults.silentFromBlock)
        return;
    if (block == faults.strayHandshakeOnBlock)
        out.push_back("DUMPDUMP");
    // A view into the image: the reply is the only copy made.
    std::string_view payload;
    // The sum is made in 64 bits so that a large count cannot wrap past the size check. A range
    // that no single region holds leaves the payload empty, and the reply then announces length 0.
    for (const auto& [start, bytes] : m_memory)
        if (address >= start && address - start + uint64_t{count} <= bytes.size())
            payload = std::string_view(bytes).substr(address - start, count);
    if (block == faults.zeroLengthOnBlock && !m_zeroSent) {
        m_zeroSent = true;
        --m_blockRequests; // the same block is asked again
        out.push_back(Reply(""));
        return;
    }
    // With two errors set for block 3, its first two replies are bad and the third is good, since
    // each bad one steps the block number back.
    const bool badCrc = block == faults.crcBlock && m_crcErrors < faults.crcErrorsOnBlock;
    if (badCrc) {
        ++m_crcErrors;
        --m_blockRequests;
    }
    std::string reply = Reply(payload, badCrc ? 0x5A5A : 0);
    if (block == faults.shortOnBlock && !m_shortSent) {
        m_shortSent = true;
        --m_blockRequests;
        // Five bytes take away the whole check word and the byte before it.
        reply.resize(reply.size() - 5);
    }
    if (faults.splitReplies) {
        out.push_back(reply.substr(0, reply.size() / 2));
        out.push_back(reply.substr(reply.size() / 2));
    } else {
        out.push_back(reply);
    }
}
