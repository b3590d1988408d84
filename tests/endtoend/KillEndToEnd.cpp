// ZIRK killed while it records: each round plays a fresh simulator (its seed printed) on a
// pseudo-terminal for slot 0, starts ZIRK online from a scratch program folder that holds the
// capture peer, and once the Logger records kills it with SIGKILL after a delay drawn from the
// round's seed. What the kill left must read back whole:
//   - every log of the round lists with the tool (the one being written after `log repair`), its
//     device-0 trace messages are one run of the seed's stream with at most the last record lost,
//     and its index agrees with it (the open one's may be rebuilt);
//   - the raw stream files of the round's logs decode to a run of the same stream, with at most
//     a partial frame at the end, and each throughput file holds whole samples that add up to at
//     most its stream file's size;
//   - the configuration parses as XML, and the next start leaves no replacement temporary behind
//     and logs no warning or error about the killed files.
// The tool's checks run on a copy, so that the next start finds the files as the kill left them.
//
// ZIRK_KILL_SEED=<seed> replays one round; ZIRK_KILL_RUN=<seed> replays a whole run.
#include "CDevsimProcess.h"
#include "CFrameDecoder.h"
#include "CTraceGenerator.h"
#include "EndToEndSupport.h"
#include "GeneratedLogSupport.h"

#include "platform/CProcessRunner.h"
#include "platform/CReplacingFile.h"
#include "storage/COmnitraceFile.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
// The rounds stop early when the next one might end past this.
constexpr auto kRoundBudget = 105s;
constexpr int kRate = 5000;                 // messages a second: logs of 1 MiB change every few seconds
constexpr int kMaxDelayMs = 4000;           // the kill comes this long at most after the Logger records
constexpr size_t kStreamLimit = 200'000;    // a run is looked for this far into the seed's stream

const fs::path kProgram = ZIRK_PROGRAM_DIR;

// The seed's stream as the simulator sends it: its ready message, then the generator's messages.
class SeedStream {
public:
    explicit SeedStream(uint32_t seed) : m_catalog(genlog::Catalog()), m_generator(m_catalog, seed)
    {
        std::string error;
        EXPECT_TRUE(m_generator.SetMix(CTraceGenerator::kDefaultMix, error)) << error;
        m_ready = CTraceGenerator::Compose(m_catalog->Chip(), *m_catalog->Tables().GetRecord(m_catalog->ReadyId()), {});
    }

    const std::string& Ready() const { return m_ready; }
    // One of the device's answers to the workstation's commands (the version, log control):
    // a message of the kind the workstation acts on, which the stream itself never holds.
    bool IsAnswer(const std::string& data) const
    {
        for (const CSimCatalog::Entry& entry : m_catalog->Entries()) {
            const size_t header = CTraceGenerator::Compose(m_catalog->Chip(), *entry.record, {}).size();
            if (!entry.control || data.size() < header)
                continue;
            const std::string composed =
                CTraceGenerator::Compose(m_catalog->Chip(), *entry.record, std::string(data.size() - header, '\0'));
            if (data.compare(0, header, composed, 0, header) == 0)
                return true;
        }
        return false;
    }
    // The generator's message at the index, made when first asked for.
    const std::string& At(size_t index)
    {
        SimMessage message;
        while (m_made.size() <= index) {
            m_generator.Next(message);
            m_made.push_back(std::move(message.data));
        }
        return m_made[index];
    }

private:
    std::shared_ptr<const CSimCatalog> m_catalog;
    CTraceGenerator m_generator;
    std::string m_ready;
    std::vector<std::string> m_made;
};

// Follows messages through the seed's stream: the ready message may come first, then each must
// be the stream's next one. Where the run begins is open while its messages so far stand at
// more than one place (messages without arguments repeat).
class RunFollower {
public:
    explicit RunFollower(SeedStream& stream) : m_stream(stream) {}

