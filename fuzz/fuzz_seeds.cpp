// Makes the seed corpus of every fuzz target (fuzz/corpus/<target>/) with the system's own
// writers: logs, indexes and throughput files written by the storage classes, databases made
// from cut-down sample sources as `zirk-tool db-make` makes them, settings written by the
// settings store, packed software logs by the decoder tests' packer, link frames and RAM
// dump replies by their encoders, remote requests as the service's tests send them, audio
// images by zirk-tool and the image tests' writer, dumps by the dump tests' generators and the
// capture's writer. Usage: fuzz_seeds <source folder> <corpus folder> <program folder>.
// Seeds already in the corpus are left as they are.
#include "FuzzSupport.h"

#include "core/CXMLAdapter.h"
#include "database/CDatabaseKey.h"
#include "database/CDatabaseSource.h"
#include "platform/CProcessRunner.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "storage/CRamDumpPacket.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"
#include "trace/message/CZIRKMessage.h"
#include <PackedStreamWriter.h>
#include <SavedHeapContainer.h>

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

// main sets these three from its arguments before the first writer runs, and Seed and the writers
// below only read them. A function that builds a path from one of them gives a wrong place if it
// is called earlier.
std::string g_corpus;
std::string g_source;
std::string g_program; // the built program folder, for zirk-tool

// Gives the whole file, NUL bytes included. A file that cannot be opened comes back as an empty
// string and raises no error, so callers check first that the writer of the file succeeded.
std::string ReadFile(const std::string& path)
{
    // The default-made second iterator, written as empty braces, is the end-of-stream mark, so the
    // copy runs to the end of the file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A seed that is there already is kept: the writers are deterministic, but the sample sources
// they read (databases, the default audio image) grow with the features, and a rerun must not
// rewrite what the corpus holds. Delete a seed to have it written anew.
void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path dir = fs::path(g_corpus) / target;
    fs::create_directories(dir);
    // This test has to come before the stream is opened, because trunc would empty the seed that
    // is to be kept. It also means that when two seeds of one target share a name, the first one
    // written wins.
    if (fs::exists(dir / name))
        return;
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    // A std::string is inserted by its size, so seeds with NUL bytes go out whole.
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + (dir / name).string());
}

// Only makes the path and creates nothing. All writers share this one folder, so a name used twice
// means the same file: pick a distinct one unless the file is read back before it is written
// again.
std::string Scratch(const std::string& name)
{
    return fuzzsupport::Folder().Path() + "/" + name;
}

// Everything in the message is derived from its number, so the same arguments give the same bytes
// in each run.
std::shared_ptr<CZIRKMessage> MessageOf(uint64_t number, int protocol, size_t n)
{
    std::vector<unsigned char> data(n);
    // The cast keeps the low byte, so the payload is a rising run that starts elsewhere for each
    // neighbouring number. For number 100 the start is 3100, which leaves 28, and the bytes are
    // 28, 29, 30 and so on.
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(number * 31 + i);
    auto m = std::make_shared<CZIRKMessage>(protocol, 1, static_cast<int>(number % 3), data.data(),
                                            static_cast<int>(n), static_cast<uint32_t>(number * 1000), 1,
                                            static_cast<uint8_t>(number % 4));
    m->SetMessageNumber(number);
    // The third field of SYSTEMTIME is the day of the week, which makes the seventh the seconds
    // and the eighth the milliseconds. Number 119 gives second 59 and millisecond 119. The
    // milliseconds are not reduced, so they stay in range only for numbers below 1000.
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
    // Lengths go from n to n + 4 and start again, and each third record has protocol 0 instead of
    // 1. With count 5 and n 0 the records hold 0, 1, 2, 3 and 4 bytes, so only the first of them
    // is empty.
    for (int i = 0; i < count; ++i)
        log.WriteMessage(*MessageOf(first + static_cast<uint64_t>(i), i % 3 == 2 ? 0 : 1, n + i % 5));
    // Callers read the file back through the returned path at once, so the log is closed before it
    // is handed over.
    log.Close();
    return path;
}

// The log as a writer killed mid-way leaves it: offset 0, no header.
std::string Unfinished(const std::string& log)
{
    // The first four bytes of a closed log hold the offset where its records end. The copy keeps
    // bytes 4 up to that offset behind four zero bytes and drops what follows. An offset of 60
    // gives 60 bytes, and an offset of 4 gives the zeros alone. The log must hold at least four
    // bytes, and an offset below 4 would wrap the count and keep the whole tail.
    uint32_t at = 0;
    std::memcpy(&at, log.data(), 4);
    return std::string(4, '\0') + log.substr(4, at - 4);
}

