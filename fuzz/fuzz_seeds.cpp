// Makes the seed corpus of every fuzz target (fuzz/corpus/<target>/) with the system's own
// writers: logs, indexes and throughput files written by the storage classes, databases made
// from cut-down sample sources as `zirk-tool db-make` makes them, settings written by the
// settings store, packed software logs by the decoder tests' packer, link frames and RAM
// dump replies by their encoders. Usage: fuzz_seeds <source folder> <corpus folder>.
#include "FuzzSupport.h"

#include "core/CXMLAdapter.h"
#include "database/CDatabaseKey.h"
#include "database/CDatabaseSource.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "storage/CRamDumpPacket.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"
#include "trace/message/CZIRKMessage.h"
#include <PackedStreamWriter.h>

#include <CLinkFrame.h>

#include "CLfsTool.h"
#include "core/CBookmarkFile.h"
#include "core/CCachedCsvLog.h"
#include "platform/CProcessRunner.h"
#include "trace/filter/COmnitraceFilterFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string g_corpus;
std::string g_source;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path dir = fs::path(g_corpus) / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + (dir / name).string());
}

std::string Scratch(const std::string& name)
{
    return fuzzsupport::Folder().Path() + "/" + name;
}

std::shared_ptr<CZIRKMessage> MessageOf(uint64_t number, int protocol, size_t n)
{
    std::vector<unsigned char> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(number * 31 + i);
    auto m = std::make_shared<CZIRKMessage>(protocol, 1, static_cast<int>(number % 3), data.data(),
                                            static_cast<int>(n), static_cast<uint32_t>(number * 1000), 1,
                                            static_cast<uint8_t>(number % 4));
    m->SetMessageNumber(number);
    m->SetPCTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, static_cast<uint16_t>(number % 60), static_cast<uint16_t>(number)});
    return m;
}

// A log of count records from first with data of n bytes; returns its path.
std::string WriteLog(const std::string& name, uint64_t first, int count, size_t n)
{
    const std::string path = Scratch(name);
    COmnitraceFile log;
    if (!log.Open(path, 1, 1, 0))
        throw std::runtime_error("cannot write " + path);
    log.GetLogFileHeader()->SetCreateTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, 0, 0}); // same bytes every time
    log.GetLogFileHeader()->SetDeviceInfo(CDeviceInfo(1, 9, "seed device"));
    for (int i = 0; i < count; ++i)
        log.WriteMessage(*MessageOf(first + static_cast<uint64_t>(i), i % 3 == 2 ? 0 : 1, n + i % 5));
    log.Close();
    return path;
}

// The log as a writer killed mid-way leaves it: offset 0, no header.
std::string Unfinished(const std::string& log)
{
    uint32_t at = 0;
    std::memcpy(&at, log.data(), 4);
    return std::string(4, '\0') + log.substr(4, at - 4);
}

void Logs()
{
    const struct {
        const char* name;
        int count;
        size_t n;
    } logs[] = {{"empty", 0, 0},   {"one", 1, 10},          {"three", 3, 16},
                {"twenty", 20, 24}, {"big-records", 4, 900}, {"no-data", 5, 0}};
    for (const auto& l : logs) {
        const std::string path = WriteLog(std::string(l.name) + ".otr", 100, l.count, l.n);
        const std::string bytes = ReadFile(path);
        Seed("fuzz_log", std::string(l.name) + ".otr", bytes);
        Seed("fuzz_log", std::string(l.name) + "-unfinished.otr", Unfinished(bytes));
        if (bytes.size() > 60) {
            Seed("fuzz_log", std::string(l.name) + "-cut.otr", bytes.substr(0, bytes.size() - 30));
            // The records alone, as a trace record run, for each chip type.
            uint32_t at = 0;
            std::memcpy(&at, bytes.data(), 4);
            if (at > 4 && at <= bytes.size())
                for (char chip = 0; chip < 4; ++chip)
                    Seed("fuzz_trace_record", std::string(l.name) + "-" + std::to_string(chip),
                         std::string(1, chip) + bytes.substr(4, at - 4));
        }
        if (l.count > 0) {
            CLogExtFile index;
            if (index.CreateFromLog(path))
                Seed("fuzz_index", std::string(l.name) + ".lif", ReadFile(fs::path(path).replace_extension("lif")));
        }
    }
}

