#pragma once
#include "platform/CReplacingFile.h"
#include "platform/PlatformTypes.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// A capture file in the classic pcap format with Ethernet framing, little-endian:
// a 24-byte global header (magic A1B2C3D4, version 2.4, snapshot length 65535, link type 1),
// then per packet a 16-byte record header (seconds, microseconds, captured length, full
// length). A raw IP packet gets a 14-byte Ethernet header in front of it (zero addresses,
// EtherType 86DD for IP version 6, else 0800); an Ethernet frame is written as carried.
// The full length is the larger of the captured length and the IP length the packet claims
// plus 14, so a packet the device cut short shows its real size.
//
// The file is written through CReplacingFile: it appears, replacing any old one, only when
// Commit runs after at least one record. Records are gathered in blocks.
//
// One thread at a time.
class CPcapFile {
public:
    static constexpr size_t kGlobalHeaderSize = 24;
    static constexpr size_t kRecordHeaderSize = 16;
    static constexpr size_t kEthernetHeaderSize = 14;

    // The length the IP packet claims: IPv4 its total length, IPv6 its payload length plus
    // 40; 0 for anything else or a packet too short to hold the field.
    static uint32_t GetIPPacketLength(const uint8_t* packet, size_t count);
    static std::string GlobalHeader();

    // Creates the folder when missing and the temporary file; false with the reason.
    bool Open(const std::string& path);
    // Appends one record, time-stamped with the PC time (local time, by the zone rules of
    // its own date).
    bool Write(const uint8_t* packet, size_t count, const SYSTEMTIME& pcTime, bool rawIp);
    // Replaces the target with what was written; false (and no file) when nothing was.
    bool Commit();
    void Discard();
    size_t Records() const { return m_records; }
    const std::string& GetError() const { return m_error; }

    // Local PC time to seconds and microseconds since 1970-01-01 UTC.
    void SystemTimeToPcapTime(const SYSTEMTIME& time, uint32_t& seconds, uint32_t& microseconds);

private:
    bool Flush();

    CReplacingFile m_file;
    std::string m_block;
    size_t m_records = 0;
    std::string m_error;
    // mktime once per minute of PC time: every second of a minute has the same offset.
    std::tm m_minute{};
    time_t m_minuteStart = -1;
};