void Logs()
{
    // Each row is the seed's name, the number of records and the length of the shortest one. The
    // rows cover no records, one, several, large ones and ones that start without data.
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
        // Taking 30 bytes from the end of a longer file still leaves more than 30. Shorter logs
        // get neither the cut copy nor the record runs.
        if (bytes.size() > 60) {
            Seed("fuzz_log", std::string(l.name) + "-cut.otr", bytes.substr(0, bytes.size() - 30));
            // The records alone, as a trace record run, for each chip type.
            uint32_t at = 0;
            std::memcpy(&at, bytes.data(), 4);
            // Offset 4 means there is nothing between the offset and the header, and an offset
            // past the end cannot be cut out. In both cases no record run is seeded.
            if (at > 4 && at <= bytes.size())
                for (char chip = 0; chip < 4; ++chip)
                    Seed("fuzz_trace_record", std::string(l.name) + "-" + std::to_string(chip),
                         std::string(1, chip) + bytes.substr(4, at - 4));
        }
        // The index is built from the log still lying in the scratch folder and read from beside
        // it, under the same name with the ending lif. If it cannot be built, that seed is left
        // out and the run goes on, unlike a failure to write the log, which throws.
        if (l.count > 0) {
            CLogExtFile index;
            if (index.CreateFromLog(path))
                Seed("fuzz_index", std::string(l.name) + ".lif", ReadFile(fs::path(path).replace_extension("lif")));
        }
    }
}

void Throughput()
{
    // No sample, one and a few, up to 40, where the seconds run from 0 to 39 without wrapping.
    for (int count : {0, 1, 5, 40}) {
        const std::string path = Scratch("t" + std::to_string(count) + ".tdf");
        CThroughputFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
            throw std::runtime_error("cannot write " + path);
        for (int i = 0; i < count; ++i) {
            // The sample's values follow from i alone: sample 5 has second 5, value 5000 and last
            // argument 2.
            RWTSPt sample(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, static_cast<uint16_t>(i % 60), 0}),
                          static_cast<unsigned>(i * 1000), static_cast<unsigned char>(i % 3));
            file.WritePT(sample);
        }
        // The file is closed before ReadFile opens it by its path, so the seed holds all samples.
        file.Close();
        const std::string bytes = ReadFile(path);
        Seed("fuzz_throughput", "samples-" + std::to_string(count) + ".tdf", bytes);
        // With more than 20 bytes, at least 14 are left once the last 7 are cut off. A smaller
        // file gets no cut copy.
        if (bytes.size() > 20)
            Seed("fuzz_throughput", "samples-" + std::to_string(count) + "-cut.tdf", bytes.substr(0, bytes.size() - 7));
    }
}

void Databases()
{
    // One key serves all the databases made here. Its hex text is also a seed of its own at the
    // end of this function, behind a letter K that is not part of the key.
    CDatabaseKey key;
    CDatabaseKey::FromHex("03d0327ed97f83b269d026741893e005", key);
    // Shared by the two sources below whose messages name a core. It is pasted in as a complete
    // JSON object, so it must stay valid by itself.
    const std::string message = R"({"id": "0x00401", "core": "PS", "module": "MOD", "name": "N1", "level": "P_INFO",
        "format": "MVTEL_TRACE(\"value %d %s\", a, b);"})";
    // Besides the chip type, the sources differ in the optional parts they bring: enums and signal
    // structures, a build text, structures with JSON enums, unions with signal enums. The version
    // is a plain number in three of them and hex text in one.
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
    // The seed is not the JSON but the text built from it with the key. The JSON form is seeded by
    // DatabaseSources, for another target.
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
        // The store lives in a block of its own, so it is flushed and destroyed before the file is
        // read back below. Among them the calls use each kind of setter: truth value, integer,
        // text, long and node attribute.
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
    // A root element without any settings, written by hand and not by the store.
    Seed("fuzz_config", "empty.xml", "<config/>");
}

void Frames()
{
    const std::string text = "MV ready";
    // The 8 is the length of the text, which has to change with it. This control frame comes first
    // in the stream and the messages follow it.
    std::string stream = CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 100, text.data(), 8).Encode();
    for (uint32_t i = 0; i < 4; ++i) {
        // The payloads have 8, 13, 18 and 23 bytes, filled with a, b, c and d, so a frame taken at
        // the wrong place shows in both length and content.
        const std::string data(8 + i * 5, static_cast<char>('a' + i));
        stream += CLinkFrame::Message(1, data.data(), static_cast<uint32_t>(data.size()), i * 100, 0).Encode();
    }
    // The leading zero byte is made by count because a literal holding only a NUL would add
    // nothing to the string.
    Seed("fuzz_link_frames", "frames", std::string(1, '\0') + stream);
    // Here four bytes follow the first one, then a few that belong to no frame, then the whole
    // stream and its first half again. The reader has to find its way into the stream and meets an
    // end that comes early.
    Seed("fuzz_link_frames", "noise-and-cut", std::string(1, '\x04') + "\x10\x20\x30\x40" + "xyz\xA5" + stream +
                                                   stream.substr(0, stream.size() / 2));
}

void SoftwareLogs()
{
    using namespace packtest;
    // Both versions get the same two entries, and only the second also gets time parts, so the two
    // seeds can be compared entry by entry.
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
    // A character record goes with mode byte 0, beside 1 and 2 above. The three leading bytes are
    // given as a braced list, which keeps the zeros that a plain literal would end at.
    const PackedBytes chars = CharRecord(0x123456, {0x0000AB01, 0x01020304});
    Seed("fuzz_swlog", "characters", std::string{'\0', '\x01', '\0'} + std::string(chars.begin(), chars.end()));
}

