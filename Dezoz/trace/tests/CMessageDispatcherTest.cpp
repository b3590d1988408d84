/*
 * Drives a CMessageDispatcher with live threads and checks how it numbers messages, hands them to
 * registered receivers and copes with receivers that come and go. Messages built by Make go in
 * through HandleMessage; a Collector takes them through a message looper on its own thread, while
 * PushRecorder takes the bare Push call. Delivery is asynchronous, so the tests wait on a
 * Collector's count or poll with Eventually before they check a result. Several tests keep an
 * extra Collector named reference, whose progress shows how far the dispatcher has got.
 */
#include "LiveRoadTestSupport.h"

#include <TraceLogCapture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

using namespace liveroad;
using ::testing::HasSubstr;

namespace {

// Half-open: Range(0, 3) gives 0, 1, 2 and Range(0, 0) is empty. from must not be greater than to,
// since the unsigned difference would wrap to a huge size.
std::vector<uint64_t> Range(uint64_t from, uint64_t to)
{
    std::vector<uint64_t> v(to - from);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Records its pushes on the dispatcher's thread, and any push that comes after it was told
// it is unregistered.
class PushRecorder : public CMessageReceiverBase {
public:
    void Push(std::shared_ptr<CZIRKMessage> message) override
    {
        // A late push is counted and still recorded below, so Numbers() alone does not tell it
        // apart; Late() does. The flag is atomic because the test's thread sets it while pushes
        // arrive on another.
        if (m_closed.load())
            m_late.fetch_add(1);
        std::lock_guard lock(m_mutex);
        m_numbers.push_back(message->GetMessageNumber());
    }
    void Close() { m_closed = true; }
    void Open() { m_closed = false; }
    int Late() const { return m_late.load(); }
    // Returns a copy taken under the lock, so a test can walk the result while pushes go on.
    std::vector<uint64_t> Numbers()
    {
        std::lock_guard lock(m_mutex);
        return m_numbers;
    }
    // Raises the base class's drop counter directly, so a test needs no overflowing queue to get a
    // known count.
    void Drop() { CountDrop(); }

private:
    std::mutex m_mutex;
    std::vector<uint64_t> m_numbers;
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_late{0};
};

} // namespace

TEST(CMessageDispatcherTest, NumbersFromZeroAndEveryReceiverGetsEveryMessageInOneOrder)
{
    for (int i = 0; i < 5; ++i)
        Make("built before"); // the messages' own numbers run on; the dispatcher's start at 0
    CMessageDispatcher dispatcher;
    Collector a(dispatcher, "A"), b(dispatcher, "B"), c(dispatcher, "C");

    std::vector<MessagePtr> sent;
    for (int i = 0; i < 300; ++i) {
        sent.push_back(Make("m" + std::to_string(i), i % 3));
        // The messages built above used up the first of the messages' own numbers, so here message
        // i does not yet carry i. The numbers 0 to 299 seen by the collectors must therefore come
        // from the dispatcher.
        EXPECT_NE(sent.back()->GetMessageNumber(), static_cast<uint64_t>(i));
        dispatcher.HandleMessage(sent.back());
    }
    for (Collector* collector : {&a, &b, &c}) {
        ASSERT_TRUE(collector->WaitFor(300));
        EXPECT_EQ(collector->Numbers(), Range(0, 300));
        const auto got = collector->Messages();
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], sent[i]) << "the one message is shared, never copied";
        EXPECT_FALSE(collector->Overlapped());
        // Each consumer runs on its looper's own thread.
        const auto ran = collector->Threads();
        // The set keeps distinct ids, so a size of 1 means that the 300 calls ran on a single
        // thread; the last check shows it is not the one that called HandleMessage.
        const std::set<std::thread::id> threads(ran.begin(), ran.end());
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    }
    EXPECT_NE(a.Threads()[0], b.Threads()[0]);
}

TEST(CMessageDispatcherTest, SlowConsumerHoldsUpNobodyElse)
{
    CMessageDispatcher dispatcher;
    Collector slow(dispatcher, "slow"), fast(dispatcher, "fast");
    // Held before the first message is sent, so the consumer blocks in its first call: 1 message
    // is with it and the other 49 wait in its looper's queue.
    slow.Hold();
    for (int i = 0; i < 50; ++i)
        dispatcher.HandleMessage(Make("x"));
    ASSERT_TRUE(fast.WaitFor(50));
    ASSERT_TRUE(slow.WaitFor(1));
    EXPECT_EQ(slow.Count(), 1u); // still inside its first call
    EXPECT_TRUE(Eventually([&] { return slow.Looper().GetQueuedCount() == 49; }));
    // Has to come before the wait for 50, which a held consumer could never satisfy.
    slow.Release();
    ASSERT_TRUE(slow.WaitFor(50));
    EXPECT_EQ(slow.Numbers(), Range(0, 50));
}