void Throughput()
{
    for (int count : {0, 1, 5, 40}) {
        const std::string path = Scratch("t" + std::to_string(count) + ".tdf");
        CThroughputFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
            throw std::runtime_error("cannot write " + path);
        for (int i = 0; i < count; ++i) {
            RWTSPt sample(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, static_cast<uint16_t>(i % 60), 0}),
                          static_cast<unsigned>(i * 1000), static_cast<unsigned char>(i % 3));
            file.WritePT(sample);
        }
        file.Close();
        const std::string bytes = ReadFile(path);
        Seed("fuzz_throughput", "samples-" + std::to_string(count) + ".tdf", bytes);
        if (bytes.size() > 20)
            Seed("fuzz_throughput", "samples-" + std::to_string(count) + "-cut.tdf", bytes.substr(0, bytes.size() - 7));
    }
}

void Databases()
{
    CDatabaseKey key;
    CDatabaseKey::FromHex("03d0327ed97f83b269d026741893e005", key);
    const std::string message = R"({"id": "0x00401", "core": "PS", "module": "MOD", "name": "N1", "level": "P_INFO",
        "format": "MVTEL_TRACE(\"value %d %s\", a, b);"})";
    const struct {
        const char* name;
        std::string json;
    } sources[] = {
        {"chip0", R"({"version": 1, "chip_type": 0, "messages": [{"id": "0x10", "module": "M", "name": "A",
            "level": "P_INFO", "format": "MVTEL_TRACE(\"%u\", x);"}],
            "enums": {"E": {"A": 1, "B": 2}}, "sig_structs": {"S": "T"}})"},
        {"chip20", R"({"version": 2, "chip_type": 20, "build_info": "seed", "messages": [{"id": "0x20",
            "module": "MOD", "name": "N2", "level": "P_WARNING", "format": "MVTEL_STRING(\"ready\");"}]})"},
        {"chip100", R"({"version": "0x22010305", "chip_type": 100, "messages": [)" + message + R"(],
            "structs": [{"T": {"a": {"d": "T", "t": "int"}}}], "json_enums": [{"J": {"X": 1}}]})"},
        {"chip200", R"({"version": 5, "chip_type": 200, "messages": [)" + message + R"(],
            "unions": [{"U": {"m": {"d": "int", "t": "basic"}}}], "sig_enums": {"SignalId_e": {"SIG_A": 4609}}})"},
    };
    for (const auto& s : sources)
        Seed("fuzz_database", std::string(s.name) + ".txt", CDatabaseSource::Parse(s.json).BuildText(key));
    for (const char* sample : {"mv210", "mv220"}) {
        const std::string text =
            CDatabaseSource::LoadFile(g_source + "/samples/db/" + sample + ".json").BuildText(key);
        Seed("fuzz_database", std::string(sample) + ".txt", text);
    }
    Seed("fuzz_database", "key", "K03d0327ed97f83b269d026741893e005\n");
}

void Config()
{
    const std::string path = Scratch("zirk.xml");
    {
        CXMLAdapter store(path);
        store.SetBool("Common\\IsOnline", true);
        store.SetInt("Communications\\Device_0_Settings\\Enabled", 1);
        store.SetText("Communications\\Device_0_Settings\\COMName", "/dev/pts/3");
        store.SetLong("Communications\\Device_0_Settings\\BaudRate", 3000000);
        store.SetText("Communications\\Device_1_Settings\\CommunicationType", "Socket");
        store.SetNodeAttribute("Common", "kind", "seed");
        if (!store.Flush())
            throw std::runtime_error("cannot write " + path);
    }
    Seed("fuzz_config", "zirk.xml", ReadFile(path));
    Seed("fuzz_config", "empty.xml", "<config/>");
}

