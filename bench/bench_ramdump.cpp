// A RAM dump capture over a pseudo-terminal, as the workstation runs it: the simulator plays a
// crashed device, the core's device observer loads libCommunications.so from the program
// folder, and a capture handler reads the device's memory through the AT command channel.
// Beside it, in the same run and on the same road, the raw rate of the pseudo-terminal: the
// simulator plays a log of 2 KiB messages as fast as the line takes them into the receive
// callback.
//
// Args of BM_Capture: 1 for the USB layout (else serial), the small and the large image in
// KiB, and 1 for a busy machine (one spinning thread per core while the captures run), else
// quiet. Each repetition captures both images; the quiet and the busy figures come from the
// same run, each min / median / max of 3, the load average in the label. Counters:
// capture_MiB/s, the large capture from start to end; link_MiB/s, the block transfer alone
// (the large capture's extra bytes over its extra time, so the fixed pauses of the protocol
// drop out; on a noisy machine the difference of two noisy times); blocks_MiB/s, a block's
// bytes over its mean round trip rt_us; fixed_s, what a capture takes besides its blocks;
// and where a block's round trip goes, in µs, mean over the large capture's blocks (they add
// up to rt_us):
//   send_us     the request's writes (the USB layout writes it in three pieces)
//   to_dev_us   from the request written until the device's read of it returned
//   dev_us      the device's answer made, until it begins writing it
//   answer_us   the answer's write, which ends as the PC's reader makes room
//   to_pc_us    from the answer written until the link delivered it whole to the capture
//   handler_us  from then until the capture begins its next request
#include "CDevsimProcess.h"
#include "LiveBench.h"
#include "LoadGenerator.h"
#include "LoadedRuns.h"
#include "ScratchDir.h"
#include "ZirkTestSupport.h"
#include "database/CBankWrapper.h"
#include "storage/CFileSaver.h"
#include "storage/CRamDumpDeviceLink.h"
#include "storage/CRamDumpHandler.h"
#include "storage/IRamDumpLink.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/CReplyTap.h"
#include "platform/CSteadyClock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using livebench::ProgramDir;
using livebench::PtyDevice;
using Clock = std::chrono::steady_clock;
constexpr uint64_t kRawMessages = 20000;
constexpr double kMiB = 1024.0 * 1024.0;

