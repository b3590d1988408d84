#pragma once
#include "DumpRegion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Packets of the RAM dump exchange. Requests (PC to device): command, sequence, 0x23DC,
// payload length, [address, byte count], check word (CRC-16/MODBUS in the low half).
// Replies (device to PC): 6 bytes not looked at, payload length L, L bytes, check word.
class CRamDumpPacket {
public:
    enum Command : uint8_t { CMD_BLOCK = 0x20, CMD_REGION_LIST = 0x21, CMD_FINISH = 0x25 };
    static constexpr uint16_t kMarker = 0x23DC;
    static constexpr size_t kHeaderSize = 8;
    static constexpr size_t kCheckSize = 4;
    // Reply bytes around the payload.
    static constexpr size_t kReplyOverhead = 12;

    static std::vector<uint8_t> RegionListRequest();
    static std::vector<uint8_t> BlockRequest(uint8_t sequence, uint32_t address, uint32_t count);
    static std::vector<uint8_t> FinishRequest(uint8_t sequence);
    // The check word of the bytes.
    static uint32_t CheckWord(const uint8_t* bytes, size_t length);

    enum class ReplyState {
        Incomplete,  // fewer bytes than the stated length needs
        Ok,
        BadCheck,    // check word does not match
    };
    // The payload length a reply states; 0 while fewer than 8 bytes have arrived.
    static uint16_t StatedLength(const std::vector<uint8_t>& reply);
    // Checks a reply against its stated length and check word. wholeWord: all 32 bits must
    // match (region lists); otherwise the low 16 bits (blocks).
    static ReplyState CheckReply(const std::vector<uint8_t>& reply, bool wholeWord);
    // The entries of a region list payload: 20-byte entries for chip type 200, else 8-byte
    // ones; a remainder is ignored.
    static std::vector<DumpRegion> ParseRegions(const uint8_t* payload, size_t length, bool chip200);
};
