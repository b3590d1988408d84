/*
 * Writes small logs of packet dumps, exports them to pcap files and checks these byte by byte,
 * with tshark and capinfos, and through remote requests. Record lays a Packet out for a chip type
 * and WriteLog wraps the records into a log; the export then finds the packet messages by the ids
 * in the loaded database, so log and database must be of the same chip type. Raw IP packets get a
 * 14-byte Ethernet header in front, which lets them share a file with Ethernet dumps. The
 * database, the filter, the polling data and TZ belong to the process, so tests set or reset them.
 * Both command line tools must be installed.
 */
#include "CallflowTestSupport.h"
#include "FakeLogLoaderImc.h"
#include "ImcTestSupport.h"
#include "GeneratedLogSupport.h"
#include "LogTestSupport.h"
#include "core/CCallflowDeskController.h"
#include "core/CCallflowExporter.h"
#include "core/CPcapExport.h"
#include "core/CPcapFile.h"
#include "core/ImcMessages.h"
#include "database/CPollingDataManager.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

using namespace cftest;

namespace pcaptest {

enum : uint32_t { kPsUl = 0x101, kEthDl = 0x102, kWrongCore = 0x103, kPs2 = 0x104, kOther = 0x105 };
// Chip type 0 ids: the whole first header word.
enum : uint32_t { kPolling = 0x00600001, kRaw0 = 0x00600002 };

// The same definitions serve two chip types. With CHIP_MV220 the first two count as packets;
// kWrongCore has a packet's name but sits under another core, and kPs2 joins in with CHIP_MV400.
// kOther is an ordinary trace that an export must pass over.
std::vector<rendertest::Def> PacketDefs()
{
    return {
        {kPsUl, "TCPIP_PKG_DUMP", "tcpip_ps_ul", "MVTEL_DUMP(\"ul\")", "P_SIG", "PLAT_AP"},
        {kEthDl, "IP_PKG_DUMP", "tcpip_eth_dl", "MVTEL_DUMP(\"eth\")", "P_SIG", "PLAT_AP"},
        {kWrongCore, "TCPIP_PKG_DUMP", "tcpip_ps_dl", "MVTEL_DUMP(\"dl\")", "P_SIG", "PS"},
        {kPs2, "TCPIPL_PKG_DUMP", "tcpip_ps_ul", "MVTEL_DUMP(\"ps2\")", "P_SIG", "PS2_CP"},
        {kOther, "MM", "INFO_MSG", Trace("info %d"), "P_INFO", "PS"},
    };
}

// These ids fill a whole header word, and the definitions name no core. Records of kPolling carry
// segments that have to be joined, those of kRaw0 a whole packet.
std::vector<rendertest::Def> PollingDefs()
{
    return {
        {kPolling, "TCPIP_PKG_DUMP", "tcpip_ps_ul", "MVTEL_DUMP_POLLING(\"ip\")", "P_SIG"},
        {kRaw0, "IP_PKG_DUMP", "tcpip_raw_dl", "MVTEL_DUMP(\"raw\")", "P_SIG"},
    };
}

// An IPv4 packet of size bytes claiming totalLength, from 10.0.0.src to 10.0.0.2.
std::string Ipv4(size_t size, uint16_t totalLength, uint8_t src = 1)
{
    // size must be at least 20, the length of the header written below. It may be smaller than
    // totalLength, which stands for a packet that was cut when it was dumped. The header checksum
    // stays 0.
    std::string p(size, '\0');
    // Version 4 and a header of 5 words, which is 20 bytes.
    p[0] = 0x45;
    // High byte first, as on the network: 1500 is stored as 05 DC.
    p[2] = static_cast<char>(totalLength >> 8);
    p[3] = static_cast<char>(totalLength & 0xFF);
    p[8] = 64;
    p[9] = static_cast<char>(0xFD); // experimental: nothing is dissected behind the header
    const char addresses[] = {10, 0, 0, static_cast<char>(src), 10, 0, 0, 2};
    std::copy(addresses, addresses + 8, p.begin() + 12);
    return p;
}

std::string Ipv6(size_t size, uint16_t payloadLength)
{
    // size must be at least 40, the length of the IPv6 header. payloadLength leaves that header
    // out, so Ipv6(100, 60) is a complete packet.
    std::string p(size, '\0');
    p[0] = 0x60;
    p[4] = static_cast<char>(payloadLength >> 8);
    p[5] = static_cast<char>(payloadLength & 0xFF);
    p[6] = 59; // no next header
    p[7] = 64;
    // The source address takes bytes 8 to 23 and the destination bytes 24 to 39, so setting the
    // last byte of each is enough.
    p[23] = 1; // ::1 to ::2
    p[39] = 2;
    return p;
}

struct Packet {
    uint32_t id;
    std::string payload;
    // The export keeps one packet per device time stamp, so packets that should all come out need
    // different values.
    uint32_t deviceTs;
    // Local PC time without a zone: 2024-01-01 08:00:00.123. The third field is the weekday, not
    // the day. What UTC time comes out depends on TZ during the export.
    SYSTEMTIME time{2024, 1, 1, 1, 8, 0, 0, 123};
    uint8_t extra6 = 0; // chip type 0: segment number | extension bit << 7
};

// The record of a packet message of chip type 100 or 0 (8-byte header).
std::string Record(const Packet& p, int chip, uint64_t number)
{
    tracetest::RecordFields f;
    // For CHIP_MV210 the id has a word to itself and the second word holds the length in its low
    // 12 bits and extra6 from bit 16 up. Otherwise one word holds both: id 0x101 with 60 bytes
    // gives 0x80800 | 0x3C = 0x8083C. Payloads must stay below 4096 or 2048 bytes, since the mask
    // would cut a longer length and the header would no longer match the data.
    f.data = chip == CHIP_MV210 ? rendertest::Words({p.id, static_cast<uint32_t>(p.payload.size() & 0xFFF) |
                                                                uint32_t{p.extra6} << 16}) +
                                      p.payload
                                : rendertest::Words({p.id << 11 | static_cast<uint32_t>(p.payload.size() & 0x7FF)}) +
                                      p.payload;
    f.length = static_cast<uint32_t>(f.data.size());
    f.number = number;
    f.word = CZIRKMessage::PROTOCOL_OMNITRACE;
    f.deviceTs = p.deviceTs;
    f.time = p.time;
    return tracetest::Record(f);
}

std::string WriteLog(const std::string& path, const std::vector<Packet>& packets, int chip = CHIP_MV220)
{
    std::string records;
    // Records are numbered from 1 in the order given, separately from their device time stamps.
    uint64_t number = 1;
    for (const Packet& p : packets)
        records += Record(p, chip, number++);
    zirktest::WriteFile(path, logtest::LogBytes(records, logtest::Header({})));
    return path;
}

ProcessResult RunProgram(std::vector<std::string> argv)
{
    ProcessRequest request;
    request.argv = std::move(argv);
    return CProcessRunner::Run(request);
}

// tshark's view of every packet: cap_len,len,eth.type,ip.src,ip.dst,ipv6.src,time_epoch.
std::vector<std::string> Tshark(const std::string& path)
{
    const ProcessResult r = RunProgram({"tshark", "-r", path, "-T", "fields", "-E", "separator=,", "-e", "frame.cap_len", "-e",
                                 "frame.len", "-e", "eth.type", "-e", "ip.src", "-e", "ip.dst", "-e", "ipv6.src", "-e",
                                 "frame.time_epoch"});
    // A failed run is reported but does not end the function, because gtest's ASSERT macros cannot
    // be used where a value is returned. The caller then compares whatever lines there are.
    EXPECT_TRUE(r.Succeeded()) << r.error << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    // A packet without one of the fields still gives a line, with nothing between the commas, so
    // the number of lines is the number of packets.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sets TZ for the scope.
class Zone {
public:
    explicit Zone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        // Kept apart from the text because an empty TZ and an unset one are different settings,
        // and the destructor has to bring back the right one.
        m_had = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed variable; the destructor does the same after
        // restoring it.
        tzset();
    }
    ~Zone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace pcaptest

using namespace pcaptest;

class PcapExportTest : public ::testing::Test {
protected:
    PcapExportTest()
    {
        m_db.Load(CHIP_MV220, PacketDefs());
        // The filter and the polling data are shared by the whole process. Hidden messages or
        // half-joined segments from an earlier test could otherwise change what is exported.
        CFilterMgr::Instance().OpenEntireFilter();
        CPollingDataManager::Instance(0).Clear();
        m_worker.SetCurrentDevice(0);
        m_worker.SetOffline(true);
    }

    // Each call uses a new CPcapExport. text receives the success message or the reason for a
    // failure, so the tests check it in both cases.
    bool Export(const std::string& path, const std::vector<std::string>& files, std::string& text)
    {
        CPcapExport pcap(m_services.Get().database, m_worker, nullptr, m_services.Get().requests);
        return pcap.Run(path, files, m_stop, text);
    }

    DataDirRestore m_dataDir;
    rendertest::TestDb m_db;
    zirktest::TempDir m_dir;
    Services m_services;
    CCallflowCache m_cache;
    CCallflowDeskWorker m_worker{m_services.Get(), m_cache};
    std::atomic<bool> m_stop{false};
};

TEST_F(PcapExportTest, ThePacketTableLooksNamesUpUnderTheirCore)
{
    using Kind = CPcapExport::Kind;
    EXPECT_EQ(CPcapExport::BuildPacketTable(*CBankWrapper::Instance(0)),
              (CPcapExport::PacketTable{{kPsUl, Kind::rawIp}, {kEthDl, Kind::ethernet}}));
    // Loading the same definitions for another chip type changes the table, so a table is good
    // only for the database it was built from.
    m_db.Load(CHIP_MV400, PacketDefs());
    EXPECT_EQ(CPcapExport::BuildPacketTable(*CBankWrapper::Instance(0)),
              (CPcapExport::PacketTable{{kPsUl, Kind::rawIp}, {kEthDl, Kind::ethernet}, {kPs2, Kind::rawIp}}));
}

TEST_F(PcapExportTest, RecordsAsTsharkAndCapinfosReadThem)
{
    pcaptest::Zone zone("Asia/Shanghai");
    // The first packet is captured as 60 + 14 = 74 bytes and the second as 100 + 14 = 114. The
    // third has 40 bytes but claims 1500, so it is captured as 54 with an original length of 1514.
    // The Ethernet dump gets no header in front and stays at 10 captured bytes. The last record is
    // no packet, so capinfos counts four.
    const std::string log = WriteLog(m_dir / "packets.otr", {
                                                                {kPsUl, Ipv4(60, 60), 1},
                                                                {kPsUl, Ipv6(100, 60), 2},
                                                                {kPsUl, Ipv4(40, 1500, 3), 3},
                                                                {kEthDl, std::string(10, '\x11'), 4},
                                                                {kOther, rendertest::Words({7}), 5},
                                                            });
    const std::string path = m_dir / "out.pcap";
    std::string text;
    ASSERT_TRUE(Export(path, {log}, text)) << text;
    EXPECT_EQ(text, "Export SN Trace to pcap file succeeded!");

    // The global header and the first record byte for byte: 2024-01-01 08:00:00.123 at UTC+8.
    tracetest::Bytes expected;
    // The global header: the magic number of a capture with microsecond stamps, version 2.4, zone
    // and accuracy 0, a snap length of 65535 and link type 1, Ethernet.
    expected.U32(0xA1B2C3D4).U16(2).U16(4).U32(0).U32(0).U32(0xFFFF).U32(1);
    // The record header: seconds, then 123 ms as 123000 microseconds, then the captured and the
    // original length, equal here because the packet is whole.
    expected.U32(1704067200).U32(123000).U32(74).U32(74);
    // The added Ethernet header has two zero addresses of 6 bytes and type 0x0800 for IPv4. The
    // type's zero byte is added separately because a literal ends at it.
    expected.Raw(std::string(12, '\0')).Raw("\x08").Raw(std::string(1, '\0')).Raw(Ipv4(60, 60));
    const std::string written = zirktest::ReadFile(path);
    EXPECT_EQ(written.substr(0, expected.Str().size()), expected.Str());

    EXPECT_EQ(Tshark(path), (std::vector<std::string>{
                                "74,74,0x0800,10.0.0.1,10.0.0.2,,1704067200.123000000",
                                "114,114,0x86dd,,,::1,1704067200.123000000",
                                "54,1514,0x0800,10.0.0.3,10.0.0.2,,1704067200.123000000",
                                "10,24,,,,,1704067200.123000000",
                            }));
    const ProcessResult info = RunProgram({"capinfos", path});
    ASSERT_TRUE(info.Succeeded()) << info.error << info.err;
    EXPECT_NE(info.out.find("Number of packets:   4"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("File encapsulation:  Ethernet"), std::string::npos) << info.out;
}

TEST_F(PcapExportTest, PcTimesTurnIntoUtcByTheRulesOfTheirOwnDate)
{
    // Noon in Berlin is 10:00 UTC in July and 11:00 UTC in January, so the offset must come from
    // the date converted and not from the day the test runs. The July row has weekday 0 although
    // that day was a Monday: the weekday plays no part in the result.
    const struct {
        const char* zone;
        SYSTEMTIME time;
        uint32_t seconds;
        uint32_t microseconds;
    } cases[] = {
        {"Asia/Shanghai", {2024, 1, 1, 1, 8, 0, 0, 123}, 1704067200, 123000},
        {"Europe/Berlin", {2024, 7, 0, 1, 12, 0, 0, 0}, 1719828000, 0},  // summer time: UTC+2
        {"Europe/Berlin", {2024, 1, 1, 1, 12, 0, 0, 999}, 1704106800, 999000}, // winter: UTC+1
        {"UTC", {1970, 1, 4, 1, 0, 0, 1, 5}, 1, 5000},
    };
    for (const auto& c : cases) {
        pcaptest::Zone zone(c.zone);
        CPcapFile file;
        uint32_t seconds = 0, microseconds = 0;
        file.SystemTimeToPcapTime(c.time, seconds, microseconds);
        EXPECT_EQ(seconds, c.seconds) << c.zone << " " << c.time.wMonth;
        EXPECT_EQ(microseconds, c.microseconds) << c.zone;
    }
}

TEST_F(PcapExportTest, OnePacketPerDeviceTimeStamp)
{
    const std::string log = WriteLog(m_dir / "same.otr", {
                                                             {kPsUl, Ipv4(20, 20, 1), 9},
                                                             {kPsUl, Ipv4(20, 20, 2), 9},
                                                             {kPsUl, Ipv4(20, 20, 3), 10},
                                                         });
    std::string text;
    ASSERT_TRUE(Export(m_dir / "same.pcap", {log}, text)) << text;
    const auto lines = Tshark(m_dir / "same.pcap");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("10.0.0.1"), std::string::npos);
    EXPECT_NE(lines[1].find("10.0.0.3"), std::string::npos);
}

TEST_F(PcapExportTest, PollingSegmentsBecomeOnePacket)
{
    // Replaces the database the fixture loaded. The log below is written for the same chip type,
    // or its headers would be read with the wrong layout.
    m_db.Load(CHIP_MV210, PollingDefs());
    const std::string whole = Ipv4(60, 60);
    SYSTEMTIME last{2024, 1, 1, 1, 0, 0, 5, 0};
    // The 60-byte packet is split into three segments of 20. Bit 7 of extra6 says that more
    // follow, so 0x80 and 0x81 continue and the plain 2 ends the packet. The joined packet has 60
    // + 14 = 74 bytes and the last segment's time, 00:00:05. The raw packet after it comes out on
    // its own.
    const std::string log = WriteLog(m_dir / "polling.otr",
                                     {
                                         {kPolling, whole.substr(0, 20), 1, {2024, 1, 1, 1, 0, 0, 3, 0}, 0x80 | 0},
                                         {kPolling, whole.substr(20, 20), 2, {2024, 1, 1, 1, 0, 0, 4, 0}, 0x80 | 1},
                                         {kPolling, whole.substr(40), 3, last, 2},
                                         {kRaw0, Ipv4(20, 20, 7), 4},
                                     },
                                     CHIP_MV210);
    // Needed before the export, not before the log is written: the log stores the time's fields as
    // they are, and the export turns them into UTC.
    pcaptest::Zone zone("UTC");
    std::string text;
    ASSERT_TRUE(Export(m_dir / "polling.pcap", {log}, text)) << text;
    EXPECT_EQ(Tshark(m_dir / "polling.pcap"), (std::vector<std::string>{
                                                  "74,74,0x0800,10.0.0.1,10.0.0.2,,1704067205.000000000",
                                                  "34,34,0x0800,10.0.0.7,10.0.0.2,,1704096000.123000000",
                                              }));
}

TEST_F(PcapExportTest, ALogWithoutPacketsGivesNoFile)
{
    const std::string log = WriteLog(m_dir / "none.otr", {{kOther, rendertest::Words({1}), 1}});
    std::string text;
    EXPECT_FALSE(Export(m_dir / "none.pcap", {log}, text));
    EXPECT_EQ(text, "Can't find pcap data in this log file.");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.pcap"));

    // A file the user chose stays as it was when there is nothing to put in it.
    zirktest::WriteFile(m_dir / "kept.pcap", "old");
    EXPECT_FALSE(Export(m_dir / "kept.pcap", {log}, text));
    EXPECT_EQ(zirktest::ReadFile(m_dir / "kept.pcap"), "old");

    // A log that cannot be opened is reported by its path, not as a log without packet data.
    EXPECT_FALSE(Export(m_dir / "missing.pcap", {m_dir / "no-such.otr"}, text));
    EXPECT_NE(text.find("Open Log File failed: " + (m_dir / "no-such.otr")), std::string::npos) << text;
    // No temporary file is left behind.
    const auto entries = std::distance(std::filesystem::directory_iterator(m_dir.Path()), {});
    EXPECT_EQ(entries, 2) << "none.otr and kept.pcap";
}

TEST_F(PcapExportTest, OnlineTheRecentLogsAreReadInTheOrderReceived)
{
    zirktest::FakeLogLoaderImc loader(zirktest::FakeLogLoaderImc::Mode::online);
    m_worker.SetOffline(false);
    loader.AddLog(WriteLog(m_dir / "first.otr", {{kPsUl, Ipv4(20, 20, 1), 1}}));
    // The loader lists this log as well, but ChooseFiles leaves it out because it has no content.
    zirktest::WriteFile(m_dir / "empty.otr", "");
    loader.AddLog(m_dir / "empty.otr");
    loader.AddLog(WriteLog(m_dir / "second.otr", {{kPsUl, Ipv4(20, 20, 2), 2}}));

    CPcapExport pcap(m_services.Get().database, m_worker, nullptr, m_services.Get().requests);
    const auto files = pcap.ChooseFiles(false);
    EXPECT_EQ(files, (std::vector<std::string>{m_dir / "first.otr", m_dir / "second.otr"}));
    // The number of logs asked for is the exporter's own limit, so the loader is not asked for its
    // whole list.
    EXPECT_EQ(loader.LastListCount(), CPcapExport::kRecentLogs);
    std::string text;
    ASSERT_TRUE(pcap.Run(m_dir / "online.pcap", files, m_stop, text)) << text;
    const auto lines = Tshark(m_dir / "online.pcap");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("10.0.0.1"), std::string::npos);
    EXPECT_NE(lines[1].find("10.0.0.2"), std::string::npos);
}

// 6074 through the IMC hub, as the remote command service sends it.
TEST_F(PcapExportTest, RemotePcapRequestsAreAnswered)
{
    zirktest::ManualEventSink sink(nullptr);
    CCallflowExporter exporter(m_services.Get(), m_worker, sink);
    CCallflowDeskController controller(m_services.Get(), m_worker, sink);
    // Set before Start, so the controller has its exporter by the time a request can reach it.
    controller.SetExporter(&exporter);
    controller.Start();
    // Listening starts before the first request is sent, so no answer can be missed.
    zirktest::ImcProbe replies({IMC_IPC_ACTION_DONE});
    m_worker.SetLogFileName(WriteLog(m_dir / "log.otr", {{kPsUl, Ipv4(20, 20), 1}}));
    const std::string existing = m_dir / "existing.pcap";
    // Much longer than the capture that replaces it, so the size check below would notice an old
    // tail left in the file.
    zirktest::WriteFile(existing, std::string(5000, 'x'));
    const std::string made = m_dir / "new/folder/made.pcap";

    // Three cases: a file to overwrite, a path whose folders do not exist yet and must be made,
    // and an empty path that has to be answered with an error.
    for (const std::string& path : {existing, made, std::string()}) {
        auto* request = new CMsgSavePcap;
        request->m_path = path;
        request->Send();
        // Gives up the reference that came with new; the test does not touch the request after
        // this.
        request->DecRef();
        exporter.StartQueued(CCallflowExporter::Kind::remotePcap, CCallflowCache::kFiveColumns);
    }
    ASSERT_TRUE(replies.WaitFor(3));
    ASSERT_TRUE(exporter.WaitIdle(std::chrono::seconds(20)));
    std::vector<std::string> answers;
    // Other message types are passed over, so the comparison below sees just the finished actions.
    for (const auto& seen : replies.All())
        if (auto* done = dynamic_cast<CMsgIpcActionDone*>(seen.message))
            answers.push_back(done->m_action + "|" + done->m_result);
    // Sorted so that the check does not depend on the order of the answers. A success has an empty
    // result, which puts the two of them before the error.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"Save pcap|", "Save pcap|",
                                                 "Save pcap|Creating pcap file error! reason:the path is empty"}));
    for (const std::string& path : {existing, made}) {
        // One packet of 20 + 14 = 34 bytes behind the two pcap headers.
        EXPECT_EQ(zirktest::ReadFile(path).size(), CPcapFile::kGlobalHeaderSize + CPcapFile::kRecordHeaderSize + 34)
            << path;
        EXPECT_EQ(Tshark(path).size(), 1u);
    }
    controller.Stop();
}

