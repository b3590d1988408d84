// Message rendering: messages turned into all twelve column texts per second on one thread
// and on three (aim: 300,000 a second per thread), and filter checks per second (aim: one
// million a second per thread).
#include "ScratchDir.h"
#include "database/CBankWrapper.h"
#include "trace/decode/CColItem.h"
#include "trace/decode/CMessageAgent.h"
#include "trace/decode/MessageAddons.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One database entry together with the argument bytes that its messages carry.
struct Definition {
    const char* core;
    const char* module;
    const char* name;
    const char* format;
    // Raw bytes that may contain zeros, so literals holding padding are built with an explicit
    // length.
    std::string payload;
};

// Lays each word out lowest byte first, whatever the host's byte order: 0x4A2F becomes 2F 4A 00
// 00.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>(w >> (8 * i));
    return s;
}

// What a stream of the online family looks like: numbers, strings, enumerations, floats,
// hex dumps, signal headers and signalling payloads.
std::vector<Definition> Definitions()
{
    // The position sets the message id (0x400 plus the index), so reordering moves the ids,
    // including the 0x401 used by the filter. Payload words are raw bit patterns: 0xFFFFFFA6 is
    // -90 as a signed number, and 0x41B40000 is 22.5 as a float.
    return {
        {"PHY", "PHY_MEAS", "serving_cell", "MVTEL_TRACE(\"RSRP=%d RSRQ=%d SINR=%d pci=%u earfcn=%u\", a, b, c, d, e);",
         Words({0xFFFFFFA6, 0xFFFFFFF5, 12, 301, 6300})},
        {"PHY", "PHY_MEAS", "neighbour", "MVTEL_TRACE(\"ncell[%i] pci=%3u rsrp=%+d rsrq=%-4d|\", a, b, c, d);",
         Words({2, 17, 0xFFFFFF9C, 0xFFFFFFF0})},
        {"PHY", "PHY_MEAS", "tx_power", "MVTEL_TRACE(\"PUSCH power %f dBm\", p);", Words({0x41B40000})},
        {"PS", "MAC", "rach", "MVTEL_TRACE(\"RACH done: preamble %u, TA %d, C-RNTI 0x%04x\", a, b, c);",
         Words({23, 11, 0x4A2F})},
        {"PS", "RRC", "state", "MVTEL_TRACE(\"RRC state %e<RrcState_e> -> %e<RrcState_e>\", a, b);", Words({1, 2})},
        {"PS", "RRC", "request", "MVTEL_TRACE(\"cause %e<EstCause_e, 0xF> ue-id %X\", a, b);", Words({0x13, 0xBEEF})},
        {"PS", "NAS", "plmn", "HXNET_TRACE(\"PLMN %03u-%02u selected (%s)\", a, b, c);",
         Words({460, 1}) + std::string("China Mobile\0\0\0\0", 16)},
        {"PLAT", "SW_LOG", "printf", "swLogPrintf(\"task %u: \" \"%s\", a, b);",
         Words({7}) + std::string("heap check passed\0\0\0", 20)},
        {"PLAT", "MEM_DUMP", "block", "MVTEL_DUMP(\"memory block\")", std::string(48, '\x5A')},
        {"PS", "PS_SIG_DUMP", "DUMP_SIG_HEADER", "MVTEL_DUMP(\"Signal: \")", Words({0x09010007})},
        {"PS", "LTE_RRC_DL_DCCH_DUMP", "LTE_DL_DCCH", "MVTEL_DUMP(\"LTE DL-DCCH\")", std::string(24, '\x22')},
        {"PLAT_AP", "PLA_STRING", "version", "MVTEL_STRING(\"%s\", v);", std::string("MV220 1.2.3 build 42\0", 21)},
    };
}