    // Empty while the message continues the run, else what is wrong.
    std::string Take(const std::string& data)
    {
        ++m_taken;
        if (data != m_stream.Ready() && m_stream.IsAnswer(data)) {
            ++m_answers;
            return {};
        }
        if (m_starts.empty() && m_length == 0) {
            if (data == m_stream.Ready())
                return m_taken == 1 ? std::string() : "the ready message inside the run";
            for (size_t i = 0; i < kStreamLimit; ++i)
                if (m_stream.At(i) == data)
                    m_starts.push_back(i);
            m_length = 1;
            return m_starts.empty() ? "a message that is not in the seed's stream" : "";
        }
        std::vector<size_t> kept;
        for (size_t start : m_starts)
            if (m_stream.At(start + m_length) == data)
                kept.push_back(start);
        if (kept.empty())
            return Wrong(data);
        m_starts = std::move(kept);
        ++m_length;
        return {};
    }

    // The stream's messages taken so far, first to last.
    std::string Span() const
    {
        return (m_starts.empty() ? std::string("none")
                                 : std::to_string(m_starts.front()) + " to " +
                                       std::to_string(m_starts.front() + m_length - 1)) +
               (m_answers ? " (and " + std::to_string(m_answers) + " answers to the workstation)" : "");
    }

private:
    std::string Wrong(const std::string& data)
    {
        const size_t next = m_starts.front() + m_length;
        for (size_t back = 0; back < next; ++back)
            if (m_stream.At(back) == data)
                return "message " + std::to_string(back) + " of the stream again after " + std::to_string(next - 1);
        for (size_t ahead = next + 1; ahead < next + 100000; ++ahead)
            if (m_stream.At(ahead) == data)
                return "messages " + std::to_string(next) + " to " + std::to_string(ahead - 1) + " of the stream skipped";
        return "a message that is not the stream's next (" + std::to_string(next) + ")";
    }

    SeedStream& m_stream;
    std::vector<size_t> m_starts; // where the run may begin
    size_t m_length = 0;
    size_t m_taken = 0;
    size_t m_answers = 0;
};

std::vector<fs::path> FilesWith(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A log's raw stream files in order: "<title>.bin", "<title>_1.bin", ...
std::vector<fs::path> DumpsOf(const fs::path& dumps, const fs::path& log)
{
    std::vector<fs::path> files;
    const std::string title = log.stem().string();
    for (int given = 0;; ++given) {
        const fs::path bin = dumps / (given == 0 ? title + ".bin" : title + "_" + std::to_string(given) + ".bin");
        if (!fs::exists(bin))
            return files;
        files.push_back(bin);
    }
}

struct LogFacts {
    bool unfinished = false;
    uint64_t records = 0;
    std::string numbers;
};

LogFacts Facts(const fs::path& log)
{
    const ProcessResult info = endtoend::Tool(kProgram, {"log", "info", log.string()});
    EXPECT_TRUE(info.Succeeded()) << log << ": " << info.err;
    LogFacts facts;
    facts.unfinished = endtoend::ToolField(info.out, "state") != "finished";
    facts.records = std::strtoull(endtoend::ToolField(info.out, "records").c_str(), nullptr, 10);
    facts.numbers = endtoend::ToolField(info.out, "numbers");
    return facts;
}

// A log reads whole: the one being written repairs with its repair line alone, keeping every
// whole record; it then lists with the tool.
void CheckLogReads(const fs::path& log, bool open)
{
    const LogFacts before = Facts(log);
    EXPECT_TRUE(open || !before.unfinished) << log << " was finished before the kill";
    if (before.unfinished) {
        const ProcessResult repair = endtoend::Tool(kProgram, {"log", "repair", log.string()});
        EXPECT_TRUE(repair.Succeeded()) << log << ": " << repair.err;
        EXPECT_EQ(repair.out.rfind("repaired: header offset ", 0), 0u) << repair.out;
        EXPECT_EQ(repair.err, "") << log << ": the repair says nothing worse than its line";
        const LogFacts after = Facts(log);
        EXPECT_FALSE(after.unfinished) << log << " after the repair";
        EXPECT_EQ(after.records, before.records) << log << ": the repair keeps every whole record";
        std::printf("  %s: repaired, %llu records\n", log.filename().c_str(),
                    static_cast<unsigned long long>(after.records));
    }
    const ProcessResult list = endtoend::Tool(kProgram, {"log", "list", log.string()});
    EXPECT_TRUE(list.Succeeded()) << log << ": " << list.err;
    EXPECT_EQ(endtoend::ListedRecords(list.out), Facts(log).records) << log << ": every record listed";
}

// Local wall-clock time as the tool prints it: "yyyy-mm-dd hh:mm:ss.mmm", which orders as text.
std::string WallTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}

