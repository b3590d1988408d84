// A RAM dump capture over a pseudo-terminal, as the workstation runs it: the simulator plays a
// crashed device, the core's device observer loads libCommunications.so from the program
// folder, and a capture handler reads the device's memory through the AT command channel.
// Beside it, in the same run and on the same road, the raw rate of the pseudo-terminal: the
// simulator plays a log of 2 KiB messages as fast as the line takes them into the receive
// callback.
//
// Args of BM_Capture: 1 for the USB layout (else serial), then the small and the large image
// in KiB. Each iteration captures both images. Counters: capture_MiB/s, the large capture
// from start to end; link_MiB/s, the block transfer alone (the large capture's extra bytes
// over its extra time, so the fixed pauses of the protocol drop out); fixed_s, what a
// capture takes besides its blocks.
#include "CDevsimProcess.h"
#include "LiveBench.h"
#include "ScratchDir.h"
#include "ZirkTestSupport.h"
#include "database/CBankWrapper.h"
#include "storage/CFileSaver.h"
#include "storage/CRamDumpDeviceLink.h"
#include "storage/CRamDumpHandler.h"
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
#include <filesystem>
#include <thread>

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

// One capture of an image of the size given; its seconds, or a negative value on a failure.
double Capture(Setting& setting, bool usb, uint64_t bytes)
{
    char regions[40];
    std::snprintf(regions, sizeof regions, "0x10000000:0x%llx", static_cast<unsigned long long>(bytes));
    PtyDevice device(setting.dispatcher);
    if (!Play(device, {"--rate", "20", "--count", "1", "--seed", "7", "--dump-link", usb ? "usb" : "serial", "--dump-regions", regions}))
        return -1;
    CCommandChannels channels(device.Observer(), setting.dispatcher, CSteadyClock::Instance());
    CRamDumpDeviceLink link(channels);
    if (!Crash(device, channels))
        return -1;
    CRamDumpRoad road;
    road.link = &link;
    road.dispatcher = &setting.dispatcher;
    road.clock = &CSteadyClock::Instance();
    road.saver = &setting.saver;
    road.folder = setting.data / "RamDump";
    road.chip200 = [] { return CBankWrapper::Instance(0)->CheckDataFormat() == CHIP_MV400; };
    double seconds = -1;
    {
        CRamDumpHandler handler(0, road);
        const auto start = Clock::now();
        handler.StartIdleThread(usb);
        while (handler.IsRunning())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (handler.LastResult() == CRamDumpHandler::RESULT_OK)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::filesystem::remove_all(road.folder);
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
    double smallTotal = 0, largeTotal = 0;
    for (auto _ : state) {
        const double smallSeconds = Capture(setting, usb, small);
        const double largeSeconds = Capture(setting, usb, large);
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
    state.SetBytesProcessed(static_cast<int64_t>(large) * state.iterations());
}
BENCHMARK(BM_Capture)
    ->Args({1, 1024, 32 * 1024})
    ->Args({0, 256, 4 * 1024})
    ->ArgNames({"usb", "smallKiB", "largeKiB"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
