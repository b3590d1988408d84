/*
 * Follows the query for a device's log version from the ready message to the posted version. The
 * fixture loads a sample database, looks up two message ids in it, starts the manager on the test
 * road and then announces the database so that the manager knows those ids too. Tests feed the
 * manager with emitted trace messages or with IMC messages, and read the result from the commands
 * on the link, the posted IMC_UEVERSION messages and the log. Queries run on their own threads, so
 * checks poll for a state, and holding the clock's sleeps keeps a query in the pause after a send.
 */
#include "CommandTestSupport.h"

#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "trace/command/CInternalCommand.h"
#include "trace/command/CInternalCommandManager.h"
#include "trace/command/IRamDumpActivity.h"

#include <ImcTestSupport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace cmdtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The version as the device writes it: hexadecimal text, zero-filled to `size` bytes.
std::string VersionText(const std::string& text, size_t size = 12)
{
    // "0x1A2B3C4D" has 10 characters and gets two zero bytes at the default size. A text longer
    // than `size` is kept whole, never cut.
    std::string payload = text;
    payload.resize(std::max(size, text.size()), '\0');
    return payload;
}

// Lets a test switch the dump state on and off while the manager holds a pointer to it; the flag
// is atomic because the manager may ask from another thread.
class DumpActivity : public IRamDumpActivity {
public:
    bool IsDumping() const override { return dumping.load(); }
    std::atomic<bool> dumping{false};
};

class VersionQueryTest : public ::testing::Test {
protected:
    // The manager over the sample database of the chip family, with its ids looked up.
    void Start(int chip = 100)
    {
        // Emit builds its messages for this chip, so it has to match the database loaded next.
        m_chip = chip;
        m_db.LoadSample(chip);
        // The ids exist only once the sample is loaded, so both lookups follow LoadSample.
        m_readyId = ProcessDatabase::Id("PLA_INTERNAL_CMD", "MV_READY");
        m_versionId = ProcessDatabase::Id("PLA_STRING", "get_log_version");
        m_manager = std::make_unique<CInternalCommandManager>(*m_road.channels, ProcessDatabase::Bank(), m_road.clock);
        // A trace message emitted before the manager listens could pass unheard.
        ASSERT_TRUE(liveroad::Eventually([&] { return m_manager->IsListening(); }));
        auto* changed = new CMsgDatabaseChanged;
        changed->m_device = 0;
        changed->Send();
        changed->DecRef();
    }
    // Runs after a failed ASSERT as well, so a query still going ends while the clock and the link
    // exist.
    void TearDown() override { m_manager.reset(); }
    void ReadyThenVersion(int chip);

    // Protocol 1 marks a trace message and 0 marks text; the manager reacts only to the first.
    bool Emit(int device, uint32_t id, const std::string& payload, int protocol = 1)
    {
        return m_road.link.Emit(device, protocol, Omnitrace(m_chip, id, payload));
    }
    // A failed ASSERT in a helper leaves only the helper; the test that called it goes on.
    void Ready(int device) { ASSERT_TRUE(Emit(device, m_readyId, "MV ready")); }
    void Version(int device, const std::string& text) { ASSERT_TRUE(Emit(device, m_versionId, VersionText(text))); }

    // Waits for the device's query to be in its pause after `sends` sends of the version query.
    bool Querying(int device, size_t sends)
    {
        // Needs HoldSleeps(true), or the pause would be over before it could be seen. CommandCount
        // covers the whole link, so `sends` is the total of both devices since the test began.
        return liveroad::Eventually([&] {
            return m_manager->Command(device).IsRunning() && m_road.clock.Sleeping() == 1 &&
                   m_road.link.CommandCount() == static_cast<int>(sends);
        });
    }
    bool Idle()
    {
        return liveroad::Eventually(
            [&] { return !m_manager->Command(0).IsRunning() && !m_manager->Command(1).IsRunning(); });
    }
    std::vector<std::pair<int, uint32_t>> Versions()
    {
        // Messages still under way in the hub would be missing from the list, so it is drained
        // first.
        EXPECT_TRUE(zirktest::DrainImcHub());
        std::vector<std::pair<int, uint32_t>> all;
        for (const auto& seen : m_versions.All()) {
            // The cast holds because the probe collects IMC_UEVERSION and nothing else.
            auto* v = static_cast<CMsgUEVersion*>(seen.message);
            all.emplace_back(v->m_device, v->m_version);
        }
        return all;
    }