void Frames()
{
    const std::string text = "MV ready";
    std::string stream = CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 100, text.data(), 8).Encode();
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string data(8 + i * 5, static_cast<char>('a' + i));
        stream += CLinkFrame::Message(1, data.data(), static_cast<uint32_t>(data.size()), i * 100, 0).Encode();
    }
    Seed("fuzz_link_frames", "frames", std::string(1, '\0') + stream);
    Seed("fuzz_link_frames", "noise-and-cut", std::string(1, '\x04') + "\x10\x20\x30\x40" + "xyz\xA5" + stream +
                                                   stream.substr(0, stream.size() / 2));
}

void SoftwareLogs()
{
    using namespace packtest;
    for (bool v2 : {false, true}) {
        BitWriter w(v2);
        w.Entry(BP, 0, 0x00000004, {0x11223344});
        w.Entry(CP, 1, 0x00000008, {1, 2});
        if (v2)
            w.TimeParts(1, 2, 3, 4);
        const PackedBytes bytes = w.Finish();
        // Mode byte (1: V1, 2: V2), chip, marks, then pieces of the stream.
        Seed("fuzz_swlog", v2 ? "v2" : "v1",
             std::string{static_cast<char>(v2 ? 2 : 1), '\x02', '\x01'} + std::string(bytes.begin(), bytes.end()));
    }
    const PackedBytes chars = CharRecord(0x123456, {0x0000AB01, 0x01020304});
    Seed("fuzz_swlog", "characters", std::string{'\0', '\x01', '\0'} + std::string(chars.begin(), chars.end()));
}

std::string Reply(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, static_cast<uint8_t>(payload.size()),
                                  static_cast<uint8_t>(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    const uint32_t check = CRamDumpPacket::CheckWord(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(check >> (8 * i)));
    return std::string(bytes.begin(), bytes.end());
}

void RamDumpReplies()
{
    const std::vector<uint8_t> small = {0, 0, 0, 0x20, 0, 0x10, 0, 0, 0, 0, 1, 0x20, 0, 1, 0, 0};
    std::vector<uint8_t> wide(40, 0);
    wide[3] = 0x20;
    wide[6] = 0x10;
    wide[23] = 0x30;
    wide[26] = 0x01;
    Seed("fuzz_ramdump_reply", "regions8", std::string(1, '\0') + "\x40" + Reply(small));
    Seed("fuzz_ramdump_reply", "regions20", std::string(1, '\x01') + "\x40" + Reply(wide));
    Seed("fuzz_ramdump_reply", "block", std::string(1, '\0') + "\x08" + Reply(std::vector<uint8_t>(64, 0x5A)));
}

// Transmit power messages with the raw words given, in the graph target's input layout: its
// integers are taken from the input's end, payloads from its front.
std::string TxPowerWords(const std::vector<uint32_t>& words)
{
    std::string front;
    std::string taken; // in the order the target takes the bytes from the end
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i)
            front += static_cast<char>(word >> (8 * i));
        taken += '\x01';               // not a throughput sample
        taken += std::string(8, '\0'); // message number
        taken += '\0';                 // a time near now...
        taken += std::string(2, '\0'); // ...plus 0 ms
        taken += std::string(4, '\0'); // device time stamp
        taken += "\x01\x01\x0B";        // a signal id of the families without cores: 1000 + 11
        taken += '\x04';               // payload bytes
        taken += "\x01\x01";            // full result blocks
        taken += '\x05';               // no reset
    }
    return front + std::string(taken.rbegin(), taken.rend());
}

void RenderAndGraphs()
{
    // Chip, format line (length-prefixed by the input), then messages: id choice, argument
    // length, extension byte, payload. Hand-made: the target's layout is its own.
    Seed("fuzz_render", "trace-values", std::string("\x00", 1) + "MVTEL_TRACE(\"%d %s %x\", a, b, c)" +
                                            std::string("\x01\x04\x00\x00\x10", 5) + std::string(16, '\x41'));
    Seed("fuzz_render", "dumps", std::string("\x02", 1) + "swLogDump(\"x\")" + std::string(64, '\x07'));
    Seed("fuzz_plotfeed", "signals", std::string(256, '\x03'));
    Seed("fuzz_plotfeed", "mixed", std::string("\x01\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\x7F\x7F", 12) +
                                       std::string(120, '\x40'));
    Seed("fuzz_plotfeed", "tx-power-out-of-range", TxPowerWords({0x7FFFFFFF, 0x80000000}));
    // NVM: fixed-size flag, then steps of (id, segment, extension bit, length) from the end.
    Seed("fuzz_nvm", "records", std::string(64, '\x01') + std::string("\x00\x00\x00\x01\x02\x00\x00\x00", 8));
    Seed("fuzz_nvm", "segments", std::string(300, '\x02'));
    Seed("fuzz_sue", "buffer", std::string(200, '\x11'));
    Seed("fuzz_sue", "zeros", std::string(200, '\0'));
}