// Frames a payload as header, payload and check word. The header is six fixed bytes and the
// payload length in two bytes, low byte first. 64 bytes of payload give the length bytes 0x40 and
// 0x00 and a reply of 8 + 64 + 4 = 76 bytes. The length field holds at most 65,535.
std::string Reply(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, static_cast<uint8_t>(payload.size()),
                                  static_cast<uint8_t>(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // Computed before its own four bytes are added, so it covers the header and the payload only.
    // It is then appended low byte first.
    const uint32_t check = CRamDumpPacket::CheckWord(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(check >> (8 * i)));
    return std::string(bytes.begin(), bytes.end());
}

void RamDumpReplies()
{
    // Two entries of 8 bytes. Read as little-endian words they are 0x20000000 and 0x1000, then
    // 0x20010000 and 0x100.
    const std::vector<uint8_t> small = {0, 0, 0, 0x20, 0, 0x10, 0, 0, 0, 0, 1, 0x20, 0, 1, 0, 0};
    // Two entries of 20 bytes, zero but for the bytes set below. The first begins with the words
    // 0x20000000 and 0x00100000, the second, from byte 20, with 0x30000000 and 0x00010000.
    std::vector<uint8_t> wide(40, 0);
    wide[3] = 0x20;
    wide[6] = 0x10;
    wide[23] = 0x30;
    wide[26] = 0x01;
    Seed("fuzz_ramdump_reply", "regions8", std::string(1, '\0') + "\x40" + Reply(small));
    Seed("fuzz_ramdump_reply", "regions20", std::string(1, '\x01') + "\x40" + Reply(wide));
    // The payload is 64 bytes of one value and no table of regions. As in the two seeds above, two
    // bytes for the target stand before the reply.
    Seed("fuzz_ramdump_reply", "block", std::string(1, '\0') + "\x08" + Reply(std::vector<uint8_t>(64, 0x5A)));
}

// Transmit power messages with the raw words given, in the graph target's input layout: its
// integers are taken from the input's end, payloads from its front.
std::string TxPowerWords(const std::vector<uint32_t>& words)
{
    // The payload words stand here in reading order, four bytes each with the low byte first:
    // 0x7FFFFFFF becomes FF FF FF 7F.
    std::string front;
    std::string taken; // in the order the target takes the bytes from the end
    // Each word adds 4 bytes to the front and 23 to the part taken from the end, so two words make
    // a seed of 54 bytes. The additions below must keep the order and width in which the target
    // takes its values: one byte too many or too few shifts all that follow.
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i)
            front += static_cast<char>(word >> (8 * i));
        taken += '\x01';               // not a throughput sample
        taken += std::string(8, '\0'); // message number
        taken += '\0';                 // a time near now...
        taken += std::string(2, '\0'); // ...plus 0 ms
        taken += std::string(4, '\0'); // device time stamp
        taken += "\x01\x01\x0B";        // a signal id of the families without cores: 1000 + 11
        // Must equal the number of bytes the loop above put in front for this word, or the next
        // message would read its payload from the wrong place.
        taken += '\x04';               // payload bytes
        taken += "\x01\x01";            // full result blocks
        taken += '\x05';               // no reset
    }
    // Turning the whole string round makes the first byte noted the last byte of the seed, which
    // is the one taken first. The messages keep their order too: the first word's values are
    // nearest the end and its payload is nearest the front.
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
    // The 12 is the number of bytes in the literal. Without it the string would end at the second
    // byte, which is zero. A change to the literal needs a new count.
    Seed("fuzz_plotfeed", "mixed", std::string("\x01\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\x7F\x7F", 12) +
                                       std::string(120, '\x40'));
    // The largest positive and the most negative value that a signed 32-bit word can hold.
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
    // Only the first entry names its type, and the others are converted to it. The prefix "walk-"
    // keeps these logs apart from those Logs left in the scratch folder under the same names.
    for (const auto& [name, count, n] : {std::tuple{"three", 3, 16}, {"twenty", 20, 24}, {"big-records", 4, 900}}) {
        const std::string bytes = ReadFile(WriteLog(std::string("walk-") + name + ".otr", 100, count, n));
        // The chip byte is followed by the whole log, with its offset and header, while the
        // fuzz_trace_record seeds made in Logs carry only the records.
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
        // An opening brace marks the source as JSON text, which must first become a file for the
        // writer. Anything else is passed on as a folder path. The source must not be empty, since
        // its first character is read.
        if (source.front() == '{') {
            source = Scratch(std::string(image.name) + ".json");
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before the Python process opens it.
            std::ofstream(source) << image.source;
        }
        const std::string out = Scratch(std::string(image.name) + ".fs");
        // Whatever is read below must come from this run of the writer. Removing a file that does
        // not exist is no error.
        fs::remove(out);
        ProcessRequest request;
        request.argv = {"python3", writer, source, out};
        const ProcessResult run = CProcessRunner::Run(request);
        if (!run.Succeeded())
            throw std::runtime_error("make_image.py failed for " + source + ": " + run.err + run.error);
        Seed("fuzz_lfs_image", std::string(image.name) + ".fs", ReadFile(out));
        std::string listing, error;
        // Listing the image also proves that the system's own reader accepts it. If it does not,
        // the run stops here, though the image itself is already seeded.
        if (CLfsTool::Run({"-i", out, "-l", "-d", "/"}, listing, error) != 0)
            throw std::runtime_error("lfsutil cannot list " + out + ": " + error);
        // The text listing goes into the same corpus as the image it describes.
        Seed("fuzz_lfs_image", std::string(image.name) + ".listing", listing);
    }
}

