/*
 * Plays the device's end of a RAM dump behind IRamDumpLink. SendText answers the opening
 * handshake; SendRaw collects bytes into whole packets and passes each to Answer, which sends back
 * the region list or, through AnswerBlock, memory bytes. Reply frames these answers and Emit hands
 * them to the dispatcher before the send call returns. That happens with m_mutex held, so nothing
 * the dispatcher runs inside that call may call back into the device.
 */
#pragma once
// A device in its RAM dump mode for the capture tests: takes the PC's commands through the
// capture's link and answers on the message road (protocol-2 messages into a dispatcher),
// from a memory image it holds, with faults a test can inject.
#include "core/CUtil.h"
#include "platform/CEvent.h"
#include "platform/IClock.h"
#include "storage/CRamDumpLayout.h"
#include "storage/DumpRegion.h"
#include "storage/IRamDumpLink.h"
#include "trace/CMessageDispatcher.h"
#include "trace/CZIRKMessage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ramdumptest {

// Time passes ten times faster than the real time a wait takes, and sleeps pass at once.
class FastClock final : public IClock {
public:
    uint64_t NowMs() override { return m_now.load(); }
    void Advance(uint64_t ms) { m_now.fetch_add(ms); }
    bool Sleep(uint32_t ms, CEvent* stop) override
    {
        m_now.fetch_add(ms);
        return stop && stop->IsSet();
    }
    // The real wait asks for 1 ms while the clock moves on by up to 10, also when a notify ends
    // the wait early. The step is capped at the time left: with 3 ms remaining it adds 3, so a
    // wait does not carry the clock past its own deadline.
    void Wait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t remainingMs) override
    {
        cond.wait_for(lock, std::chrono::milliseconds(1));
        m_now.fetch_add(std::min<uint64_t>(remainingMs, 10));
    }

private:
    std::atomic<uint64_t> m_now{100000};
};

struct Faults {
    int crcErrorsOnBlock = 0;   // this many bad check words on the block below
    int crcBlock = -1;          // block number (counted from 0 over the run)
    int zeroLengthOnBlock = -1; // one reply announcing L = 0
    int shortOnBlock = -1;      // one reply missing its last bytes
    bool splitReplies = false;  // every block reply in two messages
    int strayHandshakeOnBlock = -1; // a "DUMPDUMP" message before that block's reply
    int silentFromBlock = -1;   // no answers from that block on (a disconnect)
    bool regionListHighHalf = false; // the region list's check word carries a high half
    bool neverHandshake = false;
};

class Device final : public IRamDumpLink {
public:
    Device(CMessageDispatcher& dispatcher, int device, std::vector<DumpRegion> regions, bool chip200)
        : m_dispatcher(dispatcher), m_device(device), m_regions(std::move(regions)), m_chip200(chip200)
    {
        // The fixed seed gives the same memory contents on every run for the same regions in the
        // same order.
        uint32_t seed = 12345;
        for (const auto& r : m_regions) {
            std::string& bytes = m_memory[r.address];
            bytes.resize(r.length);
            for (auto& b : bytes) {
                seed = seed * 1103515245 + 12345;
                b = static_cast<char>(seed >> 16);
            }
        }
    }

    // Read under m_mutex but set from outside without it, so a test must set the faults before the
    // capture starts sending.
    Faults faults;

    // What a complete dump file of this device holds.
    std::string ExpectedFile() const
    {
        std::string out;
        // A large layout puts a header before the file and before each region. Otherwise the
        // regions follow one another with zeros in the gaps between them and nothing after the
        // last.
        const bool large = CRamDumpLayout::IsLarge(m_regions.size());
        if (large)
            out += Str(CRamDumpLayout::FileHeader(static_cast<uint16_t>(m_regions.size()), m_chip200));
        for (size_t i = 0; i < m_regions.size(); ++i) {
            if (large)
                out += Str(CRamDumpLayout::RegionHeader(m_regions[i], m_chip200));
            out += m_memory.at(m_regions[i].address);
            if (!large && i + 1 < m_regions.size())
                out += std::string(CRamDumpLayout::Gap(m_regions[i], m_regions[i + 1]), '\0');
        }
        return out;
    }

    int SendText(int device, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
        if (device == m_device && text == "okokok" && !faults.neverHandshake)
            Emit("DUMPDUMP");
        return 0;
    }

    int SendRaw(int device, const uint8_t* data, int length) override
    {
        std::lock_guard lock(m_mutex);
        if (device != m_device)
            return 0;
        const std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        // The explicit length keeps the closing zero byte in the comparison. The word is
        // recognised only when it is the whole content of one call.
        if (bytes == std::string("DUMPDUMP\0", 9)) {
            ++m_dumpWords;
            return 0;
        }
        m_pending += bytes;
        // A packet is an 8-byte head with the payload length at offset 4, the payload and a 4-byte
        // check word. A payload of 8 makes 20 bytes; with 15 pending the loop stops and the rest
        // is awaited from a later call.
        while (m_pending.size() >= 8) {
            const uint32_t payload = U32(m_pending, 4);
            const size_t size = 8 + payload + 4;
            if (m_pending.size() < size)
                break;
            const std::string packet = m_pending.substr(0, size);
            m_pending.erase(0, size);
            Answer(packet);
        }
        return 0;
    }