// ---- the later readers ----

void LogWalks()
{
    for (const auto& [name, count, n] : {std::tuple{"three", 3, 16}, {"twenty", 20, 24}, {"big-records", 4, 900}}) {
        const std::string bytes = ReadFile(WriteLog(std::string("walk-") + name + ".otr", 100, count, n));
        for (char chip = 0; chip < 4; ++chip)
            Seed("fuzz_record_walk", std::string(name) + "-" + std::to_string(chip), std::string(1, chip) + bytes);
        Seed("fuzz_record_walk", std::string(name) + "-unfinished", std::string(1, '\0') + Unfinished(bytes));
    }
}

// Images written by the format's own writer (samples/lfs/make_image.py), and the listing
// lfsutil prints of each.
void LfsImages()
{
    const std::string writer = g_source + "/samples/lfs/make_image.py";
    const struct {
        const char* name;
        std::string source; // a folder, or a JSON table of entries
    } images[] = {
        {"sample", g_source + "/samples/lfs/root"},
        {"one-file", R"({"entries": [{"name": "a.nvm", "data": "61006e766d0000000000000000000000000000000000000000000000000000000000000000000000AABB"}]})"},
        {"nested", R"({"entries": [{"name": "cfg", "kind": "folder"}, {"name": "b.bin", "parent": 1, "data": "0102"},
            {"name": "mwconfig.nvm", "data": ""}, {"name": "x.dat", "data": "00000000ff"}]})"},
        {"empty", R"({"entries": []})"},
    };
    for (const auto& image : images) {
        std::string source = image.source;
        if (source.front() == '{') {
            source = Scratch(std::string(image.name) + ".json");
            std::ofstream(source) << image.source;
        }
        const std::string out = Scratch(std::string(image.name) + ".fs");
        fs::remove(out);
        ProcessRequest request;
        request.argv = {"python3", writer, source, out};
        const ProcessResult run = CProcessRunner::Run(request);
        if (!run.Succeeded())
            throw std::runtime_error("make_image.py failed for " + source + ": " + run.err + run.error);
        Seed("fuzz_lfs_image", std::string(image.name) + ".fs", ReadFile(out));
        std::string listing, error;
        if (CLfsTool::Run({"-i", out, "-l", "-d", "/"}, listing, error) != 0)
            throw std::runtime_error("lfsutil cannot list " + out + ": " + error);
        Seed("fuzz_lfs_image", std::string(image.name) + ".listing", listing);
    }
}

void FilterFiles()
{
    const std::vector<COmnitraceFilterFile::Row> rows = {
        {"PS", "MOD", "N1", 1}, {"L1", "MOD", "N2", 0}, {"", "M", "N3", 1}, {"", "M", "unknown", 1}};
    Seed("fuzz_filter_file", "rows.flt", COmnitraceFilterFile::Format(rows));
    Seed("fuzz_filter_file", "none.flt", COmnitraceFilterFile::Format({}));
    Seed("fuzz_filter_file", "one.flt", COmnitraceFilterFile::Format({{"", "M", "N3", 1}}));
}

std::shared_ptr<const BookmarkRecord> Bookmark(uint64_t number, const std::string& description, const std::string& text)
{
    auto record = std::make_shared<BookmarkRecord>();
    record->number = number;
    record->fields = {{BookmarkRecord::kDescription, description},
                      {BookmarkRecord::kIndex, std::to_string(number)},
                      {BookmarkRecord::kPCTime, "2024-05-02 14:10:20.250"},
                      {BookmarkRecord::kUETime, "1234.5678"},
                      {BookmarkRecord::kMessage, text}};
    return record;
}