// When a round's capture ran: from before ZIRK started to the kill.
struct CaptureTime {
    std::string started;
    std::string killed;
};

// The repaired header says what the records say, not when it was repaired: its creation time
// lies within the capture (the first record's, or the Logger's own when its header was
// written), and device 0 carries the Logger's text.
void CheckRepairedHeader(const fs::path& log, const CaptureTime& capture)
{
    const ProcessResult info = endtoend::Tool(kProgram, {"log", "info", log.string()});
    const std::string created = endtoend::ToolField(info.out, "created");
    if (endtoend::ToolField(info.out, "records") == "0")
        return; // no record to take them from
    EXPECT_TRUE(capture.started <= created && created <= capture.killed)
        << log << ": created " << created << ", the capture ran from " << capture.started << " to " << capture.killed;
    EXPECT_NE(info.out.find("device 0: value 1, text \"UE0\""), std::string::npos) << log << "\n" << info.out;
}

// The index covers the log's numbers; the open log's may be rebuilt by the tool.
void CheckIndex(const fs::path& log, bool open)
{
    const fs::path lif = fs::path(log).replace_extension(".lif");
    const std::string numbers = Facts(log).numbers;
    const ProcessResult info = endtoend::Tool(kProgram, {"index", "info", lif.string()});
    if (info.Succeeded() && endtoend::ToolField(info.out, "numbers") == numbers)
        return;
    EXPECT_TRUE(open) << lif << " of a finished log disagrees with it: " << info.out << info.err;
    const ProcessResult build = endtoend::Tool(kProgram, {"index", "build", log.string()});
    EXPECT_TRUE(build.Succeeded()) << log << ": " << build.err;
    const ProcessResult rebuilt = endtoend::Tool(kProgram, {"index", "info", lif.string()});
    EXPECT_EQ(endtoend::ToolField(rebuilt.out, "numbers"), numbers) << lif << " rebuilt: " << rebuilt.out << rebuilt.err;
    std::printf("  %s: index rebuilt\n", lif.filename().c_str());
}

// The device-0 trace messages of the logs, in order, continue one run of the stream; their count.
uint64_t CheckLogMessages(const std::vector<fs::path>& logs, SeedStream& stream)
{
    RunFollower run(stream);
    uint64_t total = 0;
    for (const fs::path& log : logs) {
        COmnitraceFile file;
        if (!file.Open(log.string(), 0, 0, 1)) {
            ADD_FAILURE() << log << ": " << file.GetLastErrorText();
            return total;
        }
        auto message = std::make_shared<CZIRKMessage>();
        uint64_t taken = 0;
        while (file.GetNextMessage(message)) {
            if (message->GetStoredDevice() != 0 || message->GetProtocol() != 1)
                continue;
            const std::string data(reinterpret_cast<const char*>(message->GetRawData()), message->GetDataLength());
            const std::string wrong = run.Take(data);
            if (!wrong.empty()) {
                ADD_FAILURE() << log << ": record " << message->GetMessageNumber() << ": " << wrong << " (run so far "
                              << run.Span() << ")";
                return total;
            }
            ++taken;
        }
        total += taken;
    }
    // A kill within the writer's first second may find no record on disk yet.
    std::printf("  logs: the stream's messages %s\n", run.Span().c_str());
    return total;
}

