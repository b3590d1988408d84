// The direct path from the device link's receive callback to a caller that waits for one
// device's replies, beside the road that still carries every message.
#include "LiveRoadTestSupport.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CReplyTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace liveroad;

// Records what the tap hands it; can be made to linger inside the call.
struct Listener {
    static void On(void* user, MessagePtr message)
    {
        auto* self = static_cast<Listener*>(user);
        self->inside = true;
        {
            std::lock_guard lock(self->mutex);
            self->texts.push_back(MessageBytes(*message));
        }
        std::this_thread::sleep_for(self->linger);
        self->inside = false;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(mutex);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
    std::chrono::milliseconds linger{0};
    std::atomic<bool> inside{false};
};

TEST(ReplyTap, TheWaitingDeviceGetsItsMessagesFirstAndTheRoadStillGetsThemAll)
{
    TestLink link;
    CMessageDispatcher dispatcher;
    Collector road(dispatcher, "road");
    CDeviceObserver observer(ZIRK_TEST_LINK, dispatcher);
    Listener listener;
    const uint64_t key = observer.ReplyTap().Attach(1, &Listener::On, &listener);

    ASSERT_TRUE(link.Emit(0, 2, "a"));
    ASSERT_TRUE(link.Emit(1, 2, "b"));
    ASSERT_TRUE(link.Emit(1, 2, "c"));
    // The tap is called inside the callback: what it got is there when the call returns.
    EXPECT_EQ(listener.Texts(), (std::vector<std::string>{"b", "c"}));
    observer.ReplyTap().Detach(key);
    ASSERT_TRUE(link.Emit(1, 2, "d"));
    EXPECT_EQ(listener.Texts(), (std::vector<std::string>{"b", "c"})) << "nothing after the detach";

    ASSERT_TRUE(road.WaitFor(4));
    std::vector<std::string> all;
    for (const auto& m : road.Messages())
        all.push_back(MessageBytes(*m));
    EXPECT_EQ(all, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Records the bytes a byte listener is handed.
struct BytesListener {
    static void On(void* user, const CReplyTap::Bytes& reply)
    {
        auto* self = static_cast<BytesListener*>(user);
        std::lock_guard lock(self->mutex);
        self->texts.emplace_back(reinterpret_cast<const char*>(reply.data), reply.length);
        self->protocols.push_back(reply.protocol);
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(mutex);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<int> protocols;
};

// The link's callback offers a reply in two steps (bytes, then the built message); a message
// offered whole reaches both kinds. Either way each listener gets each reply once.
TEST(ReplyTap, EachListenerGetsEachReplyOnceWhicheverWayItIsOffered)
{
    TestLink link;
    CMessageDispatcher dispatcher;
    Collector road(dispatcher, "road");
    CDeviceObserver observer(ZIRK_TEST_LINK, dispatcher);
    BytesListener bytes;
    Listener messages;
    const uint64_t bytesKey = observer.ReplyTap().AttachBytes(1, &BytesListener::On, &bytes);
    const uint64_t messagesKey = observer.ReplyTap().Attach(1, &Listener::On, &messages);

    ASSERT_TRUE(link.Emit(0, 2, "a"));
    ASSERT_TRUE(link.Emit(1, 2, "b"));
    ASSERT_TRUE(link.Emit(1, 1, "c"));
    observer.ReplyTap().Offer(Make("d", 1, 2));
    observer.ReplyTap().Offer(Make("e", 0, 2));
    EXPECT_EQ(bytes.Texts(), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(bytes.protocols, (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"b", "c", "d"}));

    observer.ReplyTap().Detach(bytesKey);
    ASSERT_TRUE(link.Emit(1, 2, "f"));
    EXPECT_EQ(bytes.Texts().size(), 3u) << "nothing after the detach";
    EXPECT_EQ(messages.Texts().back(), "f");
    observer.ReplyTap().Detach(messagesKey);
    ASSERT_TRUE(road.WaitFor(4)) << "the link's messages still go the whole road";
}

// A capture that ends while its device still sends must not be called once it is gone: the
// detach waits for a call under way and none starts after it.
TEST(ReplyTap, DetachWaitsForACallUnderWayAndNoneFollows)
{
    CReplyTap tap;
    Listener listener;
    listener.linger = std::chrono::milliseconds(20);
    std::atomic<bool> stop{false};
    std::atomic<int> offered{0};
    std::thread device([&] {
        while (!stop) {
            tap.Offer(Make("x", 0, 2));
            ++offered;
        }
    });
    const uint64_t key = tap.Attach(0, &Listener::On, &listener);
    ASSERT_TRUE(Eventually([&] { return listener.inside.load(); }));
    tap.Detach(key);
    EXPECT_FALSE(listener.inside) << "the call under way ended before the detach returned";
    const size_t calls = listener.Texts().size();
    const int before = offered.load();
    ASSERT_TRUE(Eventually([&] { return offered.load() > before + 1000; }));
    stop = true;
    device.join();
    EXPECT_EQ(listener.Texts().size(), calls);
}

} // namespace
