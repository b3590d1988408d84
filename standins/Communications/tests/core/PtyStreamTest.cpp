// The trace stream from the simulator program through a real pseudo-terminal to the
// receive callback.
#include "CDevsimProcess.h"
#include "CFrameDecoder.h"
#include "CLinkFrame.h"
#include "CPseudoTerminal.h"
#include "CRecvDumpWriter.h"
#include "CSimCatalog.h"
#include "CTraceGenerator.h"
#include "CommTestSupport.h"
#include "database/CDatabaseKey.h"
#include "platform/CSystemTime.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <poll.h>
#include <set>
#include <unistd.h>

using namespace commtest;
namespace fs = std::filesystem;

namespace {

// Follows the stream from a device on a pseudo-terminal to the receive callback, the link's
// counters and the dumps in RecvDump. Most tests start the simulator program, point link 0 at its
// port and only then enable the device; the last one writes hand-cut frames itself. Expected
// messages are rebuilt with the same generator, seed and mix the program was given, and compared
// byte for byte. Counters and dump sizes are taken as differences from a reading made before the
// stream, so what earlier tests left behind does not count.
std::set<std::string> BinFiles(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error))
        if (e.path().extension() == ".bin")
            names.insert(e.path().filename().string());
    return names;
}

// ASSERT needs a function that returns nothing, so a failed load is recorded with EXPECT and the
// pointer is returned as it is.
std::shared_ptr<const CSimCatalog> Catalog()
{
    std::string error;
    auto catalog = CSimCatalog::Load(std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt"), CDatabaseKey::DefaultPath(), error);
    EXPECT_TRUE(catalog) << error;
    return catalog;
}

class PtyStreamTest : public ::testing::Test {
protected:
    // Gives link 0 the path of the simulator's first port, so it has to run before the device is
    // enabled.
    void Play(std::vector<std::string> args)
    {
        std::string error;
        ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR), args, error)) << error;
        ASSERT_FALSE(sim.Ports().empty());
        UsePort(0, sim.Ports()[0].path);
    }
    // Runs before the fixture's members are destroyed, also when an ASSERT ended the test early,
    // so the link is shut while the recorder and the simulator still exist.
    void TearDown() override { global_comm_DisableDev(0); }

    // The stream as the simulator made it: the ready message, then the generator's messages
    // whose stream position (from 1) the filter keeps.
    template <class Keep>
    std::vector<std::string> Expected(uint32_t seed, const std::string& mix, uint64_t count, Keep keep)
    {
        auto catalog = Catalog();
        CTraceGenerator generator(catalog, seed);
        std::string error;
        EXPECT_TRUE(generator.SetMix(mix, error)) << error;
        // The ready message takes index 0, so when nothing is filtered out the generator's message
        // k stands at index k.
        std::vector<std::string> out{
            CTraceGenerator::Compose(catalog->Chip(), *catalog->Tables().GetRecord(catalog->ReadyId()), {})};
        SimMessage m;
        for (uint64_t k = 1; k <= count; ++k) {
            // Called for dropped positions too, because the generator has to go through the same
            // sequence as the simulator. With position 37 dropped, message 38 must still be the
            // 38th one generated.
            generator.Next(m);
            if (keep(k))
                out.push_back(m.data);
        }
        return out;
    }

    CDevsimProcess sim;
    Recorder recorder;
};