// Whole samples whose values (bytes received) add up to at most the stream file's size.
void CheckThroughput(const fs::path& bin)
{
    const fs::path tdf = fs::path(bin).replace_extension(".tdf");
    const uintmax_t size = fs::file_size(tdf);
    EXPECT_GE(size, CThroughputFile::kHeaderSize) << tdf;
    EXPECT_EQ((size - CThroughputFile::kHeaderSize) % RWTSPt::kSize, 0u) << tdf << ": " << size << " bytes";
    CThroughputFile file;
    ASSERT_TRUE(file.Open(tdf.string(), CFile::modeRead | CFile::shareDenyNone)) << file.GetLastErrorText();
    uint64_t total = 0;
    for (uint64_t i = 0, count = file.GetCount(); i < count; ++i) {
        RWTSPt sample;
        file.ReadPT(sample);
        total += sample.m_value;
    }
    EXPECT_LE(total, fs::file_size(bin)) << tdf << ": the samples add up to more than " << bin << " holds";
}

// The raw stream files decode to a run of the stream; only the last frame may be cut short.
void CheckDumps(const std::vector<fs::path>& files, SeedStream& stream)
{
    RunFollower run(stream);
    std::string wrong;
    uint64_t messages = 0;
    CFrameDecoder decoder([&](const CLinkFrame& frame) {
        if (!frame.IsMessage() || frame.code != 1 || !wrong.empty())
            return;
        ++messages;
        wrong = run.Take(std::string(reinterpret_cast<const char*>(frame.data), frame.length));
    });
    for (const fs::path& bin : files) {
        const std::string bytes = endtoend::ReadFile(bin);
        decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(wrong, "") << bin << ": trace message " << messages << " (run so far " << run.Span() << ")";
        wrong.clear();
        CheckThroughput(bin);
    }
    const CFrameDecoder::Stats stats = decoder.GetStats();
    EXPECT_EQ(stats.corruptFrames, 0u);
    EXPECT_EQ(stats.skippedBytes, 0u) << "bytes outside frames";
    EXPECT_LT(decoder.Pending(), CLinkFrame::kOverhead + CLinkFrame::kMaxMessageData) << "at most one frame cut short";
    std::printf("  raw stream: %llu frames, the stream's messages %s, %zu bytes of a last frame\n",
                static_cast<unsigned long long>(stats.frames), run.Span().c_str(), decoder.Pending());
}

// The configuration parses as XML.
void CheckConfig(const fs::path& config)
{
    ProcessRequest parse;
    parse.argv = {ZIRK_PYTHON, "-c", "import sys, xml.etree.ElementTree as tree; tree.parse(sys.argv[1])",
                  config.string()};
    const ProcessResult parsed = CProcessRunner::Run(parse);
    EXPECT_TRUE(parsed.Succeeded()) << config << " does not parse: " << parsed.err;
}

std::vector<fs::path> Temporaries(const fs::path& data)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data, error))
        if (CReplacingFile::IsTempName(entry.path().filename().string()))
            found.push_back(entry.path());
    return found;
}

// What a kill left, for the start after it.
struct KillLeft {
    std::vector<std::string> names; // the killed files' names without extension
    std::vector<fs::path> temporaries;
};

// The start after a kill removed the temporaries the kill left and names none of the killed
// files in a warning or worse.
void CheckStartAfterKill(endtoend::ZirkChild& zirk, const KillLeft& left)
{
    for (const fs::path& temporary : left.temporaries)
        EXPECT_FALSE(fs::exists(temporary)) << temporary << " remains after the next start";
    std::istringstream lines(zirk.Log());
    for (std::string line; std::getline(lines, line);) {
        const bool bad = line.find(" WARNING: ") != std::string::npos || line.find(" ERROR: ") != std::string::npos ||
                         line.find(" FATAL: ") != std::string::npos;
        for (const std::string& name : left.names)
            EXPECT_FALSE(bad && line.find(name) != std::string::npos) << "the next start: " << line;
    }
}