TEST(CMessageDispatcherTest, RegisterAndUnregisterWhileMessagesFlow)
{
    CMessageDispatcher dispatcher;
    Collector reference(dispatcher, "reference");
    std::atomic<bool> producing{true};
    // Counts messages already handed in. With one producer and numbers that start at 0, it is also
    // one past the last number given out, which the final Range check relies on.
    std::atomic<uint64_t> handled{0};
    std::thread producer([&] {
        while (producing) {
            if (handled.load() > reference.Count() + 1000) { // keep the backlog small
                std::this_thread::yield();
                continue;
            }
            dispatcher.HandleMessage(Make("flow"));
            handled.fetch_add(1);
        }
    });

    PushRecorder recorder;
    recorder.SetName("recorder");
    for (int round = 0; round < 20; ++round) {
        // Whatever the reference has already got was dispatched before the registration.
        ASSERT_TRUE(reference.WaitFor(reference.Count() + 10));
        // If the reference has 10 messages, numbers 0 to 9 are already dispatched, so a recorder
        // registered now must start at 10 or later.
        const size_t before = reference.Count();
        // Opened before it registers, or the first pushes of this round would count as late.
        recorder.Open();
        recorder.Register(true, dispatcher);
        // The count runs over the rounds together: at least 5 numbers after the first round, at
        // least 100 after the twentieth.
        EXPECT_TRUE(Eventually([&] { return recorder.Numbers().size() >= static_cast<size_t>(round + 1) * 5; }));
        recorder.UnregisterBase();
        // Closed only once UnregisterBase has returned: a push during that call is allowed, one
        // after it is not.
        recorder.Close();
        EXPECT_FALSE(recorder.IsRegistered());
        if (round == 0) {
            EXPECT_GE(recorder.Numbers().front(), before) << "nothing dispatched before the registration";
        }
    }
    // The producer is stopped and joined first, so that handled and the recorder's list no longer
    // change while they are checked.
    producing = false;
    producer.join();

    const auto got = recorder.Numbers();
    EXPECT_EQ(recorder.Late(), 0) << "a push after UnregisterReceiver returned";
    // Strictly rising across the rounds, which rules out both duplicates and reordering.
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LT(got[i - 1], got[i]);
    // While registered it misses nothing: each registration saw one unbroken run.
    size_t runs = 1;
    // Each gap starts a new run: 3, 4, 5, 9, 10 has one gap and so two runs. With 20
    // registrations, more than 20 runs would mean a number was missed while registered.
    for (size_t i = 1; i < got.size(); ++i)
        runs += got[i] != got[i - 1] + 1;
    EXPECT_LE(runs, 20u);

    ASSERT_TRUE(reference.WaitFor(handled.load()));
    EXPECT_EQ(reference.Numbers(), Range(0, handled.load()));
}

TEST(CMessageDispatcherTest, ReceiverRegisteredTwiceGetsEachMessageTwice)
{
    CMessageDispatcher dispatcher;
    Collector reference(dispatcher, "reference");
    PushRecorder twice;
    twice.Register(true, dispatcher);
    twice.Register(true, dispatcher);
    dispatcher.HandleMessage(Make("a"));
    ASSERT_TRUE(reference.WaitFor(1));
    // Takes back one registration per call, so the receiver stays registered once and still gets
    // the next message.
    twice.UnregisterBase(); // one registration left
    dispatcher.HandleMessage(Make("b"));
    ASSERT_TRUE(reference.WaitFor(2));
    twice.UnregisterBase();
    dispatcher.HandleMessage(Make("c"));
    ASSERT_TRUE(reference.WaitFor(3));
    // Message a is number 0 and arrives twice, b is number 1 and arrives once, and c, number 2,
    // finds no registration left.
    EXPECT_EQ(twice.Numbers(), (std::vector<uint64_t>{0, 0, 1}));
}