    ProcessDatabase m_db;
    Road m_road;
    zirktest::ImcProbe m_versions{{IMC_UEVERSION}};
    int m_chip = 100;
    uint32_t m_readyId = 0;
    uint32_t m_versionId = 0;
    std::unique_ptr<CInternalCommandManager> m_manager; // last: gone before the road
};

void VersionQueryTest::ReadyThenVersion(int chip)
{
    // Chip 100 has cores in its database keys and chip 0 has none; the ids must be found in either
    // form.
    Start(chip);
    EXPECT_EQ(m_manager->GetRdyId(), m_readyId);
    EXPECT_EQ(m_manager->GetVersionId(), m_versionId);

    LogWatch log;
    // Has to come before the ready message: with sleeps running freely the query could send
    // several rounds before the count of 1 is checked.
    m_road.clock.HoldSleeps(true);
    Ready(1);
    ASSERT_TRUE(Querying(1, 1));
    EXPECT_FALSE(m_manager->Command(0).IsRunning());
    const auto sent = m_road.Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, 1);
    EXPECT_EQ(sent[0].bytes, "at^logversion\r\n");

    // A second ready message during the query starts nothing: it leaves a log line, and the
    // command count further down is still 1.
    Ready(1);
    EXPECT_TRUE(log.WaitFor("GetVersionThread(Device1) is running, return."));

    Version(1, "0x1A2B3C4D");
    ASSERT_TRUE(m_versions.WaitFor(1));
    // Sleeps are still held here, so the query can end only if the version breaks into its pause.
    EXPECT_TRUE(Idle()) << "the version stops every query";
    EXPECT_EQ(m_road.link.CommandCount(), 1);
    EXPECT_THAT(Versions(), ElementsAre(std::make_pair(1, 0x1A2B3C4Du)));
    EXPECT_TRUE(m_manager->IsVersionKnown());
    EXPECT_TRUE(log.WaitFor("Received VERSION_ID(0x1a2b3c4d)"));
}

TEST_F(VersionQueryTest, AReadyMessageStartsOneQueryAndTheVersionEndsIt)
{
    ReadyThenVersion(100);
}

TEST_F(VersionQueryTest, AReadyMessageStartsOneQueryAndTheVersionEndsItWithoutCores)
{
    ReadyThenVersion(0);
}

TEST_F(VersionQueryTest, MessagesThatAreNotReadyOrVersion)
{
    // Each message below but the last misses one condition: device, protocol, length, a usable
    // number or the id. The 11-byte payload is one byte short of the 12 that are accepted.
    Start();
    const uint32_t other = ProcessDatabase::Id("PLA_INTERNAL_CMD", "set_log_ctrl_ok");
    ASSERT_TRUE(Emit(2, m_readyId, "MV ready"));                         // device 2 takes no part
    ASSERT_TRUE(Emit(0, m_readyId, "MV ready", 0));                      // text, not a trace message
    ASSERT_TRUE(Emit(0, m_versionId, VersionText("0x11", 11)));          // too short
    ASSERT_TRUE(Emit(2, m_versionId, VersionText("0x22")));              // device 2
    ASSERT_TRUE(Emit(0, m_versionId, VersionText("0x33"), 0));           // text
    ASSERT_TRUE(Emit(0, m_versionId, VersionText("zz")));                // no number
    ASSERT_TRUE(Emit(0, m_versionId, VersionText("0x00000000")));        // reads as 0
    ASSERT_TRUE(Emit(0, other, VersionText("0x44")));                    // another message
    // The valid version goes last. Once it has been posted, the messages before it have had their
    // turn, and a list with this single entry shows that they were ignored.
    Version(0, "0x00000055");
    ASSERT_TRUE(m_versions.WaitFor(1));
    EXPECT_THAT(Versions(), ElementsAre(std::make_pair(0, 0x55u)));
    EXPECT_EQ(m_road.link.CommandCount(), 0) << "no query started";
}

