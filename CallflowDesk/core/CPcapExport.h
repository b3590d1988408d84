#pragma once
#include "CPcapFile.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

class CBankWrapper;
class CCallflowDeskWorker;
class CDiskManager;
class CImcBulidIn;
class CMessageReaderEx;
class CZIRKMessage;

// The IP packets of saved logs written into a pcap file (CPcapFile).
//
// The packet table maps the message ids of the packet-dump messages the database knows to
// their kind: raw IP (an Ethernet header goes in front) or a whole Ethernet frame. With a
// chip type 0 database a message whose format begins with a polling marker carries one
// segment of a payload; the segments are gathered in the database's polling store and the
// whole payload is written when the last one arrives. At most one packet per device time
// stamp reaches the file.
//
// Offline the loaded log is read, online the recent logs the log loader names (6031), in the
// order received. The file appears (replacing an old one) only when at least one packet was
// written.
//
// One export at a time on the caller's thread; stop ends it between records.
class CPcapExport {
public:
    enum class Kind { rawIp, ethernet };
    using PacketTable = std::map<uint32_t, Kind>;

    static constexpr const char* kSucceeded = "Export SN Trace to pcap file succeeded!";
    static constexpr const char* kNoData = "Can't find pcap data in this log file.";
    static constexpr int kRecentLogs = 20;

    // requests: online, which logs the Logger holds.
    CPcapExport(CBankWrapper& database, CCallflowDeskWorker& worker, const CDiskManager* disk, CImcBulidIn& requests);
    ~CPcapExport();

    static PacketTable BuildPacketTable(const CBankWrapper& database);
    // Offline the loaded log; online the recent logs of more than 4 bytes, oldest first.
    std::vector<std::string> ChooseFiles(bool offline) const;

    // The export; true when the file was written. text is the outcome either way.
    bool Run(const std::string& path, const std::vector<std::string>& files, const std::atomic<bool>& stop,
             std::string& text);

    // Inserts the device time stamp; true when it was not written before in this export.
    bool IsNewPacketTime(uint32_t deviceTs);

private:
    bool ExportFile(const std::string& file, const std::atomic<bool>& stop, std::string& text);
    bool ExportToPcap(const std::shared_ptr<CZIRKMessage>& message, Kind kind, std::string& text);
    bool WritePacket(const uint8_t* data, size_t count, const CZIRKMessage& message, Kind kind, std::string& text);

    CBankWrapper& m_database;
    CCallflowDeskWorker& m_worker;
    const CDiskManager* m_disk;
    CImcBulidIn& m_requests;
    PacketTable m_table;
    bool m_chip0 = false;
    // The written device time stamps: a bit per stamp in blocks of 65536 stamps, since stamps
    // come close together and a node per stamp would cost more than the packet.
    std::unordered_map<uint32_t, std::vector<uint64_t>> m_times;
    CPcapFile m_file;
    std::unique_ptr<CMessageReaderEx> m_reader;
    std::unique_ptr<uint8_t[]> m_whole;
};