// The sample databases name packet dumps, and the simulator's generator fills them with real
// IPv4, IPv6 and Ethernet packets: a generated log exports to a capture tshark dissects.
TEST(PcapSampleTest, GeneratedLogsOfBothSampleDatabasesExport)
{
    for (int chip : {CHIP_MV220, CHIP_MV210}) {
        SCOPED_TRACE(chip);
        ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(genlog::Database(chip)), 1);
        EXPECT_EQ(CPcapExport::BuildPacketTable(*CBankWrapper::Instance(0)).size(), 6u);
        zirktest::TempDir dir;
        CLogGenerator::Options options = genlog::Count(60);
        // A mix of raw IP and Ethernet dumps, so both ways of writing a packet are covered.
        options.mix = "tcpip_ps_ul,tcpip_eth_dl,tcpip_raw_ul,tcpip_rndis_dl";
        genlog::WriteLog(dir / "generated.otr", options, chip);

        Services services;
        CCallflowCache cache;
        CCallflowDeskWorker worker(services.Get(), cache);
        CPcapExport pcap(services.Get().database, worker, nullptr, services.Get().requests);
        std::atomic<bool> stop{false};
        std::string text;
        ASSERT_TRUE(pcap.Run(dir / "generated.pcap", {dir / "generated.otr"}, stop, text)) << text;
        // Checksums checked: IPv6 requires a good UDP checksum (tshark calls 0 illegal), IPv4 may go
        // without; tshark has no complaint (expert information) about any packet.
        const ProcessResult r = RunProgram({"tshark", "-r", dir / "generated.pcap", "-o", "ip.check_checksum:TRUE", "-o",
                                            "udp.check_checksum:TRUE", "-T", "fields", "-E", "separator=,", "-e",
                                            "eth.src", "-e", "ip.src", "-e", "ipv6.src", "-e", "udp.dstport", "-e",
                                            "udp.checksum.status", "-e", "_ws.expert"});
        ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
        // The fields are source MAC, IPv4 source, IPv6 source, UDP port, checksum status and
        // expert text. The zero MAC marks a raw packet with the added header, 02:00:00:00:00:01 a
        // dump that brought its own. In the IPv6 line the status 1 means a good checksum, and the
        // line end right after the comma means no complaint.
        EXPECT_NE(r.out.find("00:00:00:00:00:00,10.0.0.1,,5001,"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("00:00:00:00:00:00,,2001:db8::1,5001,1,\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("02:00:00:00:00:01,10.0.0.1,,5001,"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Expert Info"), std::string::npos) << r.out;
    }
}
