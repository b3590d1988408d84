/*
 * Walks saved logs, picks the messages whose ids are in a table of packet dumps, and writes their
 * payloads to one pcap file. Run resets the state of the previous export, opens the file, passes
 * each log to ExportFile and finally commits or discards. ExportToPcap either strips the header of
 * a plain message or gathers segments through the database until the payload is whole. Both paths
 * pass IsNewPacketTime before WritePacket, so the set of used time stamps spans all the logs of
 * one run.
 */
#include "CPcapExport.h"

#include "CCallflowDeskWorker.h"
#include "CRecordWalk.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"
#include "database/CPollingData.h"
#include "database/CPollingDataManager.h"
#include "storage/CDiskManager.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {
const char* const kRawIpNames[] = {"PsifDumpUlPacket_1", "PsifDumpDLPacket_1", "tcpip_ps_ul",  "tcpip_ps_dl",
                                   "tcpip_ppp_ul",       "tcpip_ppp_dl",       "tcpip_raw_ul", "tcpip_raw_dl"};
const char* const kEthernetNames[] = {"tcpip_rndis_ul", "tcpip_rndis_dl", "tcpip_eth_ul", "tcpip_eth_dl"};
constexpr size_t kWholeBuffer = CPollingDataManager::kWholeBufferSize;

// A name the database does not know adds nothing, so the table may end up smaller than the name
// lists, or empty.
void Add(const CBankWrapper& database, CPcapExport::PacketTable& table, const char* core, const char* module,
         const char* name, CPcapExport::Kind kind)
{
    int report = 0;
    uint32_t id = 0;
    if (database.OmnitraceNameToID(core, module, name, report, id))
        table.emplace(id, kind); // an id already there keeps its first kind
}
} // namespace

CPcapExport::CPcapExport(CBankWrapper& database, CCallflowDeskWorker& worker, const CDiskManager* disk,
                         CImcBulidIn& requests)
    : m_database(database), m_worker(worker), m_disk(disk), m_requests(requests), m_reader(std::make_unique<CMessageReaderEx>()),
      m_whole(std::make_unique<uint8_t[]>(kWholeBuffer))
{
}

CPcapExport::~CPcapExport() = default;

CPcapExport::PacketTable CPcapExport::BuildPacketTable(const CBankWrapper& database)
{
    PacketTable table;
    for (const char* module : {"TCPIP_PKG_DUMP", "IP_PKG_DUMP"}) {
        for (const char* name : kRawIpNames)
            Add(database, table, "PLAT_AP", module, name, Kind::rawIp);
        for (const char* name : kEthernetNames)
            Add(database, table, "PLAT_AP", module, name, Kind::ethernet);
    }
    // With this data format two of the raw IP names are also looked up under another core and
    // module.
    if (database.CheckDataFormat() == CHIP_MV400)
        for (const char* name : {"tcpip_ps_ul", "tcpip_ps_dl"})
            Add(database, table, "PS2_CP", "TCPIPL_PKG_DUMP", name, Kind::rawIp);
    return table;
}

// Offline the single name is returned unchecked. Online the order received is kept, and a log is
// left out when its size cannot be read or is 4 bytes or less. A failed request gives an empty
// list.
std::vector<std::string> CPcapExport::ChooseFiles(bool offline) const
{
    if (offline) {
        const std::string loaded = m_worker.GetLogFileName();
        return {loaded};
    }
    std::vector<std::string> names;
    int value = 0;
    if (!m_requests.GetLogFilesName(CDiskManager::RecentFileCount(m_disk, kRecentLogs), names, value))
        return {};
    std::vector<std::string> files;
    for (const std::string& name : names) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(name, ec);
        if (!ec && size > 4)
            files.push_back(name);
        else
            ZLOG_NOTICE("The log file: %s size is 0. Don't get pcap file.", name.c_str());
    }
    return files;
}

// The upper 16 bits choose the block, the lower 16 the bit in it. Stamp 65606 is block 1, offset
// 70, so word 1, bit 6. A block is 1024 words, 8 KiB, made when its first stamp arrives.
bool CPcapExport::IsNewPacketTime(uint32_t deviceTs)
{
    std::vector<uint64_t>& block = m_times[deviceTs >> 16];
    if (block.empty())
        block.resize(65536 / 64);
    uint64_t& word = block[(deviceTs & 0xFFFF) / 64];
    // Taking the remainder of the full stamp is enough, since 65536 is a multiple of 64.
    const uint64_t bit = uint64_t{1} << (deviceTs % 64);
    if (word & bit)
        return false;
    word |= bit;
    return true;
}