void FilterFiles()
{
    // The rows mix filled and empty first fields and both values of the last one. The files below
    // hold all four rows, none at all and a single one.
    const std::vector<COmnitraceFilterFile::Row> rows = {
        {"PS", "MOD", "N1", 1}, {"L1", "MOD", "N2", 0}, {"", "M", "N3", 1}, {"", "M", "unknown", 1}};
    Seed("fuzz_filter_file", "rows.flt", COmnitraceFilterFile::Format(rows));
    Seed("fuzz_filter_file", "none.flt", COmnitraceFilterFile::Format({}));
    Seed("fuzz_filter_file", "one.flt", COmnitraceFilterFile::Format({{"", "M", "N3", 1}}));
}

// Makes a record whose index field repeats its number as text. Both times are fixed, so records
// differ only in number, description and message.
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
    // These fields hold what a CSV writer has to quote or escape: quotation marks, commas, a line
    // break inside a description and a message that is only a line end.
    Seed("fuzz_bookmark_file", "escaped.csv",
         CBookmarkFile::Format({Bookmark(7, "a \"quoted\", comma", "x, y"), Bookmark(9, "line\nbreak", "\r\n")}, 0, 9));
    Seed("fuzz_bookmark_file", "empty.csv", CBookmarkFile::Format({}, 0, 0));
    CCachedCsvLog::Rows rows;
    // Each row is stored under its own message number. Row 2 gets the PC time 14:10:20.252, UE
    // time 2000 and length 10, and the commas in its message have to survive as one field.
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
    // The first byte is a literal of its own because a hex escape takes in every hex digit after
    // it, and the A of AT is one: written together, \x05A would be the single byte 0x5A. The same
    // holds for the "bare-lf" seed below.
    Seed("fuzz_at_lines", "replies", "\x05" "AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n");
    // Ends with the prompt and no line end, so the last piece never becomes a complete line.
    Seed("fuzz_at_lines", "prompt", "\x11" "AT+CMGS=\"123\"\r\r\n> ");
    Seed("fuzz_at_lines", "bare-lf", "\x2a" "ATI\nMV220\nREVISION 1.0\nOK\n");
    // 5,000 characters come before the first line end, so a reader has to hold a long unfinished
    // line. The text starts with a std::string here, so the escape needs no split.
    Seed("fuzz_at_lines", "long", "\x07" + std::string(5000, 'A') + "\r\nERROR\r\n");
}

// Sources as `zirk-tool db-make` reads them: the samples and small ones of each chip type.
void DatabaseSources()
{
    // The JSON files are seeded unchanged, whereas Databases seeds the text built from such
    // sources.
    for (const char* sample : {"mv210", "mv220", "c1"})
        Seed("fuzz_database_source", std::string(sample) + ".json", ReadFile(g_source + "/samples/db/" + sample + ".json"));
    // The same content as the source "chip0" in Databases, here as the JSON itself.
    Seed("fuzz_database_source", "small.json", R"({"version": 1, "chip_type": 0, "messages": [{"id": "0x10",
        "module": "M", "name": "A", "level": "P_INFO", "format": "MVTEL_TRACE(\"%u\", x);"}],
        "enums": {"E": {"A": 1, "B": 2}}, "sig_structs": {"S": "T"}})");
}

// The search's flags byte (match case, whole word, expression, selector), keyword, NUL, text.
void SearchPatterns()
{
    // The target cuts at the first NUL, so the keyword must not contain one. In the flags, bit 0
    // is match case, bit 1 whole word, bit 2 expression, and the bits from 3 up choose the column.
    // So 3 is whole word with match case, 5 an expression with match case, and 8 the second
    // selector, the current column.
    const auto seed = [](const char* name, char flags, const std::string& keyword, const std::string& text) {
        Seed("fuzz_search_pattern", name, std::string(1, flags) + keyword + std::string(1, '\0') + text);
    };
    seed("plain", 0, "ready", "MV ready");
    seed("whole-word", 3, "MV ready", "  MV ready ");
    seed("expression", 4, "state [0-9]+", "dump handshake (serial), state 12");
    seed("expression-case", 5, "^HARDFAULT pc=0x[0-9A-F]{8}", "HARDFAULT pc=0x0800ABCD lr=0x1");
    // The repeated group has to go through all 600 letters before it meets the c, which makes this
    // a long match for an expression engine.
    seed("expression-long", 4, "(a|b)*c", std::string(600, 'a') + "c");
    // Keyword and text differ only in the case of letters outside ASCII, and match case is off.
    seed("current-column", 8, "ÄÖ", "größe äö");
}

