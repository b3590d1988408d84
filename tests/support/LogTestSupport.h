#pragma once
// Logs written through COmnitraceFile and the bytes they must hold, built by hand.
#include "TraceTestSupport.h"
#include "storage/COmnitraceFile.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace logtest {

using tracetest::Bytes;
using tracetest::Record;
using tracetest::RecordFields;

inline const SYSTEMTIME kCreated{2023, 11, 3, 16, 8, 30, 5, 250};

inline std::string ArchiveString(const std::string& text)
{
    return CArchive::EncodeString(text);
}

// The header as the format lays it out (fields 1 to 8, then 9 to 12 when ex is set).
inline std::string Header(const std::map<int, CDeviceInfo>& devices, bool ex = true,
                          const std::string& hex = "0x00000000", const SYSTEMTIME& created = kCreated)
{
    Bytes b;
    b.Raw(ArchiveString("Header Version 1.0")).Raw(ArchiveString("")).Raw(ArchiveString(hex)).Raw(ArchiveString(""));
    b.U32(0).Raw(ArchiveString("")).U32(0).U32(0).U32(0);
    b.U16(created.wYear).U16(created.wMonth).U16(created.wDayOfWeek).U16(created.wDay);
    b.U16(created.wHour).U16(created.wMinute).U16(created.wSecond).U16(created.wMilliseconds);
    if (!ex)
        return b.Str();
    b.Raw(ArchiveString("HeaderExVersion0.7")).U32(static_cast<uint32_t>(devices.size()));
    for (const auto& [number, info] : devices)
        b.U32(static_cast<uint32_t>(info.m_device)).U32(static_cast<uint32_t>(info.m_value)).Raw(ArchiveString(info.m_text));
    b.U32(0);
    return b.Str();
}

inline std::string U32(uint32_t v)
{
    return Bytes().U32(v).Str();
}

// A whole log: offset, records, header.
inline std::string LogBytes(const std::string& records, const std::string& header)
{
    return U32(static_cast<uint32_t>(4 + records.size())) + records + header;
}

// A record of n data bytes whose fields all depend on number.
inline RecordFields Fields(uint64_t number, size_t n = 10)
{
    RecordFields f;
    f.source = 1;
    f.device = static_cast<int32_t>(number % 3);
    f.time = SYSTEMTIME{2024, 5, 2, 14, 10, 20, static_cast<uint16_t>(number % 60), static_cast<uint16_t>(number % 1000)};
    f.length = static_cast<uint32_t>(n);
    f.data.resize(n);
    for (size_t i = 0; i < n; ++i)
        f.data[i] = static_cast<char>(number * 31 + i);
    f.number = number;
    f.word = number % 2 ? 1 : 0x00050007;
    f.deviceTs = static_cast<uint32_t>(number * 1000);
    f.logSrc = static_cast<uint8_t>(number);
    return f;
}

inline std::string Records(uint64_t first, int count, size_t n = 10)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += Record(Fields(first + static_cast<uint64_t>(i), n));
    return bytes;
}

// The message a record of Fields(number, n) loads into.
inline std::shared_ptr<CZIRKMessage> MessageOf(uint64_t number, size_t n = 10)
{
    const RecordFields f = Fields(number, n);
    auto m = std::make_shared<CZIRKMessage>(static_cast<int>(f.word & 0xFFFF), f.source, f.device,
                                            reinterpret_cast<unsigned char*>(const_cast<char*>(f.data.data())),
                                            static_cast<int>(f.data.size()), f.deviceTs, 1, f.logSrc);
    m->SetFlag(static_cast<int>(f.word >> 16));
    m->SetMessageNumber(f.number);
    m->SetPCTime(f.time);
    return m;
}

// A finished log of Records(1, 3) whose header is followed by other bytes, or is damaged.
// When the header reads it holds kCreated, hex and devices; when not, devices are those the
// records name, as a header rebuilt from them says.
struct HeaderCase {
    const char* name;
    std::string bytes;
    bool reads;
    std::string hex;
    std::map<int, CDeviceInfo> devices;
};

inline std::vector<HeaderCase> HeaderCases()
{
    const std::string records = Records(1, 3);
    const std::map<int, CDeviceInfo> rebuilt{{0, {0, 1, "UE0"}}, {1, {1, 1, "UE1"}}, {2, {2, 0x00050007, "UE2"}}};
    const std::map<int, CDeviceInfo> devices{{1, {1, 9, "from the writer"}}, {3, {3, 2, "third"}}};
    const std::string header = Header(devices);
    // Fields 1 to 8, then the extension of a version this system does not know.
    Bytes other;
    other.Raw(Header({}, false, "0xBEEF")).Raw(ArchiveString("HeaderExVersion0.9"));
    other.U32(1).U32(5).U32(6).Raw(ArchiveString("unknown")).U32(0);
    // Field 8, the creation time, is 16 bytes from 49 on.
    return {
        {"the header ends the file", LogBytes(records, header), true, "0x00000000", devices},
        {"four zero bytes after the header", LogBytes(records, header) + U32(0), true, "0x00000000", devices},
        {"4096 bytes after the header", LogBytes(records, header) + std::string(4096, '\x5A'), true, "0x00000000",
         devices},
        {"field 9 is another text", LogBytes(records, other.Str()), true, "0xBEEF", {{0, {0, 1, "0xBEEF"}}}},
        {"the header cut inside field 8", LogBytes(records, header.substr(0, 57)), false, "0x00000000", rebuilt},
    };
}

// Writes a log of count records from first, with the header's creation time fixed.
inline void WriteLog(const std::string& path, uint64_t first, int count, size_t n = 10,
                     const std::map<int, CDeviceInfo>& devices = {})
{
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 1, 0), 1) << path;
    log.GetLogFileHeader()->SetCreateTime(kCreated);
    for (const auto& [number, info] : devices)
        log.GetLogFileHeader()->SetDeviceInfo(info);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(log.WriteMessage(*MessageOf(first + static_cast<uint64_t>(i), n)), 1);
    log.Close();
}

// The record bytes of a log: from offset 4 to its header offset.
inline std::string RecordsOf(const std::string& log)
{
    uint32_t at = 0;
    std::memcpy(&at, log.data(), 4);
    return log.substr(4, at - 4);
}

// Every record of a log, read with GetNextMessage; each as its record bytes again.
inline std::vector<std::string> ReadAll(COmnitraceFile& log)
{
    std::vector<std::string> records;
    for (;;) {
        auto m = std::make_shared<CZIRKMessage>();
        if (!log.GetNextMessage(m))
            break;
        uint8_t head[CZIRKMessage::kRecordHeadSize];
        uint8_t tail[CZIRKMessage::kRecordTailSize];
        m->StoreRecordParts(head, tail);
        std::string data = m->GetRawData() ? std::string(reinterpret_cast<const char*>(m->GetRawData()), m->GetDataLength()) : "";
        records.push_back(std::string(reinterpret_cast<char*>(head), sizeof head) + data +
                          std::string(reinterpret_cast<char*>(tail), sizeof tail));
    }
    return records;
}

inline std::vector<std::string> Split(uint64_t first, int count, size_t n = 10)
{
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Record(Fields(first + static_cast<uint64_t>(i), n)));
    return records;
}

inline timespec WriteTime(const std::string& path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// Sets a file's last-write time into the past, so that a later write shows.
inline void AgeFile(const std::string& path)
{
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), old, 0);
}

inline bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace logtest
