// The container online: the receiver follows the views, the IMC requests become the views'
// messages, the live queue's bound, the close request no one serves, and requests hammered at
// the waiting thread.
#include "GraphContainerFixture.h"

#include "core/ImcMessages.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <atomic>
#include <thread>

using namespace plotdesktest;

namespace {

// Drives a container in online mode through its two inputs: trace messages, sent by the dispatcher
// or straight into LiveCallback, and IMC requests sent with SendNew. The results are read from the
// container's counters, its receiver's state, its log and what the recording views were posted.
// The container works on a thread of its own, so the tests wait for a counter or drain the IMC hub
// before they compare. Time passes only when a test advances the manual clock.
std::shared_ptr<CZIRKMessage> Live(int source = 1, int device = 0)
{
    static const unsigned char data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return CZIRKMessage::Create(1, source, device, data, sizeof data, 0, 0);
}

// Receiver callback whose user pointer is the counter. It is atomic because the test polls it
// while the receiver may be counting, and it has to outlive the registration.
void Count(void* user, std::shared_ptr<CZIRKMessage>)
{
    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class OnlineContainer : public ContainerFixture {};

TEST_F(OnlineContainer, ReceiverRunsWhileAViewIsOpen)
{
    CGraphContainer& container = Start(true);
    // A receiver after the container's: once it has a message, the container had its turn.
    std::atomic<uint64_t> seen{0};
    COmnitraceMessageLooper after;
    after.SetName("after");
    after.SetCallback(&Count, &seen);
    after.Register(true, m_dispatcher);

    // Sent while no view is registered. The second receiver's count shows that the message went
    // through the dispatcher, so the zeros below are not just a check made too early.
    m_dispatcher.HandleMessage(Live());
    ASSERT_TRUE(zirktest::Eventually([&] { return seen.load() == 1; }));
    EXPECT_EQ(container.TakenCount(), 0u) << "no view: nothing is received";
    EXPECT_EQ(container.LiveCount(), 0u);

    RecordingView first, last;
    const int firstId = container.RegisterView(first.Sink());
    const int lastId = container.RegisterView(last.Sink());
    EXPECT_EQ(lastId, firstId + 1);
    m_dispatcher.HandleMessage(Live());
    // One and not two: the message sent before a view was open is not delivered afterwards.
    EXPECT_TRUE(zirktest::Eventually([&] { return container.TakenCount() == 1; }));

    // Put into the FIFOs by hand, so that there is something to lose when the last view goes.
    m_points.AddTail(std::make_shared<GxPtMessage>());
    m_cells.Append(std::make_shared<GxCellMessage>());
    container.UnregisterView(firstId);
    EXPECT_TRUE(container.Receiver().IsEnabled()) << "one view is still open";
    EXPECT_EQ(m_points.Size(), 1u);
    container.UnregisterView(lastId);
    EXPECT_FALSE(container.Receiver().IsEnabled());
    EXPECT_EQ(m_points.Size(), 0u) << "the last view going empties both FIFOs";
    EXPECT_EQ(m_cells.Size(), 0u);
    // Ends the registration while the counter the callback writes to still exists.
    after.Unregister();
}

TEST_F(OnlineContainer, RequestsBecomeTheViewsMessages)
{
    CGraphContainer& container = Start(true);
    // The test re-posts itself: only what it sends arrives.
    m_mainWindow.reset();
    // Lets everything still under way from the start and from the main window double arrive before
    // the views exist.
    ASSERT_TRUE(zirktest::DrainImcHub());
    RecordingView first, last;
    container.RegisterView(first.Sink());
    container.RegisterView(last.Sink());
    // Throws away whatever registering has posted, so the first case starts with empty records.
    first.Take();
    last.Take();
    using Strings = std::vector<std::string>;
    // A plain start, pause, stop or clear request gives the views nothing; only the re-post marked
    // m_fromMainWindow does, with its play state passed on. The sender "plotDESK" shows that this
    // viewer's own name is matched without regard to case, and 0x123456789 needs more than 32
    // bits, so a narrowed message number would fail.
    const struct {
        const char* name;
        std::function<void()> send;
        Strings expected;
    } cases[] = {
        {"start request", [] { SendNew<CMsgStart>([](auto& m) { m.m_playState = 2; }); }, {}},
        {"start re-post", [] { SendNew<CMsgStart>([](auto& m) { m.m_fromMainWindow = true; m.m_playState = 2; }); },
         {"start 2"}},
        {"pause request", [] { SendNew<CMsgPause>(); }, {}},
        {"pause re-post", [] { SendNew<CMsgPause>([](auto& m) { m.m_fromMainWindow = true; m.m_playState = 0; }); },
         {"pause 0"}},
        {"stop request", [] { SendNew<CMsgStop>(); }, {}},
        {"stop re-post", [] { SendNew<CMsgStop>([](auto& m) { m.m_fromMainWindow = true; m.m_playState = 1; }); },
         {"stop 1"}},
        {"clear request", [] { SendNew<CMsgClear>(); }, {}},
        {"clear re-post", [] { SendNew<CMsgClear>([](auto& m) { m.m_fromMainWindow = true; }); }, {"clear"}},
        {"show from this viewer", [] { SendNew<CMsgShowMessage>([](auto& m) { m.m_sender = "plotDESK"; m.m_messageNumber = 9; }); },
         {}},
        {"show from another viewer",
         [] { SendNew<CMsgShowMessage>([](auto& m) { m.m_sender = "TraceDeck"; m.m_messageNumber = 0x123456789ull; }); },
         {"show " + std::to_string(0x123456789ull)}},
        {"database, same version",
         [] { SendNew<CMsgDatabaseChanged>([](auto& m) { m.m_versionBefore = m.m_versionAfter = 5; }); }, {}},
        {"database, new version",
         [] { SendNew<CMsgDatabaseChanged>([](auto& m) { m.m_versionBefore = 5; m.m_versionAfter = 6; }); },
         {"clear"}},
        {"device of raw trace data", [] { SendNew<CMsgDeviceChanged>([](auto& m) { m.m_protocolType = 1; }); },
         {"reset"}},
        {"device of AT text", [] { SendNew<CMsgDeviceChanged>([](auto& m) { m.m_protocolType = 0; }); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        // Has to come before Take: a request still in the hub would leave the records empty, and
        // the cases that expect nothing would pass without being tested.
        ASSERT_TRUE(zirktest::DrainImcHub());
        EXPECT_EQ(first.Take(), c.expected);
        EXPECT_EQ(last.Take(), c.expected);
    }
    // The re-posted start and stop also start and stop the receiver.
    SendNew<CMsgStart>([](auto& m) { m.m_fromMainWindow = true; });
    // No drain stands in between, so the receiver must be switched by the time SendNew returns.
    EXPECT_TRUE(container.Receiver().IsEnabled());
    SendNew<CMsgStop>([](auto& m) { m.m_fromMainWindow = true; });
    EXPECT_FALSE(container.Receiver().IsEnabled());
}

TEST_F(OnlineContainer, LiveQueueHoldsAtMost5001)
{
    // Made but not started: nothing takes from the queue while it is filled, so the counts are
    // exact.
    CGraphContainer& container = Make(true);
    for (int i = 0; i < 5002; ++i)
        CGraphContainer::LiveCallback(&container, Live());
    EXPECT_EQ(container.LiveCount(), 5001u);
    EXPECT_EQ(container.LiveDropped(), 1u) << "the 5002nd is dropped";
    CGraphContainer::LiveCallback(&container, nullptr);
    CGraphContainer::LiveCallback(nullptr, Live());
    EXPECT_EQ(container.LiveCount(), 5001u) << "no message or no user: ignored";

    container.Start();
    ASSERT_TRUE(zirktest::Eventually([&] { return container.LiveCount() == 0; }));
    CGraphContainer::LiveCallback(&container, Live());
    // The 5001 that were held plus this one. No view is open here, since LiveCallback does not go
    // through the receiver.
    EXPECT_TRUE(zirktest::Eventually([&] { return container.TakenCount() == 5002; }));
    EXPECT_EQ(container.LiveDropped(), 1u);
}

TEST_F(OnlineContainer, CloseRequestTimesOutOnTheClock)
{
    Start(true);
    std::atomic<bool> returned{false};
    // SendNew does not return until the wait for the log is over, so it needs a thread of its own.
    std::thread sender([&] {
        SendNew<CMsgLoadingNewLog>();
        returned = true;
    });
    // The clock may move only once the wait has begun; time advanced earlier would not count
    // towards it, and the join below could hang.
    ASSERT_TRUE(zirktest::Eventually([&] { return m_clock.Waits() > 0; }));
    // The limit is 3000 on the clock: 2999 leaves the sender waiting, one more lets it go.
    m_clock.Advance(2999);
    EXPECT_FALSE(returned.load());
    m_clock.Advance(1);
    sender.join();
    EXPECT_NE(StopAndReadLog().find("WaitForLogClosed timeout"), std::string::npos);
}

// Reload requests and live messages from two threads at a thread that waits without a time
// limit: a missed wake-up would leave messages waiting for ever.
TEST_F(OnlineContainer, RequestsHammeredAtTheWaitingThread)
{
    LoadDatabase();
    CGraphContainer& container = Start(true);
    RecordingView view;
    container.RegisterView(view.Sink());
    // 300 live messages against 30 reloads. That is far below the queue's bound of 5001, so none
    // may be dropped and the count taken must be exactly 300.
    constexpr int kRounds = 300;
    // The versions before and after always differ, so no request is passed over as unchanged.
    std::thread reloads([] {
        for (int i = 0; i < kRounds / 10; ++i)
            SendNew<CMsgDatabaseChanged>([i](auto& m) { m.m_versionBefore = i; m.m_versionAfter = i + 1; });
    });
    std::thread live([&] {
        for (int i = 0; i < kRounds; ++i) {
            CGraphContainer::LiveCallback(&container, Live(1, i % 3));
            // Gives up the time slice now and then to vary how the two threads interleave.
            if (i % 7 == 0)
                std::this_thread::yield();
        }
    });
    reloads.join();
    live.join();
    EXPECT_TRUE(zirktest::Eventually([&] { return container.TakenCount() == kRounds; }));
    EXPECT_TRUE(zirktest::Eventually([&] { return container.GetListLayout() != nullptr; }));
    // The view is a local and goes before the fixture's container does, so the container is
    // stopped while its sink still exists.
    container.Stop();
    view.Take();
}

} // namespace