// The remote service's requests, as its table of cases sends them; the first byte is the
// capture state the target starts in (0 stopped, 1 capturing, 2 paused).
void RelayRequests()
{
    // Both texts are pasted in unescaped, so they must already be valid inside a JSON string. That
    // also lets "not-utf8" send raw bytes that an encoder would refuse or change.
    const auto setting = [](const std::string& action, const std::string& option = {}) {
        return R"({"action":")" + action + R"(","option":")" + option + R"("})";
    };
    const auto request = [](const std::vector<std::string>& settings) {
        std::string text = R"({"settings":[)";
        // The comma goes before every setting but the first. An empty list gives an empty settings
        // array.
        for (size_t i = 0; i < settings.size(); ++i)
            text += (i ? "," : "") + settings[i];
        return text + "]}";
    };
    // The rows written as raw text instead of through the two helpers are those the helpers cannot
    // make: options that are objects, broken JSON and other shapes of the document. In
    // "save-odd-path" the literal is split before "de", because d and e are hex digits and would
    // be drawn into the escape.
    const struct {
        const char* name;
        char state;
        std::string text;
    } requests[] = {
        {"start-twice", 0, request({setting("START"), setting("START")})},
        {"stop-twice", 1, request({setting("stop"), setting("stop")})},
        {"pause-pause-stop", 1, request({setting("pause"), setting("pause"), setting("stop")})},
        {"save-odd-path", 1, request({setting("save", "rel dir/\xc3\xbcn\xc3\xaf c\xc3\xb3" "de/log 1.otr")})},
        {"save-repeated", 1, request({setting("save", "a.zip"), setting("save", "b.zip"), setting("nothing"),
                                      setting("save", "c.zip")})},
        {"updatedb-twice", 0, request({setting("updatedb", "/db/reports.txt"), setting("updatedb", "/db/reports.txt")})},
        {"opensavecsv", 0, request({setting("opensavecsv", "/l/a b.otr||out/x||y.csv")})},
        {"opensavecsv-bad", 0, request({setting("opensavecsv", "||out.csv"), setting("opensavecsv", "a.otr out.csv")})},
        {"setuart", 0, R"({"settings":[{"action":"setuart","option":{"com":"3","baudrate":115200}},)"
                       R"({"action":"setuart","option":"COM3"}]})"},
        {"setsavesizeanddir", 0, R"({"settings":[{"action":"setsavesizeanddir","option":{"size":19,"dir":"/s"}},)"
                                 R"({"action":"setsavesizeanddir","option":{"size":"20","dir":"/s 20"}},)"
                                 R"({"action":"setsavesizeanddir","option":{"size":1000,"dir":"rel"}},)"
                                 R"({"action":"setsavesizeanddir","option":{"size":"1001MB","dir":"/s"}},)"
                                 R"({"action":"setsavesizeanddir","option":{"size":500}},)"
                                 R"({"action":"setsavesizeanddir","option":"500"}]})"},
        {"savecallflowtotxt-capturing", 1, request({setting("savecallflowtotxt", "/t/flow.txt")})},
        {"savecallflowtotxt-paused", 2, request({setting("savecallflowtotxt"), setting("savecallflowtotxt", "flow.txt")})},
        {"savepcapdata", 1, request({setting("savepcapdata", "/"), setting("savepcapdata", "/new/x.pcap")})},
        {"unknown-command", 0, request({setting("format-disk", "/")})},
        {"not-json", 0, R"({"settings":[{"action":"start")"},
        {"an-array", 0, R"([{"action":"start"}])"},
        {"no-settings", 0, R"({"action":"start"})"},
        {"action-object", 0, R"({"settings":[{"action":{"word":"stop"}},{"action":"start"}]})"},
        {"settings-object", 0, R"({"settings":{"a":{"action":"start"},"b":1}})"},
        {"nested", 0, std::string(200, '[') + std::string(200, ']')},
        {"not-utf8", 0, request({setting("save", "a\xff\xc3.zip")})},
        {"zero-byte", 0, request({setting("start")}) + std::string(1, '\0') + request({setting("stop")})},
        {"every-word", 2, request({setting("start"), setting("stop"), setting("save", "s.zip"),
                                   setting("updatedb", "d.txt"), setting("opensavecsv", "a||b"),
                                   setting("setuart"), setting("setsavesizeanddir"), setting("pause"),
                                   setting("savecallflowtotxt", "f.txt"), setting("savepcapdata", "p.pcap")})},
    };
    for (const auto& r : requests)
        Seed("fuzz_relay_request", r.name, std::string(1, r.state) + r.text);
    // More commands than the queue holds, and options of every JSON type.
    Seed("fuzz_relay_request", "beyond-the-queue", std::string(1, '\0') + request(std::vector<std::string>(70, setting("pause"))));
    // Starts paused. Besides the option types, the list has an action that is a number, a setting
    // without an action and a null in place of a setting.
    Seed("fuzz_relay_request", "option-types",
         std::string(1, '\2') + R"({"settings":[{"action":"save","option":12.5},{"action":"updatedb","option":true},)"
                                 R"({"action":"savepcapdata","option":[1,2]},{"action":"setuart","option":{"com":-4,"baudrate":"9x"}},)"
                                 R"({"action":7},{"option":"x"},null,{"action":"opensavecsv","option":null}]})");
}

// Runs a program of ours; its standard output. Throws when it fails.
std::string RunWriter(const std::vector<std::string>& argv, const std::string& input = {})
{
    ProcessRequest request;
    request.argv = argv;
    // The input reaches the program on its standard input; most callers give none.
    request.stdinData = input;
    const ProcessResult result = CProcessRunner::Run(request);
    // The message names the program and its first argument, so argv needs at least two entries.
    if (!result.Succeeded())
        throw std::runtime_error(argv[0] + " " + argv[1] + " failed: " + result.err + result.error);
    return result.out;
}