TEST_F(PtyStreamTest, AHundredThousandMessagesArriveCompleteInOrderAndByteExact)
{
    constexpr uint64_t kCount = 100000;
    Play({"--rate", "0", "--count", std::to_string(kCount), "--seed", "7", "--mix", "all"});
    const auto before = Link(0).GetStats();
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    // One more than the count asked for, because the ready message comes before the generated
    // ones.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= kCount + 1; }, 240s))
        << recorder.messages.size() << " messages arrived";
    EXPECT_TRUE(recorder.WaitForStatus(0, 1, 1s));

    const std::vector<std::string> expected = Expected(7, "all", kCount, [](uint64_t) { return true; });
    const std::vector<Received> got = recorder.Messages();
    // The sizes must match before the loop uses one index for both lists. Inside it, ASSERT stops
    // at the first difference instead of reporting all that follow from it.
    ASSERT_EQ(got.size(), expected.size());
    uint32_t lastStamp = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].device, 0) << i;
        ASSERT_EQ(got[i].protocol, 1) << i;
        ASSERT_EQ(got[i].data, expected[i]) << "message " << i;
        // Equal stamps are allowed, since neighbouring messages may carry the same device time;
        // only a step back fails.
        ASSERT_GE(got[i].stamp, lastStamp) << "device time runs forward";
        lastStamp = got[i].stamp;
    }
    const auto after = Link(0).GetStats();
    EXPECT_EQ(after.frames.corruptFrames - before.frames.corruptFrames, 0u);
    EXPECT_EQ(after.frames.truncatedFrames - before.frames.truncatedFrames, 0u);
    EXPECT_EQ(after.frames.skippedBytes - before.frames.skippedBytes, 0u);
    EXPECT_EQ(after.messages - before.messages, kCount + 1);
}

TEST_F(PtyStreamTest, DamagedAndCutFramesAreCountedAndSkippedAndTheStreamGoesOn)
{
    constexpr uint64_t kCount = 3000;
    // A position that both options hit counts as cut. With 37 and 101 the first such position is
    // 3737, beyond the 3000 sent, so here the two sets do not overlap.
    auto truncated = [](uint64_t k) { return k % 101 == 0; };
    auto corrupted = [&](uint64_t k) { return !truncated(k) && k % 37 == 0; };
    Play({"--rate", "0", "--count", std::to_string(kCount), "--seed", "3", "--mix", "all", "--corrupt-every", "37",
          "--truncate-every", "101", "--noise-every", "13"});
    const std::vector<std::string> expected =
        Expected(3, "all", kCount, [&](uint64_t k) { return !truncated(k) && !corrupted(k); });
    const auto before = Link(0).GetStats().frames;
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    // Of 3000 messages 29 are cut and 81 corrupted, which leaves 2890, or 2891 with the ready
    // message.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= expected.size(); }, 120s));
    ASSERT_TRUE(sim.Send("stats"));
    std::this_thread::sleep_for(200ms); // anything more would show up now
    const std::vector<Received> got = recorder.Messages();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].data, expected[i]) << "message " << i;

    // Counted with the same two rules that filtered the expected messages: 29 + 81 = 110.
    uint64_t lost = 0;
    for (uint64_t k = 1; k <= kCount; ++k)
        lost += truncated(k) || corrupted(k);
    const auto frames = Link(0).GetStats().frames;
    // Only the sum of the two counters is checked, so it stays open which of them a given damaged
    // frame raises.
    EXPECT_EQ(frames.corruptFrames + frames.truncatedFrames - before.corruptFrames - before.truncatedFrames, lost);
    EXPECT_GT(frames.skippedBytes, before.skippedBytes) << "the noise and the damaged frames' bytes";
}