// Bookmark files by the bookmark file's writer, cached CSV logs by the cached CSV writer.
void BookmarkFiles()
{
    Seed("fuzz_bookmark_file", "one.csv", CBookmarkFile::Format({Bookmark(105, "first", "MV ready")}, 100, 2600));
    Seed("fuzz_bookmark_file", "escaped.csv",
         CBookmarkFile::Format({Bookmark(7, "a \"quoted\", comma", "x, y"), Bookmark(9, "line\nbreak", "\r\n")}, 0, 9));
    Seed("fuzz_bookmark_file", "empty.csv", CBookmarkFile::Format({}, 0, 0));
    CCachedCsvLog::Rows rows;
    for (uint64_t n = 1; n <= 4; ++n) {
        auto row = std::make_shared<OmnitraceMsgPkt>();
        row->m_nMsgNumber = n;
        row->SetField("PC Time", "14:10:20.25" + std::to_string(n));
        row->SetField("UE Time", std::to_string(n * 1000));
        row->SetField("ModuleName", "PLA_INTERNAL_CMD");
        row->SetField("SubName", "MV_READY");
        row->SetField("Message", "state " + std::to_string(n) + ", value, more");
        row->SetField("Length", std::to_string(8 + n));
        rows.emplace(n, row);
    }
    Seed("fuzz_bookmark_file", "cached-log.csv", CCachedCsvLog::Format(rows));
}

// An AT port's text as the device answers: echoes, replies, a prompt; first the cutting seed.
void AtLines()
{
    Seed("fuzz_at_lines", "replies", "\x05" "AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n");
    Seed("fuzz_at_lines", "prompt", "\x11" "AT+CMGS=\"123\"\r\r\n> ");
    Seed("fuzz_at_lines", "bare-lf", "\x2a" "ATI\nMV220\nREVISION 1.0\nOK\n");
    Seed("fuzz_at_lines", "long", "\x07" + std::string(5000, 'A') + "\r\nERROR\r\n");
}

// Sources as `zirk-tool db-make` reads them: the samples and small ones of each chip type.
void DatabaseSources()
{
    for (const char* sample : {"mv210", "mv220", "c1"})
        Seed("fuzz_database_source", std::string(sample) + ".json", ReadFile(g_source + "/samples/db/" + sample + ".json"));
    Seed("fuzz_database_source", "small.json", R"({"version": 1, "chip_type": 0, "messages": [{"id": "0x10",
        "module": "M", "name": "A", "level": "P_INFO", "format": "MVTEL_TRACE(\"%u\", x);"}],
        "enums": {"E": {"A": 1, "B": 2}}, "sig_structs": {"S": "T"}})");
}

// The search's flags byte (match case, whole word, expression, selector), keyword, NUL, text.
void SearchPatterns()
{
    const auto seed = [](const char* name, char flags, const std::string& keyword, const std::string& text) {
        Seed("fuzz_search_pattern", name, std::string(1, flags) + keyword + std::string(1, '\0') + text);
    };
    seed("plain", 0, "ready", "MV ready");
    seed("whole-word", 3, "MV ready", "  MV ready ");
    seed("expression", 4, "state [0-9]+", "dump handshake (serial), state 12");
    seed("expression-case", 5, "^HARDFAULT pc=0x[0-9A-F]{8}", "HARDFAULT pc=0x0800ABCD lr=0x1");
    seed("expression-long", 4, "(a|b)*c", std::string(600, 'a') + "c");
    seed("current-column", 8, "ÄÖ", "größe äö");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <source folder> <corpus folder>\n");
        return 2;
    }
    g_source = argv[1];
    g_corpus = argv[2];
    try {
        Logs();
        Throughput();
        Databases();
        Config();
        Frames();
        SoftwareLogs();
        RamDumpReplies();
        RenderAndGraphs();
        LogWalks();
        LfsImages();
        FilterFiles();
        BookmarkFiles();
        AtLines();
        DatabaseSources();
        SearchPatterns();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