// Audio images written by zirk-tool audio-nvm make (the shipped default and small specs) and
// by the image tests' python writer; a cut and a re-summed copy of the default.
void AudioImages()
{
    const std::string tool = g_program + "/zirk-tool";
    const std::string image = Scratch("image.nvm");
    // All images made by the tool go to this one path, so each is read back before the next run
    // writes over it.
    RunWriter({tool, "audio-nvm", "make", g_source + "/samples/audio/AudioDefault.json", image});
    const std::string shipped = ReadFile(image);
    Seed("fuzz_audio_image", "default.nvm", shipped);
    // Three bytes are missing at the end, while the rest of the image still describes the full
    // size.
    Seed("fuzz_audio_image", "default-cut.nvm", shipped.substr(0, shipped.size() - 3));
    std::string resummed = shipped;
    // Exclusive-or with a value that is not zero always changes the byte, whatever the default
    // image holds there. Only byte 34 differs and the size stays, so the image must have at least
    // 35 bytes.
    resummed[34] = static_cast<char>(resummed[34] ^ 0x5A);
    Seed("fuzz_audio_image", "default-checksum.nvm", resummed);
    // The specs go to the edges of the format: no cells, an empty value, a cell with no value at
    // all, a name of exactly 32 bytes and a value of 510 hex digits, which is 255 bytes.
    const struct {
        const char* name;
        std::string spec;
    } specs[] = {
        {"empty", R"({"name": "empty", "cells": []})"},
        {"codec-modes", R"({"name": "codec", "version": 2, "cells": [{"type": "0x000500", "value": "01 02"},
            {"type": "0x010500", "value": "03"}, {"type": "0x020500", "value": ""}, {"type": "0x0F0500"}]})"},
        {"speech-modes", R"({"name": "speech", "flag": 90, "cells": [{"type": "0x000300", "value": "0102"},
            {"type": "0x050300", "value": "0304"}, {"type": "0x0A0301", "value": "05"}, {"type": "0xFFFFFF", "value": "06"}]})"},
        {"long-value", R"({"name": "a name of thirty-two bytes, full", "cells": [{"type": 1792, "value": ")" +
                           std::string(510, 'A') + R"("}]})"},
    };
    for (const auto& s : specs) {
        const std::string spec = fuzzsupport::Folder().Put("spec.json", s.spec);
        RunWriter({tool, "audio-nvm", "make", spec, image});
        Seed("fuzz_audio_image", std::string(s.name) + ".nvm", ReadFile(image));
    }
    const std::string folder = Scratch("py-images");
    fs::create_directories(folder);
    // The 16 passed here is the number of images and must match the loop below, which reads
    // py-0.nvm to py-15.nvm. A missing file would read as empty and be seeded so.
    RunWriter({"python3", g_source + "/AudioBench/tests/tlv_image.py", "write", "7", "16", folder});
    for (int n = 0; n < 16; ++n)
        Seed("fuzz_audio_image", "py-" + std::to_string(n) + ".nvm", ReadFile(folder + "/py-" + std::to_string(n) + ".nvm"));
}

// A file cut short, as a copy interrupted leaves it: at half its size and one byte short.
void CutCopies(const std::string& target, const std::string& name, const std::string& bytes)
{
    // From 8 bytes on, the two copies differ: 8 bytes give one of 4 and one of 7. Shorter files
    // get no copies.
    if (bytes.size() < 8)
        return;
    Seed(target, name + "-half.bin", bytes.substr(0, bytes.size() / 2));
    Seed(target, name + "-short.bin", bytes.substr(0, bytes.size() - 1));
}

// The exception record with its stack in slot 1, for every platform word the parser knows
// (and one it does not), each exception mode and a mask it refuses.
void StackRecords(const std::string& dump)
{
    std::string record = dump.substr(0, 1024);
    // A dump shorter than 1,024 bytes is filled up with zeros, so the offsets written to below
    // always exist.
    record.resize(1024, '\0');
    // Works on a fresh copy each time, so every seed differs from the base record in one field
    // only. The value is written low byte first, and width says how many of its bytes.
    const auto with = [&](size_t at, uint32_t value, size_t width) {
        std::string copy = record;
        for (size_t i = 0; i < width; ++i)
            copy[at + i] = static_cast<char>(value >> (8 * i));
        return copy;
    };
    // The 18 is where the first slot's data begins: 2 bytes of mask and four slot entries of 4
    // bytes. That puts the mode at byte 24 and the platform word at bytes 26 to 29.
    constexpr size_t kMode = 18 + 6, kPlatform = 18 + 8;
    // The words 0xAA012013 and 0xAA019527 are not listed because the "stack-slot1" and
    // "stack-slot3" dumps carry them, written in decimal, and ExceptDumps seeds both records
    // unchanged. The last word is the unknown one.
    for (uint32_t platform : {0xAA010129u, 0xAF010129u, 0xAF012013u, 0xCA010129u, 0xCF010129u, 0xCF012013u,
                              0xCA012013u, 0xAF019527u, 0xCA019527u, 0xCF019527u, 0x12345678u}) {
        char name[32];
        std::snprintf(name, sizeof name, "platform-%08x", platform);
        Seed("fuzz_dump_stack", name, with(kPlatform, platform, 4));
    }
    // Mode 1 is left out because the base record already has it.
    for (uint32_t mode : {0u, 2u, 3u})
        Seed("fuzz_dump_stack", "mode-" + std::to_string(mode), with(kMode, mode, 1));
    Seed("fuzz_dump_stack", "mask-bit-4", with(0, 0x0018, 2));
    // The base record's mask is 15. With 7 the fourth slot is no longer marked as present, though
    // its entry and data are still there.
    Seed("fuzz_dump_stack", "mask-bits-0-2", with(0, 0x0007, 2));
    // Byte 8 is the length of the second slot: past the mask, the first slot's entry and the
    // second slot's identifier. 65,535 reaches far beyond the 1,024 bytes of the record.
    Seed("fuzz_dump_stack", "slot-lengths-beyond", with(2 + 4 + 2, 0xFFFF, 2));
    Seed("fuzz_dump_stack", "record-short", record.substr(0, 300));
}