// What stays from one capture to the next: the data folder with the database's key, the
// sample database, the message road and the file writer.
struct Setting {
    Setting()
    {
        setenv("ZIRK_DATA_DIR", data.Path().c_str(), 1);
        std::filesystem::create_directories(data / "config");
        std::filesystem::copy_file(std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey"), data / "config/dbkey");
        ok = CBankWrapper::Instance(0)->LoadDataBase(ProgramDir() + "/DB/reports.txt") == 1;
    }
    ScratchDir data; // goes however the program ends
    CMessageDispatcher dispatcher;
    CFileSaver saver;
    bool ok = false;
};

Setting& TheSetting()
{
    static Setting setting;
    return setting;
}

// The simulator with the arguments given, slot 0 connected; false on a failure.
bool Play(PtyDevice& device, const std::vector<std::string>& args)
{
    std::string error;
    if (!device.Start(error, args))
        return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (device.Observer().GetDeviceCS(0) != 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return device.Observer().GetDeviceCS(0) == 1;
}

// Counts the trace messages of the device (protocol 1).
void CountTrace(void* user, std::shared_ptr<CZIRKMessage> message)
{
    if (message->GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE)
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

// Crashes the device and waits for its dump announcement, which it sends once its memory
// image is drawn: the capture's time is the link's, not the image's.
bool Crash(PtyDevice& device, CCommandChannels& channels)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // its one stream message is out
    std::atomic<int> trace{0};
    CReplyTap& tap = device.Observer().ReplyTap();
    const uint64_t key = tap.Attach(0, &CountTrace, &trace);
    channels.Get(0)->SendATCommand("AT+MVCRASH", CCommandChannel::TERMINATOR_CRLF);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (trace.load() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tap.Detach(key);
    return trace.load() > 0;
}

// When the PC's side of each block round trip happened.
struct PcTimes {
    std::vector<Clock::time_point> requestBegin; // the block request's first write
    std::vector<Clock::time_point> requestEnd;   // its last write returned
    std::vector<Clock::time_point> replies;      // a reply delivered whole by the link
    bool inRequest = false;
};

// The capture's link, noting when block requests go out: whole in one write (serial) or as
// header, payload and check word (USB).
class TimedLink : public IRamDumpLink {
public:
    TimedLink(IRamDumpLink& link, PcTimes& times) : m_link(link), m_times(times) {}
    int SendText(int device, const std::string& text) override { return m_link.SendText(device, text); }
    int SendRaw(int device, const uint8_t* data, int length) override
    {
        const auto begin = Clock::now();
        const bool header = !m_times.inRequest && length >= 8 && data[0] == 0x20;
        const int code = m_link.SendRaw(device, data, length);
        if (header) {
            m_times.requestBegin.push_back(begin);
            m_times.inRequest = length == 8;
            if (!m_times.inRequest)
                m_times.requestEnd.push_back(Clock::now());
        } else if (m_times.inRequest && length == 4) {
            m_times.inRequest = false;
            m_times.requestEnd.push_back(Clock::now());
        }
        return code;
    }
    bool ChangeBaudrate(int device, int mode, bool usb) override { return m_link.ChangeBaudrate(device, mode, usb); }
    CReplyTap* Replies() override { return m_link.Replies(); }

private:
    IRamDumpLink& m_link;
    PcTimes& m_times;
};

void NoteReply(void* user, const CReplyTap::Bytes& reply)
{
    if (reply.protocol == CZIRKMessage::PROTOCOL_RAMDUMP)
        static_cast<PcTimes*>(user)->replies.push_back(Clock::now());
}

// Per block: the device's read of the request, its answer's write begun and ended.
std::vector<std::array<Clock::time_point, 3>> DeviceTimes(const std::string& file)
{
    std::vector<std::array<Clock::time_point, 3>> times;
    std::ifstream in(file);
    long long read = 0, begin = 0, end = 0;
    while (in >> read >> begin >> end)
        times.push_back({Clock::time_point(Clock::duration(read)), Clock::time_point(Clock::duration(begin)),
                         Clock::time_point(Clock::duration(end))});
    return times;
}

// Where a block's round trip goes, in µs, summed over the blocks.
struct RoundTrip {
    static constexpr int kParts = 6;
    static constexpr const char* kNames[kParts] = {"send_us", "to_dev_us", "dev_us", "answer_us", "to_pc_us", "handler_us"};
    std::array<double, kParts> sum{};
    uint64_t blocks = 0;

    // The blocks that have a next request: their round trip ends where it begins.
    void Add(const PcTimes& pc, const std::vector<std::array<Clock::time_point, 3>>& device)
    {
        const size_t n = std::min({pc.requestBegin.size(), pc.requestEnd.size(), device.size()});
        size_t reply = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            while (reply < pc.replies.size() && pc.replies[reply] < device[i][1])
                ++reply;
            if (reply == pc.replies.size())
                return;
            const Clock::time_point points[kParts + 1] = {pc.requestBegin[i], pc.requestEnd[i], device[i][0], device[i][1],
                                                          device[i][2], pc.replies[reply], pc.requestBegin[i + 1]};
            for (int p = 0; p < kParts; ++p)
                sum[static_cast<size_t>(p)] += std::chrono::duration<double, std::micro>(points[p + 1] - points[p]).count();
            ++blocks;
        }
    }
};

// One capture of an image of the size given; its seconds, or a negative value on a failure.
// The large capture's round trips go to `trips` when given.
double Capture(Setting& setting, bool usb, uint64_t bytes, RoundTrip* trips)
{
    char regions[40];
    std::snprintf(regions, sizeof regions, "0x10000000:0x%llx", static_cast<unsigned long long>(bytes));
    const std::string timesFile = setting.data / "block-times.txt";
    std::filesystem::remove(timesFile);
    PcTimes pc;
    const size_t blocks = bytes / CRamDumpHandler::kSerialBlock + 64; // and the handshake's replies
    for (auto* v : {&pc.requestBegin, &pc.requestEnd, &pc.replies})
        v->reserve(blocks);
    double seconds = -1;
    {
        PtyDevice device(setting.dispatcher);
        if (!Play(device, {"--rate", "20", "--count", "1", "--seed", "7", "--dump-link", usb ? "usb" : "serial",
                           "--dump-regions", regions, "--dump-times", timesFile}))
            return -1;
        CCommandChannels channels(device.Observer(), setting.dispatcher, CSteadyClock::Instance());
        CRamDumpDeviceLink deviceLink(channels);
        TimedLink link(deviceLink, pc);
        if (!Crash(device, channels))
            return -1;
        CRamDumpRoad road;
        road.link = &link;
        road.dispatcher = &setting.dispatcher;
        road.clock = &CSteadyClock::Instance();
        road.saver = &setting.saver;
        road.folder = setting.data / "RamDump";
        road.chip200 = [] { return CBankWrapper::Instance(0)->CheckDataFormat() == CHIP_MV400; };
        // Before the capture's own: the time is taken before the capture takes the reply.
        const uint64_t tap = device.Observer().ReplyTap().AttachBytes(0, &NoteReply, &pc);
        {
            CRamDumpHandler handler(0, road);
            const auto start = Clock::now();
            handler.StartIdleThread(usb);
            while (handler.IsRunning())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (handler.LastResult() == CRamDumpHandler::RESULT_OK)
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        device.Observer().ReplyTap().Detach(tap);
        std::filesystem::remove_all(road.folder);
    } // the simulator has ended and written its times
    if (trips && seconds > 0)
        trips->Add(pc, DeviceTimes(timesFile));
    return seconds;
}

void BM_Capture(benchmark::State& state)
{
    Setting& setting = TheSetting();
    if (!setting.ok) {
        state.SkipWithError("the sample database is not built");
        return;
    }
    const bool usb = state.range(0) != 0;
    const uint64_t small = static_cast<uint64_t>(state.range(1)) * 1024;
    const uint64_t large = static_cast<uint64_t>(state.range(2)) * 1024;
    const bool busy = state.range(3) != 0;
    const std::string loadBefore = benchload::LoadGenerator::LoadAverage();
    benchload::LoadGenerator load;
    double smallTotal = 0, largeTotal = 0;
    RoundTrip trips;
    for (auto _ : state) {
        if (busy)
            load.Start();
        const double smallSeconds = Capture(setting, usb, small, nullptr);
        const double largeSeconds = Capture(setting, usb, large, &trips);
        load.Stop();
        if (smallSeconds < 0 || largeSeconds < 0) {
            state.SkipWithError("a capture failed");
            return;
        }
        state.SetIterationTime(largeSeconds);
        smallTotal += smallSeconds;
        largeTotal += largeSeconds;
    }
    const double runs = static_cast<double>(state.iterations());
    const double linkRate = static_cast<double>(large - small) / ((largeTotal - smallTotal) / runs);
    state.counters["capture_MiB/s"] = static_cast<double>(large) / (largeTotal / runs) / kMiB;
    state.counters["link_MiB/s"] = linkRate / kMiB;
    state.counters["fixed_s"] = smallTotal / runs - static_cast<double>(small) / linkRate;
    double roundTrip = 0;
    for (int p = 0; p < RoundTrip::kParts; ++p) {
        const double mean = trips.blocks > 0 ? trips.sum[static_cast<size_t>(p)] / static_cast<double>(trips.blocks) : 0;
        state.counters[RoundTrip::kNames[p]] = mean;
        roundTrip += mean;
    }
    state.counters["rt_us"] = roundTrip;
    // The block phase's own rate: a whole block every round trip.
    const int block = usb ? CRamDumpHandler::kUsbBlock : CRamDumpHandler::kSerialBlock;
    state.counters["blocks_MiB/s"] = roundTrip > 0 ? block / (roundTrip * 1e-6) / kMiB : 0;
    state.SetBytesProcessed(static_cast<int64_t>(large) * state.iterations());
    state.SetLabel(std::string(busy ? "busy, " : "quiet, ") + std::to_string(benchload::LoadGenerator::Cores()) +
                   " cores, load " + loadBefore + " -> " + benchload::LoadGenerator::LoadAverage());
}

BENCHMARK(BM_Capture)
    ->Args({1, 1024, 32 * 1024, 0})
    ->Args({1, 1024, 32 * 1024, 1})
    ->Args({0, 256, 4 * 1024, 0})
    ->Args({0, 256, 4 * 1024, 1})
    ->ArgNames({"usb", "smallKiB", "largeKiB", "busy"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Apply(loadedruns::Repeated);

// The pseudo-terminal's own rate on the capture's road: the messages of the log, counted where
// a capture takes its replies.
struct RawCounter {
    std::atomic<uint64_t> messages{0};
    uint64_t bytes = 0; // the callback's thread
    Clock::time_point first;
    Clock::time_point last;
    static void On(void* user, std::shared_ptr<CZIRKMessage> message)
    {
        auto* c = static_cast<RawCounter*>(user);
        const auto now = Clock::now();
        if (c->messages.load(std::memory_order_relaxed) == 0)
            c->first = now;
        c->last = now;
        c->bytes += message->GetDataLength();
        c->messages.fetch_add(1, std::memory_order_release);
    }
};

// A stored log of messages of the largest data the simulator pads to, played at once.
std::string RawLog(Setting& setting)
{
    const std::string log = setting.data / "raw.otr";
    std::string command = CDevsimProcess::ProgramIn(ProgramDir());
    for (const std::string& part : {std::string("--to-log"), log, std::string("--count"), std::to_string(kRawMessages),
                                    std::string("--mix trace --data-size 2048 --seed 1 >/dev/null")}) {
        command += ' ';
        command += part;
    }
    return std::system(command.c_str()) == 0 ? log : std::string();
}

void BM_PseudoTerminalRaw(benchmark::State& state)
{
    Setting& setting = TheSetting();
    const std::string log = setting.ok ? RawLog(setting) : std::string();
    if (log.empty()) {
        state.SkipWithError("the sample database or the simulator is not built");
        return;
    }
    uint64_t totalBytes = 0;
    for (auto _ : state) {
        RawCounter counter;
        PtyDevice device(setting.dispatcher);
        const uint64_t key = device.Observer().ReplyTap().Attach(0, &RawCounter::On, &counter);
        const bool playing = Play(device, {"--replay", log, "--fast"});
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        while (playing && counter.messages.load(std::memory_order_acquire) < kRawMessages && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        device.Observer().ReplyTap().Detach(key);
        if (!playing) {
            state.SkipWithError("the simulator did not come up");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(counter.last - counter.first).count());
        totalBytes += counter.bytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(totalBytes));
}
BENCHMARK(BM_PseudoTerminalRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
