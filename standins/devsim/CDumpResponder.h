#pragma once
#include "storage/DumpRegion.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The RAM dump mode of a simulated device: it holds a memory image and answers the PC's
// handshake ("okokok" -> "DUMPDUMP"), region list and block requests with replies guarded by
// a CRC, and can inject faults. Every answer is a protocol-2 message's data. Not locked:
// its owner serialises the calls.
class CDumpResponder {
public:
    struct Faults {
        int crcErrorsOnBlock = 0;        // this many bad check words on the block below
        int crcBlock = -1;               // block number, counted from 0 over the run
        int zeroLengthOnBlock = -1;      // one reply announcing a length of 0
        int shortOnBlock = -1;           // one reply missing its last bytes
        bool splitReplies = false;       // every block reply in two messages
        int strayHandshakeOnBlock = -1;  // a "DUMPDUMP" message before that block's reply
        int silentFromBlock = -1;        // no answers from that block on (a disconnect)
        bool regionListHighHalf = false; // the region list's check word has a high half
        bool neverHandshake = false;     // "okokok" is never answered
    };

    // The image is filled with bytes drawn from the seed.
    CDumpResponder(std::vector<DumpRegion> regions, bool chip200, uint32_t seed = 12345);

    Faults faults;

    // A text command from the PC; the messages it answers with.
    std::vector<std::string> OnText(const std::string& text);
    // Raw command bytes from the PC, whole packets or parts of one (the USB form sends
    // header, payload and check word apart).
    std::vector<std::string> OnRaw(const std::string& bytes);

    // The bytes of the image at a region's start address.
    const std::string& RegionBytes(uint32_t address) const { return m_memory.at(address); }
    const std::vector<DumpRegion>& Regions() const { return m_regions; }
    bool Chip200() const { return m_chip200; }
    // The complete packets received, in order.
    const std::vector<std::string>& Packets() const { return m_packets; }
    int DumpWords() const { return m_dumpWords; }
    // True once the finish command arrived.
    bool Finished() const { return m_finished; }
    // Block reads taken so far (one asked again after a fault counts once).
    int BlockRequests() const { return m_blockRequests; }

    // A reply: 6 bytes, u16 payload length, payload, u32 check word (CRC16 in the low half).
    static std::string Reply(std::string_view payload, uint32_t checkXor = 0);

private:
    void Answer(const std::string& packet, std::vector<std::string>& out);
    void AnswerBlock(uint32_t address, uint32_t count, std::vector<std::string>& out);
    std::string RegionList() const;

    std::vector<DumpRegion> m_regions;
    const bool m_chip200;
    std::map<uint32_t, std::string> m_memory;
    std::string m_pending;
    std::vector<std::string> m_packets;
    int m_dumpWords = 0;
    int m_blockRequests = 0;
    int m_crcErrors = 0;
    bool m_shortSent = false;
    bool m_zeroSent = false;
    bool m_finished = false;
};