// Writes the files of JSON descriptions with one of the dump tests' generators; each
// description names its output "out" in the scratch folder. Their bytes, in order.
std::vector<std::string> Generated(const std::string& script,
                                   const std::vector<std::pair<std::string, std::string>>& descriptions)
{
    // The generator gets one JSON array on its standard input. Each description must be an object
    // with at least one member: its opening brace is dropped and the output path put in front, so
    // {"size":64} becomes {"out":"...","size":64}. An empty list of descriptions would leave the
    // array without its opening bracket.
    std::string list;
    std::vector<std::string> paths;
    for (const auto& [name, d] : descriptions) {
        paths.push_back(Scratch(name + ".bin"));
        list += std::string(list.empty() ? "[" : ",") + R"({"out":")" + paths.back() + "\"," + d.substr(1);
    }
    RunWriter({"python3", g_source + "/ZIRK/core/tests/dump/" + script}, list + "]");
    std::vector<std::string> files;
    // Read in the order of the descriptions, so callers can match file i with description i.
    for (const std::string& path : paths)
        files.push_back(ReadFile(path));
    return files;
}

// RAM dumps with their heap trace trailer: plain images and containers from the generator,
// and the container the capture's writer (CFileSaver) makes.
void HeapDumps()
{
    // A 2 x 2 control table at 0x1008 whose words point into the image; nodes from 0x1800.
    const std::string table = "[4104,4352],[4108,4352],[4112,4352],[4116,4351]";
    // The words frame the blocks of the first two nodes. For the block at 256 with length 16 they
    // lie at 240, 16 bytes before it, and at 272, right behind it. For the block at 512 with
    // length 18 they lie at 496 and at 532, since 18 is rounded up to 20. The third node's block
    // at 768 has none.
    const std::string guards = "[240,3199069613],[272,3735936687],[496,3199069613],[532,3735936687]";
    const std::string nodes = R"([6144,256,16385,16,"TaskB"],[6168,512,16401,18,"Alpha"],[6192,768,0,8,""])";
    // The record in "plain" fits the texts above: 4096 + 8 is 4104, where the table starts, and 3
    // nodes start at 6144. Change one and the other must follow. The "beyond" rows claim more than
    // the image holds, such as 4,000 records where one is written. "container-bad-cell" declares
    // 99,999 bytes for a cell of 512 and 7 cells where there is one.
    const std::vector<std::pair<std::string, std::string>> dumps = {
        {"plain", R"({"form":"plain","size":8192,"words":[)" + table + "," + guards + R"(],"nodes":[)" + nodes +
                      R"(],"records":[[2,2,8,4096,3,6144]]})"},
        {"plain-no-flag", R"({"form":"plain","size":8192,"words":[)" + table + R"(],"nodes":[)" + nodes +
                              R"(],"records":[[2,2,8,4096,3,6144]],"trailer":false})"},
        {"plain-empty", R"({"form":"plain","size":64,"records":[]})"},
        {"plain-count-beyond", R"({"form":"plain","size":4096,"records":[[1,1,0,1024,2,2048]],"count":4000})"},
        {"plain-nodes-beyond", R"({"form":"plain","size":4096,"words":[[1024,1024]],"records":[[1,1,0,1024,900,3000]]})"},
        {"container", R"({"form":"container","cells":[{"start":268435456,"length":2048,"region":1,"load":268435456},)"
                          R"({"start":536870912,"length":256,"region":2,"load":536870912}],)"
                          R"("words":[[268435696,3199069613],[268435728,3735936687],[536870912,536870912]],)"
                          R"("nodes":[[268437248,268435712,16385,16,"Cell"]],)"
                          R"("records":[[1,1,0,536870912,1,268437248]]})"},
        {"container-bad-cell", R"({"form":"container","cells":[{"start":4096,"length":512,"magic":1,"declared":99999}],)"
                                   R"("records":[[1,1,0,4096,1,4352]],"cellcount":7})"},
    };
    const std::vector<std::string> files = Generated("make_heap_dump.py", dumps);
    for (size_t i = 0; i < files.size(); ++i) {
        Seed("fuzz_dump_memory", dumps[i].first + ".bin", files[i]);
        CutCopies("fuzz_dump_memory", dumps[i].first, files[i]);
    }
    // An empty path is how this writer reports failure. The file is removed again once its bytes
    // are in the corpus.
    const std::string saved = zirktest::WriteSavedHeapContainer(fuzzsupport::Folder().Path());
    if (saved.empty())
        throw std::runtime_error("the RAM dump writer failed in " + fuzzsupport::Folder().Path());
    Seed("fuzz_dump_memory", "saver.bin", ReadFile(saved));
    fs::remove(saved);
}