// Everything both benchmarks need, prepared once. The database and the filter manager are
// process-wide, so the order in the constructor matters: folder and key, then the database, then
// messages and filter.
class RenderFixture {
public:
    RenderFixture()
    {
        // Set before the load, because the database key is written beneath this folder; the 1
        // replaces a value already in the environment.
        setenv("ZIRK_DATA_DIR", m_dir.Path().c_str(), 1);
        zirktest::WriteFile(m_dir / "config/dbkey", "2b7e151628aed2a6abf7158809cf4f3c\n");
        const auto defs = Definitions();
        std::string text = "DbVersion\n1,100\n<end>\nEnumVals\n";
        for (size_t i = 0; i < defs.size(); ++i) {
            const uint32_t id = 0x400 + static_cast<uint32_t>(i);
            // For the second definition the line starts "2,2099200,0,0,PHY,PHY_MEAS,neighbour",
            // where 2099200 is 0x401 << 11. The format goes last because it contains commas
            // itself.
            text += std::to_string(i + 1) + "," + std::to_string(id << 11) + ",0,0," + defs[i].core + "," +
                    defs[i].module + "," + defs[i].name + ",P_INFO," + defs[i].format + "\n";
        }
        // These values match the payloads: the state message carries 1 and 2, and the request's
        // 0x13 masked with 0xF is 3.
        text += "<end>\nEnums\nRrcState_e,RRC_IDLE,0\nRrcState_e,RRC_CONNECTING,1\nRrcState_e,RRC_CONNECTED,2\n"
                "EstCause_e,MO_SIGNALLING,3\n<end>\n";
        zirktest::WriteFile(m_dir / "reports.txt", text);
        // A failed load ends the process before any message is made or timed.
        if (!CBankWrapper::Instance(0)->LoadDataBase(m_dir / "reports.txt"))
            std::abort();
        // 1,024 is 85 times 12 plus 4, so the first four definitions get 86 messages and the
        // others 85.
        for (int n = 0; n < 1024; ++n) {
            const size_t i = static_cast<size_t>(n) % defs.size();
            const std::string& payload = defs[i].payload;
            const uint32_t id = 0x400 + static_cast<uint32_t>(i);
            // The header word holds the id above bit 11 and the payload length in the low 11 bits,
            // so a payload must stay below 2,048 bytes or it would alter the id. The first
            // definition, with 20 bytes, gives 0x200014.
            std::string data = Words({id << 11 | static_cast<uint32_t>(payload.size())});
            data += payload;
            auto m = std::make_shared<CZIRKMessage>(CZIRKMessage::PROTOCOL_OMNITRACE, 1, n % 2,
                                                    reinterpret_cast<unsigned char*>(data.data()),
                                                    static_cast<int>(data.size()), 0x12345678u + n, 1, 0);
            m->SetMessageNumber(static_cast<uint64_t>(n));
            m_messages.push_back(MessageAddons{m, 1});
        }
        // The position in this list becomes the column's ordinal, so order and count must agree
        // with the loop below.
        const char* names[] = {"Level", "Device", "Hex", "Index", "Length", "Message",
                               "Module", "Owner", "PC Time", "SFN", "Name", "UE Time"};
        for (int kind = 0; kind < 12; ++kind) {
            CColItem item;
            item.Name = names[kind];
            item.Ordinal = kind;
            m_columns.push_back(item);
        }
        // The filter is added before its entry is set. Id 0x401 is the "neighbour" definition,
        // which 86 of the 1,024 messages carry.
        CFilterMgr::Instance().AddNewDefaultFilter(0);
        CFilterMgr::Instance().SetFilterPass(0, 0, 0x401, 0);
    }

    // Writable, since rendering takes a non-const pointer to the record.
    std::vector<MessageAddons>& Messages() { return m_messages; }
    const std::vector<CColItem>& Columns() const { return m_columns; }

private:
    ScratchDir m_dir; // goes however the program ends
    std::vector<MessageAddons> m_messages;
    std::vector<CColItem> m_columns;
};

// Built by the first caller, before its timed loop; C++ makes other threads arriving meanwhile
// wait until it is complete.
RenderFixture& Fixture()
{
    static RenderFixture fixture;
    return fixture;
}

void BM_RenderAllColumns(benchmark::State& state)
{
    RenderFixture& f = Fixture();
    auto messages = f.Messages(); // each thread its own add-ons records
    CMessageAgent agent;
    std::map<std::string, std::string> row;
    // Threads start at messages 0, 97 and 194. As 97 is one more than a multiple of 12, they also
    // start on different definitions.
    size_t n = static_cast<size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        // Each message starts from an empty row, so no text of the previous one remains and the
        // map is filled anew each time.
        row.clear();
        benchmark::DoNotOptimize(agent.ExtractMessage(&messages[n++ % messages.size()], row, f.Columns()));
    }
    state.SetItemsProcessed(state.iterations());
}
// Items are summed over the threads and divided by wall time, so with three threads a third of the
// rate is what compares with the per-thread aim.
BENCHMARK(BM_RenderAllColumns)->Threads(1)->Threads(3)->UseRealTime();

void BM_FilterCheck(benchmark::State& state)
{
    // Unlike the rendering run, the threads share one message list and one filter manager, so a
    // cost of sharing shows between the one-thread and three-thread figures.
    RenderFixture& f = Fixture();
    const auto& messages = f.Messages();
    CFilterMgr& filters = CFilterMgr::Instance();
    size_t n = static_cast<size_t>(state.thread_index()) * 97;
    for (auto _ : state)
        benchmark::DoNotOptimize(filters.IsFilterPass(0, messages[n++ % messages.size()].m_pMsg));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterCheck)->Threads(1)->Threads(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
