// The throughput callback on the real device-link library, with slot 0 on the in-process
// simulated device: samples reach the container while it runs, and none after Stop returned.
#include "GraphContainerFixture.h"

#include "trace/road/CDeviceLinkCalls.h"
#include "trace/road/CDeviceObserver.h"


using namespace plotdesktest;

namespace {

class ThroughputStop : public ContainerFixture {};

TEST_F(ThroughputStop, NoCallbackAfterStop)
{
    ASSERT_TRUE(SimulatedDeviceSettings().Flush());
    {
        CDeviceObserver observer(ZIRK_PROGRAM_DIR "/libCommunications.so", m_dispatcher);
        ASSERT_TRUE(observer.GetLibraryHandle());
        ASSERT_NE(observer.OpenDevice(0), 0);
        CGraphContainer& container = Start(true, {kAlpha}, kPlugins, &observer);
        ASSERT_TRUE(zirktest::Eventually([&] { return container.ThroughputCalls() >= 3; }));
        EXPECT_TRUE(zirktest::Eventually([&] { return container.ThroughputAnalysedCount() >= 1; }));

        // A second user of the callback tells when further samples were taken.
        std::atomic<uint64_t> probe{0};
        CDeviceLinkCalls link(observer);
        ASSERT_TRUE(link.RegThroughputFunc(&probe, &CountSample));
        container.Stop();
        const uint64_t calls = container.ThroughputCalls();
        const uint64_t seen = probe.load();
        ASSERT_TRUE(zirktest::Eventually([&] { return probe.load() >= seen + 3; }));
        EXPECT_EQ(container.ThroughputCalls(), calls);
        link.UnRegThroughputFunc(&probe, &CountSample);
        observer.CloseDevice(0);
        if (auto term = reinterpret_cast<int (*)(int)>(observer.FindFunction("Term")))
            term(0);
    }
}

} // namespace