// Exception-information dumps from the generator: sections raw and typed, a cut file, data
// beyond the end, omnitrace data; their first 1,024 bytes are the stack target's records.
void ExceptDumps()
{
    // The extra text goes in before the closing braces and so has to begin with a comma. The
    // offsets 512, 640 and 768 are those of the three sections below, and the two places must be
    // changed together.
    const auto key = [](const std::string& extra) {
        return R"({"id": 4, "key": {"mode": 1, "phy": [512, 40], "ps": [640, 60], "cust": [768, 40])" + extra + "}}";
    };
    const std::string hex16 = "000102030405060708090a0b0c0d0e0f";
    const std::string sections = R"({"at": 512, "mask": 1, "slots": [{"id": 16, "hex": ")" + hex16 + R"("}]},
        {"at": 640, "mask": 3, "slots": [{"id": 20, "hex": "0102030405060708"}, {"id": 36, "hex": "01"}]},
        {"at": 768, "mask": 3, "slots": [{"id": 28, "hex": "02"}, {"id": 24, "hex": ")" + hex16 + R"("}]})";
    // The order matters, because StackRecords gets one of these by its index. In "cut" the file
    // ends at 700, exactly where the 60 bytes from 640 end, so the section at 768 is missing. In
    // "omnitrace" the data runs from 1024 for 200 bytes and stays within the size of 1,400.
    const std::vector<std::pair<std::string, std::string>> dumps = {
        {"sections", R"({"sections": [{"at": 0, "mask": 5, "slots": [)" + key("") +
                         R"(, {"id": 4660, "hex": "ffff", "declared": 9999}, {"id": 5, "hex": ")" + hex16 + R"("}]},)" +
                         sections + "]}"},
        {"cut", R"({"sections": [{"at": 0, "mask": 1, "slots": [)" + key("") + "]}," + sections + R"(], "cut": 700})"},
        {"no-phy", R"({"sections": [{"at": 0, "mask": 1, "slots": [{"id": 4, "key": {"mode": 2}}]}]})"},
        {"declared-beyond", R"({"sections": [{"at": 0, "mask": 3, "slots": [)" + key("") +
                                R"(, {"id": 8, "hex": "0102", "declared": 60000}]},)" + sections + "]}"},
        {"omnitrace", R"({"sections": [{"at": 0, "mask": 1, "slots": [)" +
                          key(R"(, "omnitrace": 1, "start": 1024, "pos": 1100, "length": 200)") + "]}," + sections +
                          R"(], "bytes": [[1024, "0300aabbccdd11223344"]], "size": 1400})"},
        {"stack-slot1", R"({"sections": [{"at": 0, "mask": 15, "slots": [{"id": 4, "key": {"mode": 1,
            "platform": 2852200467, "exception": 4198400}}, {"id": 8, "hex": ")" +
                            std::string(8, '0') + "81000000" + std::string(8, '0') + "35124000" + std::string(608, 'f') +
                            R"("}, {"id": 12, "hex": "0000000000000000"}, {"id": 16, "hex": ")" + std::string(256, '1') +
                            R"("}]}]})"},
        {"stack-slot3", R"({"sections": [{"at": 0, "mask": 15, "slots": [{"id": 4, "key": {"mode": 2,
            "platform": 2852230439, "exception": 4198400}}, {"id": 8, "hex": ")" + std::string(640, '0') +
                            R"("}, {"id": 12, "hex": "0000000000000000"}, {"id": 16, "hex": "21000000ffffff0f)" +
                            std::string(240, '3') + R"("}]}]})"},
    };
    const std::vector<std::string> files = Generated("make_except_dump.py", dumps);
    for (size_t i = 0; i < files.size(); ++i) {
        Seed("fuzz_except_info", dumps[i].first + ".bin", files[i]);
        CutCopies("fuzz_except_info", dumps[i].first, files[i]);
        // A file shorter than 1,024 bytes is taken whole, so some stack records are short.
        Seed("fuzz_dump_stack", dumps[i].first + ".bin", files[i].substr(0, 1024));
    }
    // Index 5 is "stack-slot1", whose mode 1 and mask 15 StackRecords takes as its base. A
    // description added before it moves the index.
    StackRecords(files[5]);
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own name counts as the first argument, so three folders make four. Wrong usage
    // returns 2, to tell it from a failed writer, which returns 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds <source folder> <corpus folder> <program folder>\n");
        return 2;
    }
    g_source = argv[1];
    g_corpus = argv[2];
    g_program = argv[3];
    // The first exception ends the run and the writers after it are not called. Seeds written so
    // far stay, and a rerun passes over them and adds the rest.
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
        RelayRequests();
        AudioImages();
        HeapDumps();
        ExceptDumps();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
