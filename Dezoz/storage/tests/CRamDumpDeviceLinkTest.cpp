// A capture over the real device road: the AT command channels and the device observer on the
// test device-link library, whose device plays the simulator's dump mode; and the supervisor
// beside the version query it holds back.
#include "RamDumpTestDevice.h"

#include "CommandTestSupport.h"
#include "core/ImcMessages.h"
#include "storage/CFileSaver.h"
#include "storage/CRamDumpDeviceLink.h"
#include "storage/CRamDumpHandler.h"
#include "storage/CRamDumpManager.h"
#include "trace/command/CInternalCommand.h"
#include "trace/command/CInternalCommandManager.h"

#include "ImcTestSupport.h"
#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// Answers every command the library was given, as the device would.
class LinkDevice {
public:
    LinkDevice(liveroad::TestLink& link, std::vector<DumpRegion> regions)
        : m_link(link), m_responder(std::move(regions), false), m_thread([this] { Run(); })
    {
    }
    ~LinkDevice()
    {
        m_stop = true;
        m_thread.join();
    }
    const CDumpResponder& Responder() const { return m_responder; }
    // The finish command goes unanswered: the device may take it after the capture ended.
    bool Finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_responder.Finished();
    }

private:
    void Run()
    {
        size_t handled = 0;
        while (!m_stop) {
            const auto commands = m_link.Commands();
            for (; handled < commands.size(); ++handled) {
                const auto& c = commands[handled];
                if (c.device != 0)
                    continue;
                std::unique_lock lock(m_mutex);
                const auto replies = c.protocol == CZIRKMessage::PROTOCOL_TEXT ? m_responder.OnText(c.bytes)
                                                                               : m_responder.OnRaw(c.bytes);
                lock.unlock();
                for (const auto& reply : replies)
                    m_link.Emit(0, CZIRKMessage::PROTOCOL_RAMDUMP, reply);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    liveroad::TestLink& m_link;
    mutable std::mutex m_mutex;
    CDumpResponder m_responder;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::vector<std::filesystem::directory_entry> DumpFilesIn(const std::string& folder)
{
    if (!std::filesystem::exists(folder))
        return {};
    return {std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()};
}

TEST(RamDumpDeviceLink, ACaptureOverTheCommandChannelWritesTheDevicesMemory)
{
    cmdtest::Road live;
    CRamDumpDeviceLink dumpLink(*live.channels);
    zirktest::TempDir dir;
    ramdumptest::FastClock clock;
    CFileSaver saver;
    CRamDumpRoad road;
    road.link = &dumpLink;
    road.dispatcher = &live.dispatcher;
    road.clock = &clock;
    road.saver = &saver;
    road.folder = dir / "RamDump";
    road.chip200 = [] { return false; };
    const std::vector<DumpRegion> regions = {{0x20000, 0x700}, {0x20800, 0x80}};
    LinkDevice device(live.link, regions);

    // The library has no speed switch: the capture goes on at the link's speed.
    EXPECT_FALSE(dumpLink.ChangeBaudrate(0, 1, false));
    {
        CRamDumpHandler handler(0, road);
        handler.StartIdleThread(false);
        while (handler.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(handler.LastResult(), CRamDumpHandler::RESULT_OK);
    }
    // "okokok" is an AT command; the packets go raw with the link's protocol type. Their
    // echoes (source 3) come back on the same road and none was taken for a reply.
    const auto commands = live.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().bytes, "okokok\r\n");
    EXPECT_EQ(commands.front().protocol, CZIRKMessage::PROTOCOL_TEXT);
    EXPECT_NE(commands.back().protocol, CZIRKMessage::PROTOCOL_TEXT);
    EXPECT_TRUE(liveroad::Eventually([&] { return device.Finished(); }));
    const auto files = DumpFilesIn(road.folder);
    ASSERT_EQ(files.size(), 1u);
    std::string expected = device.Responder().RegionBytes(0x20000) + std::string(0x100, '\0') +
                           device.Responder().RegionBytes(0x20800);
    EXPECT_EQ(zirktest::ReadFile(files[0].path().string()), expected);
}

// The version query and the supervisor on one road. A device that nobody answers in dump
// mode keeps its capture in its first pause for as long as the test holds the clock's sleeps.
// The offline family's database stays loaded: in it a message's id is its whole first word,
// as the supervisor tests after this one read their messages.
TEST(RamDumpDeviceLink, ACaptureHoldsBackTheVersionQueryUntilTheSupervisorGoes)
{
    using cmdtest::ProcessDatabase;
    ProcessDatabase db;
    db.LoadSample(0);
    const uint32_t ready = ProcessDatabase::Id("PLA_INTERNAL_CMD", "MV_READY");
    const uint32_t handshake = ProcessDatabase::Id("EXCEP_PRINT", "mv_assert_start");
    cmdtest::Road live;
    zirktest::ImcProbe triggers({IMC_TRIGGER_ASSERT_OR_HARDFAULT});
    CInternalCommandManager query(*live.channels, ProcessDatabase::Bank(), live.clock);
    ASSERT_TRUE(liveroad::Eventually([&] { return query.IsListening(); }));

    CRamDumpDeviceLink dumpLink(*live.channels);
    zirktest::TempDir dir;
    CFileSaver saver;
    CRamDumpRoad road;
    road.link = &dumpLink;
    road.dispatcher = &live.dispatcher;
    road.clock = &live.clock;
    road.saver = &saver;
    road.folder = dir / "RamDump";
    road.chip200 = [] { return false; };
    road.versionQuery = &query;
    auto supervisor = std::make_unique<CRamDumpManager>(road);
    auto* changed = new CMsgDatabaseChanged;
    changed->m_device = 0;
    changed->Send();
    changed->DecRef();
    ASSERT_EQ(supervisor->SerialSignalId(), handshake);

    auto queries = [&] {
        const auto texts = live.CommandTexts();
        return std::count(texts.begin(), texts.end(), "at^logversion\r\n");
    };
    auto emit = [&](uint32_t id) { ASSERT_TRUE(live.link.Emit(0, 1, cmdtest::Omnitrace(0, id, "0123"))); };
    live.clock.HoldSleeps(true);
    emit(ready);
    ASSERT_TRUE(liveroad::Eventually([&] { return query.Command(0).IsRunning() && queries() == 1; }));

    // The third handshake stops the query and starts the capture.
    while (triggers.Count() == 0) {
        emit(handshake);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(liveroad::Eventually([&] { return !query.Command(0).IsRunning(); }));
    ASSERT_TRUE(liveroad::Eventually([&] { return supervisor->IsDumping(); }));
    EXPECT_TRUE(liveroad::Eventually([&] {
        const auto texts = live.CommandTexts();
        return std::count(texts.begin(), texts.end(), "okokok\r\n") == 1;
    }));

    // The device boots again while its dump is captured: no query goes out.
    {
        cmdtest::LogWatch log;
        emit(ready);
        EXPECT_TRUE(log.WaitFor("ramdump proc is running, skip get version."));
    }
    EXPECT_FALSE(query.Command(0).IsRunning());
    EXPECT_EQ(queries(), 1);

    // Without the supervisor the query asks nobody about dumps any more.
    supervisor.reset();
    emit(ready);
    EXPECT_TRUE(liveroad::Eventually([&] { return queries() == 2; }));
    live.clock.HoldSleeps(false);
    EXPECT_TRUE(liveroad::Eventually([&] { return !query.Command(0).IsRunning(); }));
    EXPECT_TRUE(DumpFilesIn(road.folder).empty()) << "the stopped handshake made no file";
}

} // namespace
