// A capture over the real device road: the device observer on the test device-link library,
// whose device plays the simulator's dump mode.
#include "RamDumpTestDevice.h"

#include "storage/CFileSaver.h"
#include "storage/CRamDumpDeviceLink.h"
#include "storage/CRamDumpHandler.h"
#include "trace/CDeviceObserver.h"
#include "trace/tests/LiveRoadTestSupport.h"

#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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
                const auto replies = c.bytes == "okokok\r\n" ? m_responder.OnText("okokok") : m_responder.OnRaw(c.bytes);
                for (const auto& reply : replies)
                    m_link.Emit(0, CZIRKMessage::PROTOCOL_RAMDUMP, reply);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    liveroad::TestLink& m_link;
    CDumpResponder m_responder;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(RamDumpDeviceLink, ACaptureOverTheDeviceObserverWritesTheDevicesMemory)
{
    liveroad::TestLink link;
    link.Reset();
    CMessageDispatcher dispatcher;
    CDeviceObserver observer(ZIRK_TEST_LINK, dispatcher);
    CRamDumpDeviceLink dumpLink(observer);
    zirktest::TempDir dir;
    ramdumptest::FastClock clock;
    CFileSaver saver;
    CRamDumpRoad road;
    road.link = &dumpLink;
    road.dispatcher = &dispatcher;
    road.clock = &clock;
    road.saver = &saver;
    road.folder = dir / "RamDump";
    road.chip200 = [] { return false; };
    const std::vector<DumpRegion> regions = {{0x20000, 0x700}, {0x20800, 0x80}};
    LinkDevice device(link, regions);

    // The library has no speed switch: the capture goes on at the link's speed.
    EXPECT_FALSE(dumpLink.ChangeBaudrate(0, 1, false));
    {
        CRamDumpHandler handler(0, road);
        handler.StartIdleThread(false);
        while (handler.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(handler.LastResult(), CRamDumpHandler::RESULT_OK);
    }
    // The commands come back as echoes (source 3) on the same road; none was taken for a reply.
    const auto commands = link.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().bytes, "okokok\r\n");
    EXPECT_TRUE(device.Responder().Finished());
    const auto files = std::vector<std::filesystem::directory_entry>(
        std::filesystem::directory_iterator(road.folder), std::filesystem::directory_iterator());
    ASSERT_EQ(files.size(), 1u);
    std::string expected = device.Responder().RegionBytes(0x20000) + std::string(0x100, '\0') +
                           device.Responder().RegionBytes(0x20800);
    EXPECT_EQ(zirktest::ReadFile(files[0].path().string()), expected);
}

} // namespace