    bool ChangeBaudrate(int, int mode, bool) override
    {
        std::lock_guard lock(m_mutex);
        m_speedSwitches.push_back(mode);
        return true;
    }

    std::vector<int> SpeedSwitches() const
    {
        std::lock_guard lock(m_mutex);
        return m_speedSwitches;
    }
    std::vector<std::string> Packets() const
    {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    int DumpWords() const
    {
        std::lock_guard lock(m_mutex);
        return m_dumpWords;
    }
    int BlockRequests() const
    {
        std::lock_guard lock(m_mutex);
        return m_blockRequests;
    }

    static uint32_t U32(const std::string& s, size_t at)
    {
        // The lowest byte comes first in the string: 34 12 00 00 gives 0x1234. The cast to uint8_t
        // keeps bytes from 0x80 up from being sign-extended. The caller must make sure that four
        // bytes exist at this offset.
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(s[at + i]);
        return v;
    }

private:
    static std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

    static void PutU32(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i));
    }

    // Frames a payload: six fixed bytes, a 16-bit length, the payload and a check word holding the
    // CRC of all before it. A payload of 1024 gives the length bytes 00 04 and 1036 bytes in all.
    // The CRC's length argument is 16 bits wide and also covers the 8 bytes in front, so a payload
    // may have at most 65527 bytes.
    static std::string Reply(const std::string& payload, uint32_t checkXor = 0)
    {
        std::string out("\x01\x02\x03\x04\x05\x06", 6);
        out += static_cast<char>(payload.size());
        out += static_cast<char>(payload.size() >> 8);
        out += payload;
        const uint16_t crc = CUtil::CRC16(0xFFFF, reinterpret_cast<const uint8_t*>(out.data()),
                                          static_cast<uint16_t>(out.size()));
        PutU32(out, crc ^ checkXor);
        return out;
    }

    void Emit(const std::string& data)
    {
        auto message = std::make_shared<CZIRKMessage>(CZIRKMessage::PROTOCOL_RAMDUMP, CZIRKMessage::SOURCE_DEVICE,
                                                      m_device,
                                                      reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())),
                                                      static_cast<int>(data.size()), 0, 1, 0);
        m_dispatcher.HandleMessage(std::move(message));
    }

    void Answer(const std::string& packet)
    {
        m_packets.push_back(packet);
        const uint8_t command = static_cast<uint8_t>(packet[0]);
        if (command == 0x21) {
            std::string list;
            for (const auto& r : m_regions) {
                PutU32(list, r.address);
                PutU32(list, r.length);
                if (m_chip200) {
                    PutU32(list, r.word3);
                    PutU32(list, r.word4);
                    PutU32(list, r.word5);
                }
            }
            // This fault flips only bit 16 of the check word, so its low 16 bits still hold the
            // right CRC.
            Emit(Reply(list, faults.regionListHighHalf ? 0x00010000u : 0));
        } else if (command == 0x20) {
            AnswerBlock(U32(packet, 8), U32(packet, 12));
        }
    }

    void AnswerBlock(uint32_t address, uint32_t count)
    {
        // Faults that make the capture ask again step this count back, so the repeat gets the same
        // number and later blocks keep theirs. With crcBlock 2 and crcErrorsOnBlock 3, block 2
        // gets three bad replies and the fourth is good.
        const int block = m_blockRequests++;
        if (faults.silentFromBlock >= 0 && block >= faults.silentFromBlock)
            return;
        if (block == faults.strayHandshakeOnBlock)
            Emit("DUMPDUMP");
        std::string payload;
        // The range must lie inside one region; otherwise the payload stays empty and the reply
        // announces length 0. With 0x800 bytes at 0x1000, a request for 0x400 at 0x1400 ends
        // exactly at 0x1800 and is served from offset 0x400.
        for (const auto& [start, bytes] : m_memory)
            if (address >= start && address + count <= start + bytes.size())
                payload = bytes.substr(address - start, count);
        if (block == faults.zeroLengthOnBlock && !m_zeroSent) {
            m_zeroSent = true;
            --m_blockRequests;
            Emit(Reply(""));
            return;
        }
        const bool badCrc = block == faults.crcBlock && m_crcErrors < faults.crcErrorsOnBlock;
        if (badCrc) {
            ++m_crcErrors;
            --m_blockRequests; // the same block is asked again
        }
        std::string reply = Reply(payload, badCrc ? 0x5A5A : 0);
        if (block == faults.shortOnBlock && !m_shortSent) {
            m_shortSent = true;
            --m_blockRequests;
            // Takes away the check word and the last payload byte, while the length field still
            // announces the full payload.
            reply.resize(reply.size() - 5);
        }
        if (faults.splitReplies) {
            Emit(reply.substr(0, reply.size() / 2));
            Emit(reply.substr(reply.size() / 2));
        } else {
            Emit(reply);
        }
    }

    CMessageDispatcher& m_dispatcher;
    const int m_device;
    std::vector<DumpRegion> m_regions;
    const bool m_chip200;
    std::map<uint32_t, std::string> m_memory;
    mutable std::mutex m_mutex;
    std::string m_pending;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_packets;
    std::vector<int> m_speedSwitches;
    int m_dumpWords = 0;
    int m_blockRequests = 0;
    int m_crcErrors = 0;
    bool m_shortSent = false;
    bool m_zeroSent = false;
};

} // namespace ramdumptest
