/*
 * Runs the dump supervisor against a simulated device and checks what starts a capture, what stops
 * it and where the handshake ids come from. The fixture joins device, dispatcher, clock and saver
 * in one road and hands that road to the manager. Handshake messages arrive through the dispatcher
 * or through Feed, which waits for the supervisor's thread. Triggers, device changes and database
 * changes go straight to OnMsgReceived on the test's own thread, so their effect is checked right
 * after the call.
 */
#include "RamDumpTestDevice.h"

#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"
#include "storage/CFileSaver.h"
#include "storage/CRamDumpHandler.h"
#include "storage/CRamDumpManager.h"

#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr uint32_t kSerialId = 0x00080002;
constexpr uint32_t kUsbId = 0x00080003;

// The id fills the first four bytes, low byte first: 0x00080002 becomes 02 00 08 00, followed by
// four zeros. A shorter length cuts the message inside this array; it must not exceed 8, the size
// of the array.
std::shared_ptr<CZIRKMessage> Trace(uint32_t id, int device = 0, int protocol = 1, int length = 8)
{
    unsigned char data[8] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                             static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24), 0, 0, 0, 0};
    return std::make_shared<CZIRKMessage>(protocol, CZIRKMessage::SOURCE_DEVICE, device, data, length, 0, 1, 0);
}

// The road holds plain pointers to members declared above it, so these must outlive the manager:
// it is declared last and reset first. The device takes the dispatcher in its constructor and has
// to be declared after it.
struct Supervisor {
    Supervisor() : device(dispatcher, 0, {{0x1000, 0x600}, {0x2000, 0x100}}, false)
    {
        road.link = &device;
        road.dispatcher = &dispatcher;
        road.clock = &clock;
        road.saver = &saver;
        road.folder = dir / "RamDump";
        road.chip200 = [] { return false; };
        manager = std::make_unique<CRamDumpManager>(road);
        manager->SetHandshakeIds(kSerialId, kUsbId);
    }
    ~Supervisor() { manager.reset(); }
    // Hands a message to the supervisor and waits until its thread has looked at it.
    void Feed(std::shared_ptr<CZIRKMessage> message)
    {
        // The count is read before the message is handed over. Read afterwards, it could already
        // include this message, and the loop, which has no time limit, would wait for a change
        // that never comes.
        const uint64_t seen = manager->GetSeenCount();
        manager->SyncMessage(std::move(message));
        while (manager->GetSeenCount() == seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    zirktest::TempDir dir;
    CMessageDispatcher dispatcher;
    ramdumptest::FastClock clock;
    CFileSaver saver;
    ramdumptest::Device device;
    CRamDumpRoad road;
    ramdumptest::Announcements recorder;
    std::unique_ptr<CRamDumpManager> manager;
};

TEST(RamDumpManager, TheMessageIdIsTheFirstWordWithoutADatabase)
{
    // The tests here build handshakes from bare 32-bit ids, which works as long as the whole first
    // word is taken as the message id.
    ASSERT_EQ(Trace(kSerialId)->GetMsgId(), kSerialId);
}

TEST(RamDumpManager, ACrashingDeviceEndsInADumpFileWithoutUserAction)
{
    // A fresh supervisor for each id keeps the serial run's handshakes and files out of the USB
    // run. The loop stops sending at the first trigger, and the limit of 500 turns a missing
    // trigger into a failure instead of a hang.
    for (bool usb : {false, true}) {
        Supervisor s;
        // Through the dispatcher, as the device link delivers them; a crashed device repeats
        // its handshake until it is answered.
        for (int i = 0; i < 500 && s.recorder.Triggers().empty(); ++i)
            s.dispatcher.HandleMessage(Trace(usb ? kUsbId : kSerialId));
        const auto paths = s.recorder.Paths(10000);
        ASSERT_EQ(paths.size(), 1u) << (usb ? "USB" : "serial");
        EXPECT_EQ(zirktest::ReadFile(paths[0]), s.device.ExpectedFile());
        EXPECT_EQ(s.recorder.Triggers().front(), 0);
    }
}

TEST(RamDumpManager, ThreeHandshakesWithinFiveSecondsTrigger)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> gapsMs; // before each handshake message after the first
        size_t triggers;
    };
    // The window is measured from its first handshake. Gaps of 2000 and 2999 put the third at 4999
    // ms, still inside; 2000 and 3000 put it at 5000 ms, where it counts as number one again. With
    // 6000, 100, 100 the second message opens a new window and the fourth, 200 ms later, is its
    // third.
    const Case cases[] = {
        {"three at once", {0, 0}, 1},
        {"two", {0}, 0},
        {"third at 4999 ms", {2000, 2999}, 1},
        {"third at 5000 ms starts a new window", {2000, 3000}, 0},
        {"fourth alone after a trigger", {0, 0, 0}, 1},
        {"late one counts as the first of a new window", {6000, 100, 100}, 1},
    };
    for (const auto& c : cases) {
        Supervisor s;
        s.manager->SetHandshakeIds(kSerialId, kUsbId);
        s.device.faults.neverHandshake = true; // a triggered capture just waits
        s.Feed(Trace(kSerialId));
        for (uint64_t gap : c.gapsMs) {
            // The gaps pass on the test clock, so the 6000 ms case needs no real waiting.
            s.clock.Advance(gap);
            s.Feed(Trace(kSerialId));
        }
        EXPECT_EQ(s.recorder.Triggers().size(), c.triggers) << c.name;
    }
}

