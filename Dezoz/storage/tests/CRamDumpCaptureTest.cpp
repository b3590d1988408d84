/*
 * Runs RAM dump captures against a simulated device and compares the saved file with that device's
 * memory. The first tests pin the packet bytes and the reply check. The others build a Capture,
 * which wires device, dispatcher, clock and file saver into one road, set faults on the device and
 * let a CRamDumpHandler run on its own thread. Replies reach the handler through the dispatcher
 * or, after UseTap or behind a LateLink, through a CReplyTap. Regions, faults, tap and link have
 * to be in place before the run starts, because the run works with them from then on.
 */
#include "RamDumpTestDevice.h"

#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"
#include "storage/CFileSaver.h"
#include "storage/CRamDumpHandler.h"
#include "storage/CRamDumpManager.h"
#include "storage/CRamDumpPacket.h"

#include "LiveRoadTestSupport.h"
#include "TraceLogCapture.h"
#include "ZirkTestSupport.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <filesystem>
#include <thread>

namespace {

using ramdumptest::Device;
using ramdumptest::FastClock;

std::string Hex(const std::vector<uint8_t>& v)
{
    std::string out;
    // Two hex digits, the space and the terminating zero fill the four bytes exactly.
    char piece[4];
    for (uint8_t b : v) {
        snprintf(piece, sizeof(piece), "%02X ", b);
        out += piece;
    }
    // Each byte leaves a space behind it, so the last one goes; an empty input has none, and
    // pop_back on an empty string would be undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

TEST(RamDumpPacket, RequestBytesAndCheckValue)
{
    // The digits 1 to 9 are the customary input for comparing CRC routines, so one expected word
    // pins polynomial, start value and bit order together.
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(CRamDumpPacket::CheckWord(check, sizeof(check)), 0x4B37u);
    const auto list = CRamDumpPacket::RegionListRequest();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(Hex(std::vector<uint8_t>(list.begin(), list.begin() + 8)), "21 00 DC 23 00 00 00 00");
    // The check word covers the 8 bytes before it and is stored low byte first in a 4-byte field.
    // Only 16 bits are used, so the upper two bytes must be zero. That makes 8 + 4 = 12 bytes.
    EXPECT_EQ(list[8] | list[9] << 8, static_cast<int>(CRamDumpPacket::CheckWord(list.data(), 8)));
    EXPECT_EQ(list[10] | list[11], 0);
    const auto block = CRamDumpPacket::BlockRequest(0x05, 0x80001234, 0x200);
    ASSERT_EQ(block.size(), 20u);
    // Address and length go out low byte first: 0x80001234 becomes 34 12 00 80 and 0x200 becomes
    // 00 02 00 00. With the 8 bytes in front and the 4-byte check field behind, the request is 8 +
    // 8 + 4 = 20 bytes long.
    EXPECT_EQ(Hex(std::vector<uint8_t>(block.begin(), block.begin() + 16)),
              "20 05 DC 23 08 00 00 00 34 12 00 80 00 02 00 00");
    const uint32_t crc = CRamDumpPacket::CheckWord(block.data(), 16);
    EXPECT_EQ(block[16] | block[17] << 8, static_cast<int>(crc));
    EXPECT_EQ(block[18] | block[19], 0);
    EXPECT_EQ(CRamDumpPacket::FinishRequest(3).size(), 12u);
    EXPECT_EQ(CRamDumpPacket::FinishRequest(3)[0], 0x25);
    EXPECT_EQ(CRamDumpPacket::FinishRequest(3)[1], 3);
}

TEST(RamDumpPacket, ReplyChecksHoldTheStatedLengthToTheBytesReceived)
{
    // Byte 6 states the length of what follows the 8-byte head, here 4 for "abcd". With the 4
    // check bytes appended below, a whole reply is 8 + 4 + 4 = 16 bytes.
    std::vector<uint8_t> reply = {1, 2, 3, 4, 5, 6, 4, 0, 'a', 'b', 'c', 'd'};
    const uint32_t crc = CRamDumpPacket::CheckWord(reply.data(), reply.size());
    for (int i = 0; i < 4; ++i)
        reply.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    EXPECT_EQ(CRamDumpPacket::CheckReply(reply, true), CRamDumpPacket::ReplyState::Ok);

    // With 15 of the 16 bytes the reply counts as unfinished rather than corrupt, so a caller can
    // tell a reply still arriving from a damaged one.
    auto shortReply = reply;
    shortReply.pop_back();
    EXPECT_EQ(CRamDumpPacket::CheckReply(shortReply, false), CRamDumpPacket::ReplyState::Incomplete);

    // A stated length of 255 would need 8 + 255 + 4 = 267 bytes, but 16 are there. The check must
    // answer Incomplete from the sizes alone and not read past the end to compute a check word.
    auto overstated = reply;
    overstated[6] = 0xFF;
    EXPECT_EQ(CRamDumpPacket::CheckReply(overstated, false), CRamDumpPacket::ReplyState::Incomplete);

    // Byte 14 lies in the upper half of the check field, which is zero in a good reply. Passing
    // true compares all 32 bits and rejects it; passing false compares the low 16 bits and accepts
    // it.
    auto highHalf = reply;
    highHalf[14] = 1;
    EXPECT_EQ(CRamDumpPacket::CheckReply(highHalf, true), CRamDumpPacket::ReplyState::BadCheck);
    EXPECT_EQ(CRamDumpPacket::CheckReply(highHalf, false), CRamDumpPacket::ReplyState::Ok);

    // Flipping one bit inside the payload leaves the length valid, so only the check word can
    // catch it, even in the lenient mode.
    auto corrupt = reply;
    corrupt[9] ^= 1;
    EXPECT_EQ(CRamDumpPacket::CheckReply(corrupt, false), CRamDumpPacket::ReplyState::BadCheck);
}

// One simulated device with everything a handler needs to dump it. The road holds plain pointers
// to the members beside it, so a Capture must stay where it was built and outlive each handler
// given its road.
struct Capture {
    explicit Capture(std::vector<DumpRegion> regions, bool chip200 = false)
        : device(dispatcher, 0, std::move(regions), chip200)
    {
        road.link = &device;
        road.dispatcher = &dispatcher;
        road.clock = &clock;
        road.saver = &saver;
        road.folder = dir / "RamDump";
        road.chip200 = [chip200] { return chip200; };
    }
    // Runs one capture to its end; its result.
    int Run(bool usb)
    {
        // The handler lives only for this call. Its result is read after IsRunning turns false,
        // since until then it would not be this run's result.
        CRamDumpHandler handler(0, road);
        handler.StartIdleThread(usb);
        while (handler.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return handler.LastResult();
    }
    // Runs one capture that should succeed and compares the one file it announced with the
    // device's memory.
    testing::AssertionResult EndsInTheMemory(bool usb)
    {
        const int result = Run(usb);
        if (result != CRamDumpHandler::RESULT_OK)
            return testing::AssertionFailure() << "the run ended with " << result;
        // Exactly one announcement is required: none would mean the file was never reported, two
        // that a retry or a split reply finished the file twice.
        const auto paths = ready.Paths(2000);
        if (paths.size() != 1)
            return testing::AssertionFailure() << paths.size() << " files announced";
        if (zirktest::ReadFile(paths[0]) != device.ExpectedFile())
            return testing::AssertionFailure() << "the file is not the memory";
        return testing::AssertionSuccess();
    }
    std::vector<std::string> Files() const
    {
        // The directory iterator throws when the folder does not exist, so a test that expects no
        // files still needs the folder to be there.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(road.folder))
            out.push_back(e.path().string());
        return out;
    }

    zirktest::TempDir dir;
    // Members are built in the order written, and the device is built from the dispatcher, so the
    // dispatcher has to stand above it.
    CMessageDispatcher dispatcher;
    FastClock clock;
    CFileSaver saver;
    Device device;
    CRamDumpRoad road;
    ramdumptest::Announcements ready;
    CReplyTap tap; // the device answers through it once UseTap is called
    // Must be called before the run starts; from then on the device hands its replies to the tap
    // and no longer to the dispatcher.
    void UseTap() { device.tap = &tap; }
};

// Faults set by the function given.
template <class Set>
ramdumptest::Faults With(Set set)
{
    // Fields the function leaves alone keep their defaults, so a case names only what goes wrong
    // in it.
    ramdumptest::Faults f;
    set(f);
    return f;
}

// The first region ends at 0x1000 + 0x1900 = 0x2900, which leaves the gap of 0x1000 before 0x3900.
const std::vector<DumpRegion> kSmallRegions = {{0x1000, 0x1900}, {0x3900, 0x300}}; // 0x1000 apart
// Four regions of very unequal length, from 0x10 to 0x2A00 bytes, with gaps of different sizes:
// 0x800 after the first, 0x3600 after the second and 0xFF0 after the third.
const std::vector<DumpRegion> kLarge = {
    {0x1000, 0x800, 0x11, 0x12, 0}, {0x2000, 0x2A00, 0x21, 0x22, 0}, {0x8000, 0x10, 0x31, 0x32, 0}, {0x9000, 0x400, 0x41, 0x42, 0}};

TEST(RamDumpCapture, ACrashedDeviceEndsInAFileEqualToItsMemory)
{
    struct Case {
        const char* name;
        bool usb;
        bool large;
        bool chip200;
    };
    const Case cases[] = {
        {"serial, small layout", false, false, false},
        {"USB, small layout", true, false, false},
        {"serial, large layout", false, true, false},
        {"USB, large layout, chip 200", true, true, true},
    };
    for (const auto& c : cases) {
        Capture capture(c.large ? kLarge : kSmallRegions, c.chip200);
        ASSERT_EQ(capture.Run(c.usb), CRamDumpHandler::RESULT_OK) << c.name;
        const auto paths = capture.ready.Paths(2000);
        ASSERT_EQ(paths.size(), 1u) << c.name;
        EXPECT_TRUE(std::filesystem::path(paths[0]).filename().string().starts_with("RamDumpData_")) << c.name;
        EXPECT_EQ(zirktest::ReadFile(paths[0]), capture.device.ExpectedFile()) << c.name;
        // The run must raise the speed before anything else and put it back as its last switch, or
        // the next user of the port would find it at the wrong speed.
        EXPECT_EQ(capture.device.SpeedSwitches().front(), 1) << c.name;
        EXPECT_EQ(capture.device.SpeedSwitches().back(), 0) << c.name;
        EXPECT_GE(capture.device.DumpWords(), 1) << c.name;
        const auto packets = capture.device.Packets();
        ASSERT_FALSE(packets.empty());
        // 0x25 is the first byte of FinishRequest, so nothing may be sent to the device after the
        // finish command.
        EXPECT_EQ(static_cast<uint8_t>(packets.back()[0]), 0x25) << c.name << ": finish command last";
    }
}

TEST(RamDumpCapture, RecoverableFaultsAreRetriedToACompleteFile)
{
    struct Case {
        const char* name;
        bool usb;
        ramdumptest::Faults faults;
    };
    auto with = [](auto set) {
        ramdumptest::Faults f;
        set(f);
        return f;
    };
    // Each fault stays below the retry limit: five CRC errors on a block are fewer than the 16
    // tries USB gets and the 32 serial gets, as the failing cases below count them.
    const Case cases[] = {
        {"serial CRC errors", false, with([](auto& f) { f.crcBlock = 2, f.crcErrorsOnBlock = 5; })},
        {"USB CRC errors", true, with([](auto& f) { f.crcBlock = 0, f.crcErrorsOnBlock = 5; })},
        {"serial zero length", false, with([](auto& f) { f.zeroLengthOnBlock = 1; })},
        {"USB zero length", true, with([](auto& f) { f.zeroLengthOnBlock = 0; })},
        {"serial short reply", false, with([](auto& f) { f.shortOnBlock = 3; })},
        {"USB short reply", true, with([](auto& f) { f.shortOnBlock = 0; })},
        {"serial split replies", false, with([](auto& f) { f.splitReplies = true; })},
        {"USB split replies", true, with([](auto& f) { f.splitReplies = true; })},
        {"serial stray handshake", false, with([](auto& f) { f.strayHandshakeOnBlock = 2; })},
        {"USB stray handshake", true, with([](auto& f) { f.strayHandshakeOnBlock = 1; })},
    };
    for (const auto& c : cases) {
        Capture capture(kSmallRegions);
        capture.device.faults = c.faults;
        EXPECT_TRUE(capture.EndsInTheMemory(c.usb)) << c.name;
    }
}

TEST(RamDumpCapture, FailedRunsLeaveNoFileAndAnnounceNothing)
{
    struct Case {
        const char* name;
        bool usb;
        std::vector<DumpRegion> regions;
        ramdumptest::Faults faults;
        int result;
        // Counts repeated requests too, so it shows how often the run retried before it gave up.
        int blockRequests; // -1: not looked at
    };
    auto with = [](auto set) {
        ramdumptest::Faults f;
        set(f);
        return f;
    };
    // One region above the limit, to test the boundary itself and not some far larger count.
    const std::vector<DumpRegion> tooMany(CRamDumpLayout::kMaxRegions + 1, {0x1000, 0x10});
    // The second region starts 0xF0000000 bytes up, about 3.75 GiB past the first, so the layout
    // has to be refused before any block is asked for.
    const std::vector<DumpRegion> tooFar = {{0, 0x10}, {0xF0000000, 0x10}};
    // The sums are good blocks plus tries on the bad one. With CRC errors on block 1, block 0 is
    // asked for once and block 1 32 times; with silence from block 2, blocks 0 and 1 succeed and
    // block 2 takes 32 tries. USB gives up after 16. Zero means the run ended before its first
    // block request.
    const Case cases[] = {
        {"serial: 32 CRC errors on one block", false, kSmallRegions,
         with([](auto& f) { f.crcBlock = 1, f.crcErrorsOnBlock = 1000; }), CRamDumpHandler::RESULT_FAILED, 1 + 32},
        {"USB: 16 CRC errors", true, kSmallRegions, with([](auto& f) { f.crcBlock = 0, f.crcErrorsOnBlock = 1000; }),
         CRamDumpHandler::RESULT_FAILED, 16},
        {"serial: disconnect mid-dump", false, kSmallRegions, with([](auto& f) { f.silentFromBlock = 2; }),
         CRamDumpHandler::RESULT_FAILED, 2 + 32},
        {"serial: region list check word with a high half", false, kSmallRegions,
         with([](auto& f) { f.regionListHighHalf = true; }), CRamDumpHandler::RESULT_NO_REGIONS, 0},
        {"serial: no handshake", false, kSmallRegions, with([](auto& f) { f.neverHandshake = true; }),
         CRamDumpHandler::RESULT_FAILED, 0},
        {"too many regions", false, tooMany, {}, CRamDumpHandler::RESULT_NO_REGIONS, 0},
        {"a gap of gigabytes", true, tooFar, {}, CRamDumpHandler::RESULT_NO_REGIONS, 0},
    };
    for (const auto& c : cases) {
        Capture capture(c.regions);
        capture.device.faults = c.faults;
        const uint64_t start = capture.clock.NowMs();
        EXPECT_EQ(capture.Run(c.usb), c.result) << c.name;
        EXPECT_TRUE(capture.Files().empty()) << c.name;
        EXPECT_TRUE(capture.ready.Paths(100).empty()) << c.name;
        if (c.blockRequests >= 0) {
            const auto packets = capture.device.Packets();
            // 0x20 is the first byte of BlockRequest, which leaves the region list and finish
            // requests out of the count.
            EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const std::string& p) { return p[0] == 0x20; }),
                      c.blockRequests)
                << c.name;
        }
        // This holds for failed runs as well: the speed must be restored on every way out, even
        // when the device never answered.
        EXPECT_EQ(capture.device.SpeedSwitches().back(), 0) << c.name << ": speed switched back";
        if (c.faults.neverHandshake) {
            // Eight windows of 2000 ms make 16000 ms on the capture's own clock, not in real time,
            // so the test need not sleep that long.
            EXPECT_GE(capture.clock.NowMs() - start, 8u * 2000) << "eight listening windows";
        }
    }
}

} // namespace

