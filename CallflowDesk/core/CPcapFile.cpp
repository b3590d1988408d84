/*
 * Gathers packets as capture records in a memory block and passes the block to the replacing file
 * when it reaches 1 MiB, or at Commit. A successful Open comes first: it starts the block with the
 * global header, so the header goes out with the first flush. Write turns the PC time into the
 * record's stamp through a cached minute, which later calls share. Commit flushes the remainder
 * before the target is replaced, while Discard drops the block and the file together.
 */
#include "CPcapFile.h"

#include "platform/CSystemTime.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {
constexpr size_t kPcapBlock = 1 << 20;

void PutU16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// Shifting the bytes out one by one makes the order independent of the machine: 0xA1B2C3D4 goes
// out as D4 C3 B2 A1.
void AppendU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t BigEndian16(const uint8_t* p)
{
    return uint32_t{p[0]} << 8 | p[1];
}

bool SameMinute(const std::tm& a, const std::tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min;
}
} // namespace

uint32_t CPcapFile::GetIPPacketLength(const uint8_t* packet, size_t count)
{
    if (!packet || count == 0)
        return 0;
    const unsigned version = packet[0] >> 4;
    if (version == 4 && count >= 4)
        return BigEndian16(packet + 2);
    // The IPv6 field leaves out the fixed 40-byte header: a payload length of 1460 makes a packet
    // of 1500.
    if (version == 6 && count >= 6)
        return BigEndian16(packet + 4) + 40;
    return 0;
}

std::string CPcapFile::GlobalHeader()
{
    std::string header;
    AppendU32(header, 0xA1B2C3D4);
    PutU16(header, 2);
    PutU16(header, 4);
    AppendU32(header, 0);
    AppendU32(header, 0);
    AppendU32(header, 0xFFFF);
    AppendU32(header, 1);
    return header;
}

bool CPcapFile::Open(const std::string& path)
{
    m_records = 0;
    m_block.clear();
    m_minuteStart = -1;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec))
        std::filesystem::create_directories(folder, ec);
    if (path.empty()) {
        m_error = "the path is empty";
        return false;
    }
    // A folder of that name would only refuse the finished file: refuse it before writing.
    if (std::filesystem::is_directory(path, ec)) {
        m_error = "[" + std::to_string(EISDIR) + "]-Is a directory";
        return false;
    }
    if (!m_file.Open(path)) {
        m_error = m_file.GetError();
        return false;
    }
    m_block = GlobalHeader();
    // A block just below the limit still takes one whole record before it is flushed, so there is
    // room for a large one without moving the block.
    m_block.reserve(kPcapBlock + 65536 + 64);
    return true;
}

void CPcapFile::SystemTimeToPcapTime(const SYSTEMTIME& time, uint32_t& seconds, uint32_t& microseconds)
{
    std::tm minute = TmFromSystemTime(time);
    // The cached value is the start of the minute, and the seconds are added afterwards:
    // 12:30:45.250 becomes the time of 12:30:00 plus 45, with 250000 microseconds.
    minute.tm_sec = 0;
    if (m_minuteStart == -1 || !SameMinute(minute, m_minute)) {
        m_minute = minute;
        // mktime may rewrite the fields it is given, so it gets a copy; m_minute must keep them as
        // they came for the next comparison.
        std::tm local = minute;
        local.tm_isdst = -1; // the rules of that date, not of today
        m_minuteStart = mktime(&local);
    }
    seconds = static_cast<uint32_t>(m_minuteStart + time.wSecond);
    microseconds = static_cast<uint32_t>(time.wMilliseconds) * 1000;
}

bool CPcapFile::Write(const uint8_t* packet, size_t count, const SYSTEMTIME& pcTime, bool rawIp)
{
    if (!m_file.IsOpen())
        return false;
    const size_t captured = count + (rawIp ? kEthernetHeaderSize : 0);
    uint32_t ipLength = 0;
    if (rawIp)
        ipLength = GetIPPacketLength(packet, count);
    else if (count >= kEthernetHeaderSize)
        ipLength = GetIPPacketLength(packet + kEthernetHeaderSize, count - kEthernetHeaderSize);
    else
        ipLength = static_cast<uint32_t>(count);
    // A raw packet of 100 bytes that claims 1500 gives captured 114 and full 1514. In a padded
    // 60-byte frame holding a 40-byte packet the captured length wins, so full is never below
    // captured.
    const size_t full = std::max<size_t>(captured, size_t{ipLength} + kEthernetHeaderSize);
    uint32_t seconds = 0, microseconds = 0;
    SystemTimeToPcapTime(pcTime, seconds, microseconds);
    AppendU32(m_block, seconds);
    AppendU32(m_block, microseconds);
    AppendU32(m_block, static_cast<uint32_t>(captured));
    AppendU32(m_block, static_cast<uint32_t>(full));
    if (rawIp) {
        const bool v6 = count > 0 && (packet[0] >> 4) == 6;
        m_block.append(12, '\0');
        m_block += static_cast<char>(v6 ? 0x86 : 0x08);
        m_block += static_cast<char>(v6 ? 0xDD : 0x00);
    }
    m_block.append(reinterpret_cast<const char*>(packet), count);
    ++m_records;
    // True for a record still in the block says only that it was gathered; a write error shows at
    // the call that fills the block, or at Commit.
    return m_block.size() < kPcapBlock || Flush();
}

bool CPcapFile::Flush()
{
    const bool ok = m_file.Write(m_block);
    m_block.clear();
    if (!ok)
        m_error = m_file.GetError();
    return ok;
}

bool CPcapFile::Commit()
{
    if (!m_file.IsOpen())
        return false;
    if (m_records == 0) {
        m_file.Discard();
        return false;
    }
    if (!Flush() || !m_file.Commit()) {
        m_error = m_file.GetError();
        return false;
    }
    return true;
}

void CPcapFile::Discard()
{
    m_block.clear();
    m_file.Discard();
}