bool CPcapExport::Run(const std::string& path, const std::vector<std::string>& files, const std::atomic<bool>& stop,
                      std::string& text)
{
    m_table = BuildPacketTable(m_database);
    m_chip0 = m_database.CheckDataFormat() == CHIP_MV210;
    // Stamps left from an earlier export would suppress the same packets in this one.
    m_times.clear();
    if (!m_file.Open(path)) {
        text = "Creating pcap file " + path + " error! reason:" + m_file.GetError();
        return false;
    }
    for (const std::string& file : files) {
        if (!ExportFile(file, stop, text)) {
            m_file.Discard();
            return false;
        }
    }
    // ExportFile returns true for a walk that was stopped, so the flag is tested here, before a
    // partial file could be committed.
    if (stop.load()) {
        m_file.Discard();
        text = "The pcap export was stopped.";
        return false;
    }
    // Commit also fails when there was no packet to write; the count tells that case from a real
    // error.
    const size_t records = m_file.Records();
    if (!m_file.Commit()) {
        text = records == 0 ? kNoData : "Export SN Trace to pcap file failed! Error:" + m_file.GetError();
        return false;
    }
    ZLOG_INFO("%zu packets written to %s", records, path.c_str());
    text = kSucceeded;
    return true;
}

bool CPcapExport::ExportFile(const std::string& file, const std::atomic<bool>& stop, std::string& text)
{
    COmnitraceFile log;
    if (!m_worker.OpenFile(log, file)) {
        text = m_worker.GetLastErrorText();
        return false;
    }
    ZLOG_INFO("Export pcap data from: %s", file.c_str());
    // Carries a failure out of the callback. It stays true when the log has no matching message,
    // so such a log does not end the export.
    bool ok = true;
    CRecordWalk::ForEach(log, stop, [&](const std::shared_ptr<CZIRKMessage>& message) {
        auto it = m_table.find(message->GetMsgId());
        if (it == m_table.end())
            return true;
        ok = ExportToPcap(message, it->second, text);
        m_reader->InitParams(); // lets go of the message
        return ok;
    });
    log.Close();
    return ok;
}

bool CPcapExport::ExportToPcap(const std::shared_ptr<CZIRKMessage>& message, Kind kind, std::string& text)
{
    const uint32_t msgId = message->GetMsgId();
    if (m_chip0) {
        // The reader takes a chip type 0 message whose format begins with a polling marker as
        // a segment; any other message has no segment number (-1).
        m_reader->SetMessage(message);
        const int sn = m_reader->GetSN();
        const int eBit = m_reader->GetEBit();
        // Segments numbered 0, 1, 2 arrive with eBit 1, 1, 0: the first two are only stored and
        // the third completes the payload. Number 0 with eBit 0 is a payload in one piece and
        // takes the plain path below, as does -1.
        if (sn >= 0 && (eBit > 0 || sn > 0)) {
            const uint8_t* data = m_reader->GetData(0);
            // A segment without data is still stored, with length 0.
            m_database.InsertPollingData(msgId, CPollingData(sn, eBit, data ? m_reader->GetDataLen() : 0, data));
            if (eBit != 0)
                return true; // more segments follow
            // The buffer is shared by all gathered payloads, so the previous one is wiped first.
            std::memset(m_whole.get(), 0, kWholeBuffer);
            int total = 0, complete = 0;
            if (!m_database.GetWholePollingData(m_whole.get(), msgId, total, complete)) {
                text = "Get polling data error, index: " + std::to_string(message->GetMessageNumber());
                return false;
            }
            // The empty test comes first, so a payload of no bytes does not use up its time stamp.
            // For a gathered payload the stamp is that of its last segment.
            if (total == 0 || !IsNewPacketTime(message->GetTargetTs()))
                return true;
            return WritePacket(m_whole.get(), static_cast<size_t>(total), *message, kind, text);
        }
    }
    const uint8_t* buffer = message->GetDataBuffer();
    const unsigned header = message->GetHeaderLen();
    const unsigned length = message->GetDataBufferLen();
    // A message with nothing after its header is logged and skipped; the export goes on. This also
    // keeps the subtraction length - header below from wrapping around.
    if (!buffer || length <= header) {
        ZLOG_AS(LL_ERROR, "CCallflowDeskFrm::ExportToPcap", "Maybe message data is missed, index:%llu. skip it.",
                static_cast<unsigned long long>(message->GetMessageNumber()));
        return true;
    }
    // Asked only once there is data to write, because asking already marks the stamp as used.
    if (!IsNewPacketTime(message->GetTargetTs()))
        return true;
    return WritePacket(buffer + header, length - header, *message, kind, text);
}

bool CPcapExport::WritePacket(const uint8_t* data, size_t count, const CZIRKMessage& message, Kind kind,
                              std::string& text)
{
    // The last argument is true for raw IP, which needs an Ethernet header in front; an Ethernet
    // frame already has its own.
    if (m_file.Write(data, count, message.GetPCTime(), kind == Kind::rawIp))
        return true;
    text = "WriteDataToPcapFile error! reason: " + m_file.GetError();
    return false;
}