namespace {

TEST(RamDumpCapture, AStartWhileARunIsGoingRestartsOnlyAStaleRun)
{
    Capture capture(kSmallRegions);
    capture.device.faults.neverHandshake = true; // the run stays in its handshake
    CRamDumpHandler handler(0, capture.road);
    handler.StartIdleThread(true);
    ASSERT_TRUE(handler.IsRunning());
    // Without this wait the clock could be advanced before the run had noted its start, and the
    // run would then count as fresh.
    while (capture.device.SpeedSwitches().empty()) // the run has recorded its start
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    handler.StartIdleThread(true);
    EXPECT_TRUE(handler.IsRunning());
    // -1 is the value before any run has ended, so it proves that the second start neither stopped
    // nor replaced the first run.
    EXPECT_EQ(handler.LastResult(), -1) << "the running run was left alone";

    // One second past the limit makes the run stale. The next start then has to stop it, which
    // leaves RESULT_STOPPED behind, and begin another.
    capture.clock.Advance(CRamDumpHandler::kStaleRunMs + 1000);
    handler.StartIdleThread(true);
    EXPECT_EQ(handler.LastResult(), CRamDumpHandler::RESULT_STOPPED) << "the stale run was stopped";
    EXPECT_TRUE(handler.IsRunning()) << "and a new one started";
    handler.StopThread(true);
    EXPECT_FALSE(handler.IsRunning());
}

} // namespace