// The copy's logs and raw stream files checked against the seed's stream; the trace messages
// its logs hold.
uint64_t CheckCopy(const fs::path& copy, uint32_t seed, const CaptureTime& capture)
{
    const std::vector<fs::path> logs = FilesWith(copy / "omni_data", ".otr");
    if (logs.empty()) {
        ADD_FAILURE() << "the round left no log";
        return 0;
    }
    std::vector<fs::path> dumps;
    for (const fs::path& log : logs) {
        const bool open = log == logs.back();
        const bool unfinished = Facts(log).unfinished;
        CheckLogReads(log, open);
        if (unfinished)
            CheckRepairedHeader(log, capture);
        CheckIndex(log, open);
        const std::vector<fs::path> own = DumpsOf(copy / "RecvDump", log);
        EXPECT_FALSE(own.empty()) << "no raw stream file of " << log;
        dumps.insert(dumps.end(), own.begin(), own.end());
    }
    SeedStream stream(seed);
    const uint64_t recorded = CheckLogMessages(logs, stream);
    CheckDumps(dumps, stream);
    return recorded;
}

// The files a round wrote, copied beside the data folder.
fs::path CopyRound(const fs::path& data, const std::vector<fs::path>& logs, const fs::path& copy)
{
    fs::create_directories(copy / "omni_data");
    fs::create_directories(copy / "RecvDump");
    for (const fs::path& log : logs) {
        for (const char* extension : {".otr", ".lif"}) {
            const fs::path file = fs::path(log).replace_extension(extension);
            if (fs::exists(file))
                fs::copy_file(file, copy / "omni_data" / file.filename());
        }
        for (const fs::path& bin : DumpsOf(data / "RecvDump", log)) {
            fs::copy_file(bin, copy / "RecvDump" / bin.filename());
            const fs::path tdf = fs::path(bin).replace_extension(".tdf");
            if (fs::exists(tdf))
                fs::copy_file(tdf, copy / "RecvDump" / tdf.filename());
        }
    }
    return copy;
}

class KillRun {
public:
    KillRun() : m_scratch(ZIRK_KILL_SCRATCH), m_data(m_scratch / "data"), m_zirk(m_scratch / "program") {}

    bool Prepare()
    {
        fs::remove_all(m_scratch);
        fs::create_directories(m_data);
        if (!endtoend::MakeProgramFolder(kProgram, {{"libCommand.so", ZIRK_CAPTURE_PEER}}, m_zirk))
            return false;
        endtoend::UseScratchHome(m_scratch, m_data);
        // Logs of 1 MiB: a kill finds finished logs beside the open one.
        return endtoend::SetConfig(kProgram, m_data, {{"Logger\\MaxFilesizeInMB", "1"}});
    }

    // One round: a capture killed, what it left checked. False when it could not run.
    bool Round(int round, uint32_t seed)
    {
        std::mt19937 random(seed);
        const int delayMs = std::uniform_int_distribution<int>(0, kMaxDelayMs)(random);
        std::printf("round %d: seed %u (the simulator's seed; the kill %d ms after the Logger records)\n", round, seed,
                    delayMs);
        std::fflush(stdout);
        SCOPED_TRACE("round " + std::to_string(round) + ", ZIRK_KILL_SEED=" + std::to_string(seed));
        const std::vector<fs::path> before = FilesWith(m_data / "omni_data", ".otr");
        if (!KillCapture(seed, std::chrono::milliseconds(delayMs), "round-" + std::to_string(round)))
            return false;
        std::vector<fs::path> logs;
        for (const fs::path& log : FilesWith(m_data / "omni_data", ".otr"))
            if (std::find(before.begin(), before.end(), log) == before.end())
                logs.push_back(log);
        CheckConfig(m_data / "config/zirk.xml");
        m_left = {{"zirk.xml"}, Temporaries(m_data)};
        for (const fs::path& log : logs)
            m_left.names.push_back(log.stem().string());
        std::printf("  %zu logs, %zu temporaries left\n", logs.size(), m_left.temporaries.size());
        m_recorded +=
            CheckCopy(CopyRound(m_data, logs, m_scratch / ("round-" + std::to_string(round))), seed, m_capture);
        return true;
    }

    uint64_t Recorded() const { return m_recorded; }