TEST_F(PtyStreamTest, ADeviceThatLeavesAndComesBackIsReported)
{
    Play({"--rate", "50"});
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    EXPECT_EQ(global_comm_GetConnectionStatus(0), 1);
    const StatusChange first = recorder.Statuses().front();
    EXPECT_EQ(first.protocolType, CCommProfile::PROTOCOL_RAW);
    EXPECT_EQ(first.extra, 0) << "a trace link at 3000000 bits per second";

    recorder.Clear();
    ASSERT_TRUE(sim.Send("leave 0"));
    ASSERT_TRUE(recorder.WaitForStatus(0, 0));
    EXPECT_EQ(global_comm_GetConnectionStatus(0), 0);

    auto catalog = Catalog();
    const std::string ready =
        CTraceGenerator::Compose(catalog->Chip(), *catalog->Tables().GetRecord(catalog->ReadyId()), {});
    // The search below starts at the first recorded message, so the recorder is emptied just
    // before the boot. A ready message found then can only have come after this point.
    recorder.Clear();
    ASSERT_TRUE(sim.Send("boot 0"));
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    ASSERT_TRUE(recorder.WaitFor([&] {
        return std::any_of(recorder.messages.begin(), recorder.messages.end(), [&](const Received& r) { return r.data == ready; });
    })) << "the device announces itself again";

    // The simulator ends: its port goes away while the device stays enabled.
    recorder.Clear();
    sim.Stop();
    ASSERT_TRUE(recorder.WaitForStatus(0, 0));
    // Enabled and open are separate states: a port that goes away closes the link but leaves the
    // device enabled.
    EXPECT_TRUE(Link(0).IsEnabled());
    // The device's goodbye comes before its port goes away.
    EXPECT_TRUE(Eventually([] { return !Link(0).IsOpen(); }));
    // An array that can be written to, as the export takes a plain unsigned char pointer. The
    // length 3 leaves out the terminating null.
    unsigned char at[] = "AT\r";
    EXPECT_EQ(global_comm_SendCommand(0, 0, at, 3), COMM_NOT_OPEN);
}

TEST_F(PtyStreamTest, TheLineSpeedSwitchesWhenTheDeviceConfirmsIt)
{
    Play({"--rate", "10"});
    // Here 0 means that the speed was not switched, the reverse of EnableDev and SendCommand,
    // where 0 is success.
    EXPECT_EQ(global_comm_ChangeBaudrate(0, 1, 0), 0) << "not enabled";
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    EXPECT_NE(global_comm_ChangeBaudrate(0, 1, 0), 0);
    EXPECT_NE(global_comm_ChangeBaudrate(0, 0, 0), 0);
    EXPECT_NE(global_comm_ChangeBaudrate(0, 1, 1), 0) << "a USB link has no speed to switch";
    // A device that says nothing does not confirm. The stall outlasts any wait of a loaded
    // machine: a shorter one could end before the request and be confirmed after all.
    ASSERT_TRUE(sim.Send("stall 0 600000"));
    // Messages already on their way may still arrive after the stall is asked for. A try succeeds
    // only when the count stays the same for 150 ms, so the request goes to a device that is
    // really silent.
    ASSERT_TRUE(Eventually([&] {
        const size_t before = recorder.Messages().size();
        std::this_thread::sleep_for(150ms);
        return recorder.Messages().size() == before;
    })) << "the device goes quiet";
    EXPECT_EQ(global_comm_ChangeBaudrate(0, 1, 0), 0);
}

TEST_F(PtyStreamTest, NoReceiveCallbackRunsAfterUnregisteringReturns)
{
    Play({"--rate", "0"});
    // Two checks work together. The late counter catches a call that starts after unregistering
    // returned; the calls counter, raised at the end of a call, catches one that was still running
    // at that moment.
    struct Probe {
        std::atomic<bool> unregistered{false};
        std::atomic<int> calls{0};
        std::atomic<int> late{0};
        static void On(void* user, int, int, unsigned char*, int, unsigned, unsigned char)
        {
            auto* p = static_cast<Probe*>(user);
            // Read before the sleep, so it tells whether the call began after unregistering and
            // not merely whether it ended after it.
            const bool after = p->unregistered.load();
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // widen the window
            if (after)
                ++p->late;
            ++p->calls;
        }
    } probe;
    ASSERT_EQ(global_comm_RegMessageFunc(&probe, &Probe::On), 0);
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(Eventually([&] { return probe.calls.load() > 50; }));
        ASSERT_EQ(global_comm_UnregMessageFunc(), 0);
        probe.unregistered = true;
        const int calls = probe.calls.load();
        // A call takes about 200 microseconds, so one still running would finish within these 5 ms
        // and change the count.
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(probe.calls.load(), calls) << "round " << round;
        // The flag and the count are reset while no callback is registered. Were it done after
        // registering again, a proper call could see the old flag and be counted as late.
        probe.unregistered = false;
        probe.calls = 0;
        ASSERT_EQ(global_comm_RegMessageFunc(&probe, &Probe::On), 0);
    }
    EXPECT_EQ(probe.late.load(), 0);
    // The probe lives on this function's stack and the callback holds a pointer to it, so it is
    // unregistered before the function returns; the fixture disables the device only later.
    global_comm_UnregMessageFunc();
}