namespace {

// A link that offers its replies straight from its receive callback: the device answers only
// there, so a capture that still read the dispatcher would hear nothing.
TEST(RamDumpCapture, OverTheLinksDirectReplyPathTheFileEqualsTheMemory)
{
    struct Case {
        const char* name;
        bool usb;
        bool large;
        ramdumptest::Faults faults;
    };
    const Case cases[] = {
        {"serial", false, false, {}},
        {"USB", true, false, {}},
        {"USB, large layout", true, true, {}},
        {"serial, split replies and a CRC error", false, false,
         With([](auto& f) { f.splitReplies = true, f.crcBlock = 1, f.crcErrorsOnBlock = 2; })},
        {"USB, split replies and a stray handshake", true, false,
         With([](auto& f) { f.splitReplies = true, f.strayHandshakeOnBlock = 1; })},
    };
    for (const auto& c : cases) {
        Capture capture(c.large ? kLarge : kSmallRegions);
        capture.UseTap();
        capture.device.faults = c.faults;
        EXPECT_TRUE(capture.EndsInTheMemory(c.usb)) << c.name;
    }
}

// The serial handshake ends once the replies that came are answered: every reply still gets
// its answer, and no further one is waited for.
TEST(RamDumpCapture, TheSerialHandshakeEndsOnceItsRepliesAreAnswered)
{
    Capture capture(kSmallRegions);
    capture.UseTap();
    const uint64_t start = capture.clock.NowMs();
    ASSERT_EQ(capture.Run(false), CRamDumpHandler::RESULT_OK);
    // The exact count matters in both directions: fewer would leave a reply unanswered, more would
    // mean the run kept answering after the replies had stopped.
    EXPECT_EQ(capture.device.DumpWords(), 4) << "one answer for each \"okokok\" answered";
    EXPECT_LT(capture.clock.NowMs() - start, 2000u) << "no reply time-out waited for";
}

// Waits that end without an answer over the direct path still end the run with their error.
TEST(RamDumpCapture, OverTheDirectPathATimeOutEndsTheRunWithItsError)
{
    struct Case {
        const char* name;
        ramdumptest::Faults faults;
        // Both cases end in RESULT_FAILED, so the logged text is what tells which wait gave up.
        const char* logged;
    };
    const Case cases[] = {
        {"no handshake", With([](auto& f) { f.neverHandshake = true; }), "SendAndWaitHandShake failed"},
        {"silent from the third block", With([](auto& f) { f.silentFromBlock = 2; }),
         "GetDataCmd failed because retry time is over!"},
    };
    for (const auto& c : cases) {
        TraceLogCapture log;
        Capture capture(kSmallRegions);
        capture.UseTap();
        capture.device.faults = c.faults;
        EXPECT_EQ(capture.Run(false), CRamDumpHandler::RESULT_FAILED) << c.name;
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.name;
        EXPECT_TRUE(capture.Files().empty()) << c.name;
        EXPECT_TRUE(capture.ready.Paths(100).empty()) << c.name;
    }
}

// Replies that come when no run waits for them are not taken: after a run ended, or while a
// cancelled run's handler goes away with its device still sending.
TEST(RamDumpCapture, TheDirectPathTakesNoReplyOutsideARun)
{
    // A well-formed block reply, so that if it is not taken, the reason is the missing run and not
    // a bad check word.
    const std::string block = CDumpResponder::Reply(std::string(16, 'b'));
    auto message = [&](int protocol) {
        return std::make_shared<CZIRKMessage>(protocol, CZIRKMessage::SOURCE_DEVICE, 0,
                                              reinterpret_cast<unsigned char*>(const_cast<char*>(block.data())),
                                              static_cast<int>(block.size()), 0, 1, 0);
    };
    {
        Capture capture(kSmallRegions);
        capture.UseTap();
        CRamDumpHandler handler(0, capture.road);
        handler.StartIdleThread(true);
        while (handler.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(handler.LastResult(), CRamDumpHandler::RESULT_OK);
        capture.tap.Offer(message(CZIRKMessage::PROTOCOL_RAMDUMP));
        std::vector<uint8_t> data;
        // The wait time of 0 makes this a plain look into the queue: 1 says no reply was there,
        // and the buffer stays empty.
        EXPECT_EQ(handler.WaitForReply(CRamDumpHandler::REPLY_BLOCK, &data, 0), 1) << "after the end";
        EXPECT_TRUE(data.empty());
    }
    {
        Capture capture(kSmallRegions);
        capture.UseTap();
        capture.device.faults.silentFromBlock = 1;
        std::atomic<bool> stop{false};
        // Trace messages: the run reads and drops them, so they cannot end it.
        std::thread device([&] {
            while (!stop)
                capture.tap.Offer(message(CZIRKMessage::PROTOCOL_OMNITRACE));
        });
        // Held by pointer so that the handler can be destroyed while the capture, its tap and the
        // sending thread go on.
        auto handler = std::make_unique<CRamDumpHandler>(0, capture.road);
        handler->StartIdleThread(true);
        // The third packet is the request for block 1: the region list and block 0 come before it.
        // The device is silent from block 1 on, so the run is now waiting for a reply.
        ASSERT_TRUE(liveroad::Eventually([&] { return capture.device.Packets().size() >= 3; }));
        handler->StopThread(true);
        EXPECT_EQ(handler->LastResult(), CRamDumpHandler::RESULT_STOPPED);
        // Destruction has to end the handler's hold on the tap, or the next Offer from the other
        // thread would call into freed memory. The pause below gives such a call time to happen.
        handler.reset(); // the device goes on sending: nothing may reach the handler now
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        device.join();
        EXPECT_TRUE(capture.Files().empty());
    }
}

// The test device behind a link that answers late, from a thread of its own as a real link's
// reader does: each answer comes `after` the request that caused it, through the link's tap.
class LateLink final : public IRamDumpLink {
public:
    LateLink(ramdumptest::Device& device, std::chrono::microseconds after) : m_device(device), m_after(after)
    {
        // The device now answers into m_inner, whose receiver is Take. The thread starts last,
        // when all it uses is set up. The device keeps this pointer, so no run may use the device
        // once the link is gone.
        m_device.tap = &m_inner;
        m_key = m_inner.Attach(0, &LateLink::Take, this);
        m_thread = std::thread([this] { Answer(); });
    }
    ~LateLink() override
    {
        {
            // The flag is set under the mutex so that Answer cannot miss it between testing m_stop
            // and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        // The thread is joined while its members still exist; answers not yet due are dropped.
        // Detach follows, after which Take is no longer called with this object.
        m_thread.join();
        m_inner.Detach(m_key);
    }
    // The handler listens here, on the late side, and so never sees the moment at which the device
    // really answered.
    CReplyTap* Replies() override { return &m_out; }
    int SendText(int device, const std::string& text) override { return m_device.SendText(device, text); }
    int SendRaw(int device, const uint8_t* data, int length) override { return m_device.SendRaw(device, data, length); }
    bool ChangeBaudrate(int device, int mode, bool usb) override { return m_device.ChangeBaudrate(device, mode, usb); }

private:
    using Clock = std::chrono::steady_clock;
    static void Take(void* user, std::shared_ptr<CZIRKMessage> message)
    {
        auto* self = static_cast<LateLink*>(user);
        {
            // The due time is taken under the lock and the delay is the same for all, so m_due
            // stays sorted and its front is the next to go. With a delay of 300 microseconds, an
            // answer queued at time t leaves no earlier than t + 300.
            std::lock_guard lock(self->m_mutex);
            self->m_due.push_back({Clock::now() + self->m_after, std::move(message)});
        }
        self->m_cond.notify_all();
    }
    void Answer()
    {
        pthread_setname_np(pthread_self(), "LateLink");
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_due.empty()) {
                // The wait has no condition of its own; after any wake-up, a spurious one
                // included, the loop tests the stop flag, the queue and the due time again.
                m_cond.wait(lock);
                continue;
            }
            if (Clock::now() < m_due.front().first) {
                m_cond.wait_until(lock, m_due.front().first);
                continue;
            }
            auto message = std::move(m_due.front().second);
            m_due.pop_front();
            // The message is already out of the queue, so the lock can go. Offer runs the
            // receiver's code, and holding the mutex meanwhile would keep Take from queueing the
            // next answer.
            lock.unlock();
            m_out.Offer(message);
            lock.lock();
        }
    }

    ramdumptest::Device& m_device;
    const std::chrono::microseconds m_after;
    CReplyTap m_inner; // where the device answers at once
    CReplyTap m_out;   // where the answers come late
    uint64_t m_key = 0;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::pair<Clock::time_point, std::shared_ptr<CZIRKMessage>>> m_due; // under m_mutex
    bool m_stop = false;                                                            // under m_mutex
    std::thread m_thread;
};

// A run spins for a reply before it sleeps on its queue: replies that come during the spin,
// after it (the spin then rests) or in pieces across it all end in the file, and a spin ends
// as soon as its reply came.
TEST(RamDumpCapture, RepliesThatComeWhileTheRunSpinsOrAfterItSleptAreTaken)
{
    using std::chrono::microseconds;
    struct Case {
        const char* name;
        // How long the run polls before it sleeps on its queue. Set against `late`, it decides
        // whether a reply meets the run spinning or asleep.
        microseconds spin;
        microseconds late;
        bool usb;
        ramdumptest::Faults faults;
    };
    constexpr microseconds kLongSpin{5'000'000}; // longer than the whole run may take
    // A spin of 50 against 2000 microseconds runs out each time, while 5 seconds against 300
    // microseconds never should. With 250 against 300 the spin ends shortly before a prompt reply
    // is due, so pieces of one reply can fall on both sides.
    const Case cases[] = {
        {"USB, no spin", microseconds(0), microseconds(300), true, {}},
        {"USB, every spin runs out", microseconds(50), microseconds(2000), true, {}},
        {"USB, every reply within the spin", kLongSpin, microseconds(300), true, {}},
        {"USB, split replies and a stray handshake within the spin", kLongSpin, microseconds(300), true,
         With([](auto& f) { f.splitReplies = true, f.strayHandshakeOnBlock = 1; })},
        {"serial, split replies and a CRC error, a short spin", microseconds(250), microseconds(300), false,
         With([](auto& f) { f.splitReplies = true, f.crcBlock = 1, f.crcErrorsOnBlock = 2; })},
    };
    for (const auto& c : cases) {
        Capture capture(kSmallRegions);
        capture.device.faults = c.faults;
        LateLink link(capture.device, c.late);
        // Replaces the device the Capture had set as its link, so requests pass through LateLink
        // and replies return by its outer tap. The road must be changed before the handler is made
        // from it.
        capture.road.link = &link;
        capture.road.replySpin = c.spin;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(capture.EndsInTheMemory(c.usb)) << c.name;
        // Read from the steady clock because spins pass in real time. If a single 5-second spin
        // ran to its end, the whole run would exceed this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLongSpin) << c.name << ": a spin outlasted its reply";
    }
}

// Time-outs and a cancel end a spinning run with their own result, and a cancel ends the spin.
TEST(RamDumpCapture, ASpinningRunStillEndsOnItsTimeOutOrItsCancel)
{
    {
        TraceLogCapture log;
        Capture capture(kSmallRegions);
        capture.UseTap();
        // Much shorter than the reply time-out, so each unanswered request goes through the spin
        // and then the sleeping wait before it is tried again.
        capture.road.replySpin = std::chrono::microseconds(250);
        capture.device.faults.silentFromBlock = 2;
        EXPECT_EQ(capture.Run(false), CRamDumpHandler::RESULT_FAILED);
        EXPECT_NE(log.Text().find("GetDataCmd failed because retry time is over!"), std::string::npos);
        EXPECT_TRUE(capture.Files().empty());
    }
    Capture capture(kSmallRegions);
    capture.UseTap();
    // Longer than the test would tolerate: only a spin that watches for the cancel can let
    // StopThread return within the 5 seconds checked below.
    capture.road.replySpin = std::chrono::seconds(60);
    capture.device.faults.silentFromBlock = 1;
    CRamDumpHandler handler(0, capture.road);
    handler.StartIdleThread(true);
    // Waits until block 1, which gets no answer, has been requested, so that the cancel meets a
    // run spinning for a reply and not one still in its handshake.
    ASSERT_TRUE(liveroad::Eventually([&] { return capture.device.Packets().size() >= 3; }));
    const auto start = std::chrono::steady_clock::now();
    handler.StopThread(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the cancel waited for the spin";
    EXPECT_EQ(handler.LastResult(), CRamDumpHandler::RESULT_STOPPED);
    EXPECT_TRUE(capture.Files().empty());
}

} // namespace