    // The start after the last kill, closed as a person closes it.
    void LastStart(uint32_t seed)
    {
        SCOPED_TRACE("the start after the last round");
        CDevsimProcess devsim;
        std::string error;
        ASSERT_TRUE(endtoend::StartDevice(devsim, kProgram, m_data, kRate, error, {"--seed", std::to_string(seed)}))
            << error;
        endtoend::ZirkChild zirk(m_zirk, m_data, {"-c", "-s"}, "last");
        ASSERT_TRUE(zirk.WaitForLine("start-up done (online)", 60s)) << endtoend::Report(zirk, devsim);
        CheckStartAfterKill(zirk, m_left);
        EXPECT_EQ(zirk.Terminate(SIGTERM, 60s), 0) << endtoend::Report(zirk, devsim);
        EXPECT_EQ(Temporaries(m_data), std::vector<fs::path>{}) << "temporaries remain after the close";
    }

private:
    bool KillCapture(uint32_t seed, std::chrono::milliseconds delay, const std::string& name)
    {
        CDevsimProcess devsim;
        std::string error;
        if (!endtoend::StartDevice(devsim, kProgram, m_data, kRate, error, {"--seed", std::to_string(seed)})) {
            ADD_FAILURE() << "the simulator did not start on slot 0: " << error;
            return false;
        }
        m_capture.started = WallTime();
        endtoend::ZirkChild zirk(m_zirk, m_data, {"-c", "-s"}, name);
        if (!zirk.WaitForLine(".lif was opened by Logger", 60s)) {
            ADD_FAILURE() << "the Logger did not record\n" << endtoend::Report(zirk, devsim);
            return false;
        }
        std::this_thread::sleep_for(delay);
        // The trace log as far as the start came: the start after the last kill.
        CheckStartAfterKill(zirk, m_left);
        const pid_t pid = zirk.Pid();
        if (pid <= 0) {
            ADD_FAILURE() << "ZIRK ended before the kill\n" << endtoend::Report(zirk, devsim);
            return false;
        }
        m_capture.killed = WallTime();
        kill(pid, SIGKILL);
        EXPECT_EQ(zirk.WaitForExit(30s), 128 + SIGKILL);
        devsim.Stop();
        return true;
    }

    fs::path m_scratch;
    fs::path m_data;
    fs::path m_zirk;
    KillLeft m_left;
    CaptureTime m_capture;
    uint64_t m_recorded = 0;
};

uint32_t SeedFrom(const char* text)
{
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

TEST(KillEndToEnd, CapturesKilledAtRandomReadBackWhole)
{
    KillRun run;
    ASSERT_TRUE(run.Prepare()) << "the scratch program folder or the configuration could not be made";
    std::vector<uint32_t> seeds;
    if (const char* one = std::getenv("ZIRK_KILL_SEED")) {
        seeds.push_back(SeedFrom(one));
        std::printf("one round: ZIRK_KILL_SEED=%u\n", seeds[0]);
    } else {
        const char* given = std::getenv("ZIRK_KILL_RUN");
        const uint32_t runSeed = given ? SeedFrom(given) : std::random_device()();
        std::printf("run seed %u: ZIRK_KILL_RUN=%u replays the run, ZIRK_KILL_SEED=<a round's seed> one round\n",
                    runSeed, runSeed);
        std::mt19937 draw(runSeed);
        for (int i = 0; i < kRounds; ++i)
            seeds.push_back(static_cast<uint32_t>(draw()));
    }
    const auto start = Clock::now();
    Clock::duration longest{};
    int rounds = 0;
    for (uint32_t seed : seeds) {
        const auto began = Clock::now();
        if (rounds > 0 && began - start + longest > kRoundBudget) {
            std::printf("the time bound stops the rounds\n");
            break;
        }
        if (!run.Round(rounds + 1, seed))
            break;
        ++rounds;
        longest = std::max(longest, Clock::now() - began);
    }
    run.LastStart(seeds.front());
    std::printf("rounds: %d in %.1f s\n", rounds,
                std::chrono::duration<double>(Clock::now() - start).count());
    EXPECT_GT(rounds, 0);
    EXPECT_GT(run.Recorded(), 0u) << "the killed captures recorded nothing";
}

} // namespace