TEST_F(PtyStreamTest, TheReceivedStreamAndItsThroughputAreStoredInRecvDump)
{
    // The callback does not run on the test's thread, so it only counts in atomics, and the test
    // checks them afterwards.
    struct Throughput {
        std::atomic<uint64_t> total{0};
        std::atomic<int> samples{0};
        std::atomic<int> badTimes{0};
        static void On(void* user, CSystemTime* time, unsigned value)
        {
            auto* t = static_cast<Throughput*>(user);
            if (!time || time->wYear < 2020 || time->wMonth < 1 || time->wMonth > 12)
                ++t->badTimes;
            t->total += value;
            ++t->samples;
        }
    } throughput;
    // Registered before the device is enabled, so that the samples cover the stream from its first
    // byte.
    ASSERT_EQ(global_comm_RegThroughputFunc(&throughput, &Throughput::On), 0);
    const uint64_t storedBefore = global_comm_GetStoredDumpSize();
    const auto before = Link(0).GetStats().bytesReceived;

    Play({"--rate", "0", "--count", "2000", "--seed", "5"});
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 2001; }, 60s)) << LinkCounters(0);
    // Samples may lag behind the bytes they count. Unregistering before they have caught up would
    // leave the total short.
    ASSERT_TRUE(Eventually([&] { return throughput.total.load() >= Link(0).GetStats().bytesReceived - before; }));
    ASSERT_EQ(global_comm_DisableDev(0), 0);
    ASSERT_EQ(global_comm_UnRegThroughputFunc(&throughput, &Throughput::On), 0);
    EXPECT_EQ(global_comm_UnRegThroughputFunc(&throughput, &Throughput::On), COMM_BAD_ARGUMENT) << "already gone";
    EXPECT_EQ(throughput.badTimes.load(), 0);
    // Read after the device is disabled, when the count no longer moves and can be compared with
    // the size of the file.
    const uint64_t received = Link(0).GetStats().bytesReceived - before;

    // The newest capture of device 0.
    std::vector<fs::path> bins;
    for (const auto& e : fs::directory_iterator(Environment::DataDir() + "/RecvDump"))
        if (e.path().extension() == ".bin" && e.path().filename().string().rfind("UE0_", 0) == 0)
            bins.push_back(e.path());
    ASSERT_FALSE(bins.empty());
    // The folder may also hold captures of other tests, so the one written last is taken. The
    // check for an empty list comes first because max_element would then return the end, which
    // must not be dereferenced.
    const fs::path bin = *std::max_element(bins.begin(), bins.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    const std::string raw = zirktest::ReadFile(bin.string());
    EXPECT_EQ(raw.size(), received) << "every byte read from the port";
    EXPECT_EQ(global_comm_GetStoredDumpSize() - storedBefore, raw.size());

    int messages = 0, hellos = 0;
    // The dump holds the bytes as they came over the line, framing included, so a fresh decoder
    // finds the same frames again: 2000 messages, the ready message and one hello.
    CFrameDecoder decoder([&](const CLinkFrame& f) {
        messages += f.IsMessage();
        hellos += f.IsControl() && f.code == CLinkFrame::CTRL_HELLO;
    });
    decoder.Feed(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    EXPECT_EQ(messages, 2001);
    EXPECT_EQ(hellos, 1);

    fs::path tdfPath = bin;
    // Works on a copy of the path: the samples lie beside the capture under the same name, with
    // only the extension changed.
    tdfPath.replace_extension(".tdf");
    CThroughputFile tdf;
    ASSERT_EQ(tdf.Open(tdfPath.string(), CFile::modeRead | CFile::shareDenyNone), 1) << "a throughput file";
    const uint64_t count = tdf.GetCount();
    uint64_t sum = 0;
    for (uint64_t i = 0; i < count; ++i) {
        RWTSPt sample;
        // ReadPT takes no index; successive calls walk through the samples, so the loop must call
        // it exactly once per turn.
        tdf.ReadPT(sample);
        EXPECT_GE(sample.wYear, 2020);
        EXPECT_EQ(sample.m_kind, 0) << "kind";
        sum += sample.m_value;
    }
    EXPECT_EQ(sum, raw.size()) << "the samples add up to the stream";
}

// The Logger names the raw dumps after the log it begins and ends them with an empty title
// when it finishes the log: each title's dump holds what came while it was current and is
// closed at its end, and the samples of each add up to its bytes.
TEST_F(PtyStreamTest, RawDumpsTakeTheTitlesTheyAreGiven)
{
    const std::string folder = Environment::DataDir() + "/RecvDump";
    const auto before = Link(0).GetStats().bytesReceived;
    // Noted before the stream, so that the sum at the end takes in only the captures this test
    // made.
    const auto binsBefore = BinFiles(folder);
    // Set before the device is enabled, so the first bytes already go to the titled dump.
    ASSERT_EQ(global_comm_SetRecvDumpTitle("20260101_101010_001"), 0);
    // Paced, so that the stream is still coming when the title changes: unpaced, the reader
    // may have taken all of it before the first thousand reach the callback.
    Play({"--rate", "2000", "--count", "3000", "--seed", "7"});
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 1000; }, 60s)) << LinkCounters(0);
    // The log ends: its dump is closed, so that an export may open it denying writers.
    ASSERT_EQ(global_comm_SetRecvDumpTitle(""), 0);
    for (const char* extension : {".bin", ".tdf"}) {
        CFile closed;
        EXPECT_TRUE(closed.Open(folder + "/20260101_101010_001" + extension, CFile::modeRead | CFile::shareDenyWrite))
            << extension;
    }
    // At least some of these messages arrive while no title is current, which is the gap the sum
    // at the end has to account for.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 1500; }, 60s)) << LinkCounters(0);
    ASSERT_EQ(global_comm_SetRecvDumpTitle("20260101_101011_002"), 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 3001; }, 60s)) << LinkCounters(0);
    ASSERT_EQ(global_comm_DisableDev(0), 0);
    // A null pointer is refused, while an empty string is a valid title that ends the current
    // dump.
    EXPECT_EQ(global_comm_SetRecvDumpTitle(nullptr), COMM_BAD_ARGUMENT);
    // Ends the second title before its files are read, as was done for the first.
    ASSERT_EQ(global_comm_SetRecvDumpTitle(""), 0);
    const uint64_t received = Link(0).GetStats().bytesReceived - before;

    // Between the two titles the bytes wait for the next one, or take a name of their own
    // at a throughput sample.
    uint64_t stored = 0;
    // Captures without a title start with "UE0_" and the titled ones do not, so this loop and the
    // next add up different files and no byte is counted twice.
    for (const std::string& bin : BinFiles(folder)) {
        if (binsBefore.count(bin) || bin.rfind("UE0_", 0) != 0)
            continue;
        stored += zirktest::ReadFile(folder + "/" + bin).size();
    }
    for (const char* title : {"20260101_101010_001", "20260101_101011_002"}) {
        const std::string raw = zirktest::ReadFile(folder + "/" + title + ".bin");
        EXPECT_FALSE(raw.empty()) << title;
        stored += raw.size();
        CThroughputFile tdf;
        ASSERT_EQ(tdf.Open(folder + "/" + title + ".tdf", CFile::modeRead | CFile::shareDenyNone), 1) << title;
        uint64_t sum = 0;
        for (uint64_t i = 0, n = tdf.GetCount(); i < n; ++i) {
            RWTSPt sample;
            tdf.ReadPT(sample);
            sum += sample.m_value;
        }
        EXPECT_EQ(sum, raw.size()) << title;
    }
    EXPECT_EQ(stored, received) << "every byte in one of the two dumps";
}