TEST(CMessageDispatcherTest, DisabledLooperDropsInItsOwnPush)
{
    CMessageDispatcher dispatcher;
    // The last argument leaves the looper disabled, so it takes nothing until StartReceiver is
    // called.
    Collector toggled(dispatcher, "toggled", false);
    Collector reference(dispatcher, "reference"); // registered after: when it has a message, so was toggled pushed it

    // total is the number of messages sent so far. Waiting for the reference makes sure the
    // message has passed toggled's push before the next start or stop; otherwise the switch could
    // overtake it.
    auto send = [&](size_t total) {
        dispatcher.HandleMessage(Make("m"));
        ASSERT_TRUE(reference.WaitFor(total));
    };
    TraceLogCapture log;
    send(1);
    send(2);
    toggled.Looper().StartReceiver();
    send(3);
    send(4);
    toggled.Looper().StopReceiver();
    send(5);
    toggled.Looper().StartReceiver();
    send(6);
    ASSERT_TRUE(toggled.WaitFor(3));
    // Numbers run one behind the send totals: 0 and 1 meet a disabled looper, 2 and 3 are taken, 4
    // falls in the stopped stretch and 5 is taken again.
    EXPECT_EQ(toggled.Numbers(), (std::vector<uint64_t>{2, 3, 5}));
    EXPECT_EQ(toggled.Looper().GetDroppedCount(), 0u) << "a disabled looper drops without counting";
    EXPECT_THAT(log.Text(), HasSubstr("CMessageReceiverBase::StartReceiver"));
}

TEST(CMessageDispatcherTest, LooperWithoutUserDataDrainsUnseen)
{
    static std::atomic<int> calls{0};
    CMessageDispatcher dispatcher;
    COmnitraceMessageLooper looper;
    // Set through the member instead of SetCallback, so no user pointer goes with it. The looper
    // must then empty its queue without calling the function.
    looper.m_callback = [](void*, std::shared_ptr<CZIRKMessage>) { calls.fetch_add(1); };
    looper.Register(true, dispatcher);
    Collector reference(dispatcher, "reference");
    for (int i = 0; i < 20; ++i)
        dispatcher.HandleMessage(Make("m"));
    ASSERT_TRUE(reference.WaitFor(20));
    EXPECT_TRUE(Eventually([&] { return looper.GetQueuedCount() == 0; }));
    EXPECT_EQ(calls.load(), 0);
    looper.Unregister();
}

TEST(CMessageDispatcherTest, RemoveAllDropsWhatWaitsAndLogsTheCount)
{
    TraceLogCapture log;
    CMessageDispatcher dispatcher;
    Collector held(dispatcher, "held");
    // Logs a line even for an empty queue, which the check for "Removed 0" below depends on.
    held.Looper().RemoveAll(); // nothing waits yet
    held.Hold();
    for (int i = 0; i < 8; ++i)
        dispatcher.HandleMessage(Make("m"));
    ASSERT_TRUE(held.WaitFor(1));
    // The first message is already inside the held callback, so 7 of the 8 wait. The poll makes
    // the removed count exact.
    ASSERT_TRUE(Eventually([&] { return held.Looper().GetQueuedCount() == 7; }));
    // Must come before Release, or the consumer would start to work through the seven messages.
    held.Looper().RemoveAll();
    held.Release();
    dispatcher.HandleMessage(Make("after"));
    ASSERT_TRUE(held.WaitFor(2));
    // Numbers 1 to 7 were removed and are not given out again, so the message sent afterwards is
    // number 8.
    EXPECT_EQ(held.Numbers(), (std::vector<uint64_t>{0, 8}));

    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("COmnitraceMessageLooper::RemoveAll"));
    EXPECT_THAT(text, HasSubstr("held, Removed 0 unprocessed messages"));
    EXPECT_THAT(text, HasSubstr("held, Removed 7 unprocessed messages"));
}

TEST(CMessageDispatcherTest, RegistrationsAreLogged)
{
    TraceLogCapture log;
    CMessageDispatcher dispatcher;
    PushRecorder recorder;
    recorder.SetName("Feed");
    recorder.Register(true, dispatcher);
    recorder.UnregisterBase();
    recorder.UnregisterBase(); // not registered any more: nothing to remove, nothing logged
    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("CMessageDispatcher::RegisterReceiver"));
    EXPECT_THAT(text, HasSubstr("Register MessageReceiver Feed"));
    EXPECT_THAT(text, HasSubstr("Unregister MessageReceiver Feed"));
}