TEST(RamDumpManager, MessagesThatAreNoHandshakeAreIgnored)
{
    Supervisor s;
    s.device.faults.neverHandshake = true;
    // Three rounds without moving the clock give each kind enough messages for a trigger if it
    // were counted. A length of 3 is one byte short of an id, and kSerialId + 7 equals neither
    // handshake id.
    for (int i = 0; i < 3; ++i) {
        s.Feed(Trace(kSerialId, 0, 1, 3));                // too short
        s.Feed(Trace(kSerialId, 0, 2));                   // dump data, not a trace message
        s.Feed(Trace(kSerialId + 7));                     // another signal
    }
    EXPECT_TRUE(s.recorder.Triggers().empty());
    // The USB id stays set here, yet its three messages must not trigger: a serial id of 0
    // switches off matching for both.
    s.manager->SetHandshakeIds(0, kUsbId); // no database yet
    for (int i = 0; i < 3; ++i)
        s.Feed(Trace(kUsbId));
    EXPECT_TRUE(s.recorder.Triggers().empty());
}

TEST(RamDumpManager, TriggersAndDeviceChanges)
{
    Supervisor s;
    s.device.faults.neverHandshake = true;

    // Device 2 is refused with -1 and starts nothing, while 0 and 1 are accepted below.
    CMsgTriggerAssert bad(2, 0);
    EXPECT_EQ(s.manager->OnMsgReceived(&bad), -1);
    EXPECT_FALSE(s.manager->IsDumping());

    CMsgTriggerAssert trigger(0, 0);
    EXPECT_EQ(s.manager->OnMsgReceived(&trigger), 0);
    EXPECT_TRUE(s.manager->IsDumping());

    // Status 1 leaves a running capture alone; status 0 for the same device, further down, ends it
    // before OnMsgReceived returns.
    CMsgDeviceChanged connected;
    connected.m_device = 0;
    connected.m_status = 1;
    EXPECT_EQ(s.manager->OnMsgReceived(&connected), 0);
    EXPECT_TRUE(s.manager->IsDumping());

    CMsgDeviceChanged gone;
    gone.m_device = 0;
    gone.m_status = 0;
    EXPECT_EQ(s.manager->OnMsgReceived(&gone), 0);
    EXPECT_FALSE(s.manager->IsDumping());

    // A trigger for device 1 stops device 0's capture.
    EXPECT_EQ(s.manager->OnMsgReceived(&trigger), 0);
    CMsgTriggerAssert other(1, 0);
    EXPECT_EQ(s.manager->OnMsgReceived(&other), 0);
    EXPECT_FALSE(s.manager->Handler(0)->IsRunning());
    EXPECT_TRUE(s.manager->Handler(1)->IsRunning());
    s.manager->Stop();
    EXPECT_FALSE(s.manager->IsDumping());
    // Captures that were stopped before any handshake leave no file. is_empty throws on a missing
    // path, so this also needs the folder to exist.
    EXPECT_TRUE(std::filesystem::is_empty(s.road.folder));
}

} // namespace

#include "database/CBankWrapper.h"

namespace {

// The handshake signals are looked up in device 0's database at every database change.
TEST(RamDumpManager, ADatabaseChangeLooksTheHandshakeSignalsUp)
{
    zirktest::TempDir data;
    std::filesystem::create_directories(data / "config");
    std::filesystem::copy_file(std::string(ZIRK_PROGRAM_DIR "/config/dbkey"), data / "config/dbkey");
    // The variable belongs to the whole process and points into a temporary folder, so it is taken
    // back at the end of the test.
    setenv("ZIRK_DATA_DIR", data.Path().c_str(), 1);
    Supervisor s;
    s.manager->SetHandshakeIds(0, 0);

    CMsgDatabaseChanged otherDevice;
    otherDevice.m_device = 2;
    s.manager->OnMsgReceived(&otherDevice);
    EXPECT_EQ(s.manager->SerialSignalId(), 0u) << "device 2 changes nothing";

    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt")), 1);
    CMsgDatabaseChanged changed;
    // A change reported for device 1 also starts the lookup, but the ids still come from the
    // database loaded into instance 0.
    changed.m_device = 1;
    EXPECT_EQ(s.manager->OnMsgReceived(&changed), 0);
    EXPECT_EQ(s.manager->SerialSignalId(), 0x00801u) << "mv_assert_start comes first";
    EXPECT_EQ(s.manager->UsbSignalId(), 0x00403u);

    // A database without the signals leaves ids that match nothing.
    const std::string empty = data / "empty.txt";
    // This database loads successfully but has no signals in it. The ids found before must be
    // replaced by kNotFound; keeping them would let stale handshakes match.
    zirktest::WriteFile(empty, "DbVersion\n77,100\n<end>\n");
    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(empty), 1);
    s.manager->OnMsgReceived(&changed);
    EXPECT_EQ(s.manager->SerialSignalId(), CRamDumpManager::kNotFound);
    EXPECT_EQ(s.manager->UsbSignalId(), CRamDumpManager::kNotFound);
    unsetenv("ZIRK_DATA_DIR");
}

} // namespace