TEST_F(VersionQueryTest, VersionTexts)
{
    // The text is read as hexadecimal: blanks, a sign and a 0x prefix may lead, and reading ends
    // at the first character that is no digit. "-2" wraps to 0xFFFFFFFE, while nine digits give
    // the largest value instead of their low 32 bits, 0x23456789. In the 40-character text, 30
    // zeros leave room for just "12" within the 32 bytes.
    struct Case {
        std::string text;
        uint32_t version;
    } cases[] = {
        {VersionText("0x1A2B3C4D"), 0x1A2B3C4D},
        {VersionText("  1a2b"), 0x1A2B},
        {VersionText("0XfF;"), 0xFF},
        {VersionText("+ff"), 0xFF},
        {VersionText("-2"), 0xFFFFFFFE},
        {VersionText("123456789"), 0xFFFFFFFF}, // beyond 32 bits
        {VersionText("zz"), 0},
        {VersionText("0xg"), 0},
        {std::string(12, '\0'), 0},
        // Only the first 32 bytes are read.
        {"0000000000000000000000000000001234567890", 0x12},
        {std::string(32, '0') + "7", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CInternalCommandManager::ReadVersion(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                  c.version)
            << c.text;
    }
    // A null pointer reads as 0 even when the length claims 12 bytes.
    EXPECT_EQ(CInternalCommandManager::ReadVersion(nullptr, 12), 0u);
}

TEST_F(VersionQueryTest, QueryRounds)
{
    Start();
    // Every send goes out and nothing answers: six sends, 200 ms apart.
    m_manager->StartSendCmdThread(0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(m_road.link.CommandCount(), CInternalCommand::kRounds);
    // 6 * 200 = 1200 ms, so a pause follows the last send too.
    EXPECT_EQ(m_road.clock.Slept(), CInternalCommand::kRounds * CInternalCommand::kPauseMs);
    // The result tells whether the last send went out, not whether the device answered.
    EXPECT_EQ(m_manager->Command(0).GetLastResult(), ZIRK_OK);

    // Sends that fail are tried six times without a pause, each failure logged.
    LogWatch log;
    // Slept adds up over the whole test, so the failing run is measured against this value.
    const uint64_t slept = m_road.clock.Slept();
    m_road.link.SetConnectionStatus(1, 0);
    m_manager->StartSendCmdThread(1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(m_road.clock.Slept(), slept);
    EXPECT_EQ(m_manager->Command(1).GetLastResult(), ZIRK_NOT_CONNECTED);
    EXPECT_TRUE(log.WaitFor("Send IS Command failed, UE_errCode:9", CInternalCommand::kRounds));
    // Still the six of device 0: a send that fails is not counted on the link.
    EXPECT_EQ(m_road.link.CommandCount(), CInternalCommand::kRounds);
}

TEST_F(VersionQueryTest, ImcRequests)
{
    // An empty database to begin with, which is why this test builds its manager itself instead of
    // calling Start.
    m_db.Load(100, {});
    auto ask = [](int device) {
        auto* request = new CMsgGetUEDBVersion;
        request->m_device = device;
        // A marker: if 77 comes back, nobody has written an answer into the request.
        request->m_version = 77;
        request->Send();
        // The answer is written into the request while Send runs. It must be read before DecRef,
        // after which the request may be gone.
        const uint32_t version = request->m_version;
        request->DecRef();
        return version;
    };
    m_manager = std::make_unique<CInternalCommandManager>(*m_road.channels, ProcessDatabase::Bank(), m_road.clock);
    EXPECT_EQ(ask(0), 0xFFFFFFFFu) << "no version message known yet";
    EXPECT_EQ(ask(2), 77u) << "device 2 is not answered";

    auto databaseChanged = [](int device) {
        auto* changed = new CMsgDatabaseChanged;
        changed->m_device = device;
        changed->Send();
        changed->DecRef();
    };
    m_db.LoadSample(100);
    m_versionId = ProcessDatabase::Id("PLA_STRING", "get_log_version");
    // Loading a database does not reach the manager by itself; the ids change only with a notice
    // for device 0 or 1.
    databaseChanged(2);
    EXPECT_EQ(ask(1), 0xFFFFFFFFu) << "a database of device 2 is not looked at";
    databaseChanged(1);
    EXPECT_EQ(ask(1), m_versionId);
    // A database without the two messages forgets the ready message and keeps the version's.
    m_db.Load(100, {{"PLAT,PLA_STRING,other", 5}});
    databaseChanged(0);
    EXPECT_EQ(m_manager->GetRdyId(), CInternalCommandManager::kUnknownId);
    EXPECT_EQ(ask(0), m_versionId);
}

TEST_F(VersionQueryTest, DeviceChangesStopRequestsAndRefreshes)
{
    Start();
    auto deviceChanged = [](int device, int status) {
        auto* changed = new CMsgDeviceChanged;
        changed->m_device = device;
        changed->m_status = status;
        changed->Send();
        changed->DecRef();
    };
    // Gives up the test's reference, so a message must not be used after this; the second refresh
    // below is therefore a new one.
    auto send = [](CMessage* message) {
        message->Send();
        message->DecRef();
    };

    // A device that connects is asked while no version is known.
    m_road.clock.HoldSleeps(true);
    deviceChanged(0, 1);
    ASSERT_TRUE(Querying(0, 1));
    deviceChanged(2, 1);
    EXPECT_FALSE(m_manager->Command(1).IsRunning());

    // A stop request ends the queries.
    auto* stop = new CMsgStopGetVersion;
    stop->m_device = 0;
    send(stop);
    EXPECT_TRUE(Idle());

    // Once a version is known a device that connects is not asked, but its ready message still counts.
    auto* version = new CMsgUEVersion;
    // The IMC message alone makes the version known, without any trace message from a device.
    send(version);
    EXPECT_TRUE(m_manager->IsVersionKnown());
    deviceChanged(1, 1);
    EXPECT_FALSE(m_manager->Command(1).IsRunning());
    Ready(1);
    // Two commands in all: one from device 0 above and this one.
    ASSERT_TRUE(Querying(1, 2));
    m_manager->StopCmdThread();

    // A change that leaves no device connected forgets the version.
    m_road.link.SetConnectionStatus(0, 0);
    deviceChanged(0, 0);
    EXPECT_TRUE(m_manager->IsVersionKnown()) << "device 1 is still there";
    m_road.link.SetConnectionStatus(1, 0);
    deviceChanged(1, 0);
    EXPECT_FALSE(m_manager->IsVersionKnown());

    // A refresh asks both devices, once any device is connected.
    auto* refresh = new CMsgRefreshDBVersion;
    send(refresh);
    EXPECT_FALSE(m_manager->Command(0).IsRunning()) << "no device connected";
    m_road.link.SetConnectionStatus(0, 1);
    m_road.link.SetConnectionStatus(1, 1);
    refresh = new CMsgRefreshDBVersion;
    send(refresh);
    // The held sleeps keep both queries from finishing before these checks; once released they run
    // through their rounds unanswered and end.
    EXPECT_TRUE(m_manager->Command(0).IsRunning());
    EXPECT_TRUE(m_manager->Command(1).IsRunning());
    m_road.clock.HoldSleeps(false);
    EXPECT_TRUE(Idle());
}

TEST_F(VersionQueryTest, NoQueryWhileADumpIsCaptured)
{
    Start();
    DumpActivity dump;
    m_manager->SetRamDumpActivity(&dump);
    dump.dumping = true;
    LogWatch log;
    Ready(0);
    EXPECT_TRUE(log.WaitFor("ramdump proc is running, skip get version."));
    // A refresh has to respect the dump just as a ready message does.
    auto* refresh = new CMsgRefreshDBVersion;
    refresh->Send();
    refresh->DecRef();
    // The log folds the second of two equal lines in a row into a count.
    EXPECT_TRUE(log.WaitFor("ramdump proc is running, skip get version.", 2));
    EXPECT_EQ(m_road.link.CommandCount(), 0);
    EXPECT_FALSE(m_manager->Command(0).IsRunning());
    EXPECT_FALSE(m_manager->Command(1).IsRunning());

    dump.dumping = false;
    Ready(0);
    // Sleeps are not held in this test, so several sends may have gone out by the time of the
    // check; an exact count would be a race.
    EXPECT_TRUE(liveroad::Eventually([&] { return m_road.link.CommandCount() > 0; }));
    // `dump` is gone when the test body ends, but the manager lives until TearDown, so it must let
    // go of the pointer here.
    m_manager->SetRamDumpActivity(nullptr);
}

} // namespace