TEST(CMessageDispatcherTest, StopReceiverReportsAndResetsDrops)
{
    TraceLogCapture log;
    PushRecorder bounded;
    bounded.SetName("bounded");
    for (int i = 0; i < 3; ++i)
        bounded.Drop();
    EXPECT_EQ(bounded.GetDroppedCount(), 3u);
    bounded.StopReceiver();
    EXPECT_EQ(bounded.GetDroppedCount(), 0u);
    EXPECT_FALSE(bounded.IsEnabled());
    bounded.StopReceiver(); // nothing dropped: no line
    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("IMRxer_Stop: bounded, dropped: 3, Index:"));
    // The first and the last match are at the same place only if the text occurs once, so the
    // second stop wrote no line.
    EXPECT_EQ(text.find("IMRxer_Stop"), text.rfind("IMRxer_Stop"));
}

TEST(CMessageDispatcherTest, ConsumerMayUnregisterItsOwnLooper)
{
    CMessageDispatcher dispatcher;
    Collector reference(dispatcher, "reference");
    // The callback gets this struct as its user pointer, which is how it reaches its own looper.
    struct Self {
        COmnitraceMessageLooper looper;
        std::mutex mutex;
        std::vector<uint64_t> numbers;
    } self;
    self.looper.SetCallback(
        [](void* user, std::shared_ptr<CZIRKMessage> message) {
            auto* s = static_cast<Self*>(user);
            std::lock_guard lock(s->mutex);
            s->numbers.push_back(message->GetMessageNumber());
            if (s->numbers.size() == 1)
                s->looper.UnregisterBase();
        },
        &self);
    self.looper.Register(true, dispatcher);
    for (int i = 0; i < 20; ++i)
        dispatcher.HandleMessage(Make("m"));
    ASSERT_TRUE(reference.WaitFor(20));
    // The unregistering happens on the looper's thread, so the test waits for it before it sends
    // message 20.
    ASSERT_TRUE(Eventually([&] { return !self.looper.IsRegistered(); }));
    dispatcher.HandleMessage(Make("after"));
    ASSERT_TRUE(reference.WaitFor(21));
    ASSERT_TRUE(Eventually([&] { return self.looper.GetQueuedCount() == 0; }));
    // Stopped before the lock is taken, because the callback needs the same mutex.
    self.looper.Stop();
    std::lock_guard lock(self.mutex);
    ASSERT_FALSE(self.numbers.empty());
    EXPECT_EQ(self.numbers.front(), 0u);
    // Some of the messages 0 to 19 may have been queued before the looper unregistered, so how
    // many arrived is left open. Number 20 was sent afterwards and must be absent.
    EXPECT_EQ(std::count(self.numbers.begin(), self.numbers.end(), 20u), 0) << "pushed after it unregistered";
}

TEST(CMessageDispatcherTest, LooperDestroyedWhileRegisteredLeavesTheDispatcherSound)
{
    TraceLogCapture log;
    CMessageDispatcher dispatcher;
    Collector reference(dispatcher, "reference");
    std::atomic<bool> producing{true};
    std::atomic<size_t> handled{0};
    std::thread producer([&] {
        while (producing) {
            if (handled.load() > reference.Count() + 1000) {
                std::this_thread::yield();
                continue;
            }
            dispatcher.HandleMessage(Make("flow"));
            handled.fetch_add(1);
        }
    });
    static std::atomic<int> calls{0};
    for (int i = 0; i < 10; ++i) {
        // Read before the looper is registered, so the wait below proves that this round's looper
        // was called and not an earlier one.
        const int before = calls.load();
        auto looper = std::make_unique<COmnitraceMessageLooper>();
        looper->SetName("forgotten");
        // The callback ignores its user pointer, but one must be given: a looper without it drains
        // its queue unseen.
        looper->SetCallback([](void*, std::shared_ptr<CZIRKMessage>) { calls.fetch_add(1); }, &calls);
        looper->Register(true, dispatcher);
        ASSERT_TRUE(Eventually([&] { return calls.load() > before; }));
        looper.reset(); // the owner forgot Unregister
    }
    producing = false;
    producer.join();
    ASSERT_TRUE(reference.WaitFor(handled.load()));
    EXPECT_EQ(reference.Numbers(), Range(0, handled.load()));
    EXPECT_THAT(log.Text(), HasSubstr("forgotten destroyed while registered"));
}

TEST(CMessageDispatcherTest, DispatcherGoneBeforeItsReceivers)
{
    PushRecorder recorder;
    {
        // Lives only in this block, so it is destroyed while the recorder is still registered. The
        // recorder must then report itself unregistered without any call of its own.
        CMessageDispatcher dispatcher;
        recorder.Register(true, dispatcher);
        EXPECT_TRUE(recorder.IsRegistered());
    }
    EXPECT_FALSE(recorder.IsRegistered());
    recorder.UnregisterBase(); // must not reach the dispatcher that is gone
}