// The reader reads on for the rest of a frame that has begun, for a short while; a rest that
// comes later, in pieces or together with the next frames still makes whole frames, each once.
TEST_F(PtyStreamTest, FramesWhoseRestComesLateOrInPiecesArriveOnceAndWhole)
{
    CPseudoTerminal pty;
    std::string error;
    ASSERT_TRUE(pty.Open(error)) << error;
    const int device = pty.TakeMaster();
    UsePort(0, pty.SlavePath());
    const auto before = Link(0).GetStats().frames;
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    // A frame's data is one repeated letter, so a byte that slipped in from a neighbouring frame
    // shows up in the comparison.
    auto frame = [](char fill, size_t size) {
        const std::string data(size, fill);
        return CLinkFrame::Message(2, data.data(), static_cast<uint32_t>(data.size()), 0, 0).Encode();
    };
    // The line may take only part of the bytes, or none for now (EAGAIN); then the loop waits up
    // to a second for room and goes on from where it stopped. The :: is needed because plain write
    // would name the lambda itself.
    auto write = [device](const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(device, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            ASSERT_EQ(errno, EAGAIN);
            pollfd room{device, POLLOUT, 0};
            poll(&room, 1, 1000);
        }
    };
    struct Piece {
        std::string bytes;
        std::chrono::microseconds pauseAfter;
    };
    const std::string a = frame('a', 3000), b = frame('b', 2000), c = frame('c', 20), d = frame('d', 500),
                      e = frame('e', 10000);
    // The cuts meet without gap or overlap: a is split at 5 and 1005, b at 700 and 1400, d at 9.
    // Whoever moves one cut must move its partner too, or the stream itself is damaged.
    const std::vector<Piece> pieces = {
        {a.substr(0, 5), 20ms},                  // the header not yet whole, the rest much later
        {a.substr(5, 1000), 10ms},               // begun, then quiet longer than the reader reads on
        {a.substr(1005), 0ms},
        {b.substr(0, 700), 50us},                // pieces that follow within the reader's while
        {b.substr(700, 700), 50us},
        {b.substr(1400) + c + d.substr(0, 9), 5ms}, // the end of one, a whole one, the start of one
        {d.substr(9), 5ms},
        {e, 0ms}, // more than the line hands on in one read
    };
    for (const Piece& piece : pieces) {
        write(piece.bytes);
        // The pauses are lower bounds, since the system may let the thread sleep longer.
        std::this_thread::sleep_for(piece.pauseAfter);
    }
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 5; }, 10s)) << LinkCounters(0);
    std::this_thread::sleep_for(100ms); // a frame delivered twice would show up now
    const std::vector<Received> got = recorder.Messages();
    ASSERT_EQ(got.size(), 5u);
    const std::string expected[] = {std::string(3000, 'a'), std::string(2000, 'b'), std::string(20, 'c'),
                                    std::string(500, 'd'), std::string(10000, 'e')};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].data, expected[i]) << "frame " << i;
    const auto after = Link(0).GetStats().frames;
    EXPECT_EQ(after.corruptFrames, before.corruptFrames);
    EXPECT_EQ(after.truncatedFrames, before.truncatedFrames);
    // The link is shut before the master side is closed, so it does not see its port vanish. The
    // fixture disables the device once more afterwards.
    global_comm_DisableDev(0);
    close(device);
}

} // namespace
