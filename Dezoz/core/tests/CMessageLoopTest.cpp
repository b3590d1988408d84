#include "core/CLog.h"
#include "core/CMessage.h"
#include "core/CMessageLoop.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "platform/CEvent.h"
#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include <ImcTestSupport.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zirktest::ImcProbe;

constexpr uint32_t kId = 7001; // outside the catalogue: the hub routes any id
constexpr uint32_t kOtherId = 7002;

// Counts destructions, so a test sees exactly when (and how often) a message is freed.
class CountedMessage : public CMessage {
public:
    CountedMessage(uint32_t id, std::atomic<int>& destroyed, int producer = 0, int seq = 0)
        : CMessage(id), m_producer(producer), m_seq(seq), m_destroyed(destroyed) {}
    ~CountedMessage() override { ++m_destroyed; }
    const int m_producer;
    const int m_seq;

private:
    std::atomic<int>& m_destroyed;
};

// A listener that records its name into a shared list when it receives a message.
class NamedListener : public ImcListener {
public:
    NamedListener(std::string name, std::vector<std::string>& order) : m_name(std::move(name)), m_order(order) {}
    long OnMsgReceived(CMessage*) override
    {
        m_order.push_back(m_name);
        return 0;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_order;
};

void Send(uint32_t id)
{
    auto* message = new CMessage(id);
    message->Send();
    message->DecRef();
}

void Post(uint32_t id)
{
    auto* message = new CMessage(id);
    message->Post();
    message->DecRef();
}

// The scheduler state of a thread of this process ('S' while it sleeps on a lock).
char ThreadState(unsigned tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Runs body on its own thread; a body that does not end in time means a deadlock, and a
// deadlocked test cannot be torn down: the program ends with a failure.
void RunWithWatchdog(const std::function<void()>& body, std::chrono::seconds limit = 20s)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: the scenario did not finish within %lld s\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    done.get();
}

TEST(CMessageTest, ReferenceCountFreesOnceThroughTheDerivedDestructor)
{
    std::atomic<int> destroyed{0};
    auto* message = new CountedMessage(kId, destroyed);
    EXPECT_EQ(message->AddRef(), 2);
    message->DecRef();
    EXPECT_EQ(destroyed, 0);
    message->DecRef();
    EXPECT_EQ(destroyed, 1);

    // Many threads taking and dropping references at once still free it exactly once.
    message = new CountedMessage(kId, destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        message->AddRef();
        threads.emplace_back([message] {
            for (int i = 0; i < 10000; ++i) {
                message->AddRef();
                message->DecRef();
            }
            message->DecRef();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(destroyed, 1);
    message->DecRef();
    EXPECT_EQ(destroyed, 2);
}

TEST(CMessageLoopTest, SendRunsListenersOnTheCallersThreadInRegistrationOrder)
{
    std::vector<std::string> order;
    NamedListener a("a", order), b("b", order), c("c", order);
    CMessageTransfer ta, tb, tc, empty;
    ta.Listen(kId);
    ta.Listen(kId); // listed twice: still called once
    tb.Listen(kOtherId);
    tb.Listen(kId);
    tc.Listen(kId);
    ta.Register(&a);
    tb.Register(&b);
    ta.Register(&a); // registered twice: still called once
    tc.Register(&c);
    empty.Listen(kId);
    empty.Register(nullptr); // an endpoint without a listener is skipped

    Send(kId);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

    // After Unregister the others keep their order; unregistering again changes nothing.
    tb.Unregister();
    tb.Unregister();
    order.clear();
    Send(kId);
    Send(kOtherId);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));

    // Re-registered, it comes last.
    tb.Register(&b);
    order.clear();
    Send(kId);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b"}));

    for (auto* t : {&ta, &tb, &tc, &empty})
        t->Unregister();
}

TEST(CMessageLoopTest, AnIdListenedAfterRegisterArrivesOnlyAfterTheNextRegister)
{
    std::vector<std::string> order;
    NamedListener a("a", order);
    CMessageTransfer ta;
    ta.Listen(kId);
    ta.Register(&a);
    ta.Listen(kOtherId);
    Send(kOtherId);
    EXPECT_TRUE(order.empty());
    ta.Register(&a);
    Send(kOtherId);
    Send(kId);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a"}));
    ta.Unregister();
}

TEST(CMessageLoopTest, SendWithoutListenersLeavesTheMessageToTheCaller)
{
    std::atomic<int> destroyed{0};
    auto* message = new CountedMessage(kId, destroyed);
    message->Send();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(message->AddRef(), 2) << "Send takes and drops no reference";
    message->DecRef();
    message->DecRef();
    EXPECT_EQ(destroyed, 1);
}

TEST(CMessageLoopTest, PostedMessagesArriveOnTheHubThreadAndAreReleasedThere)
{
    std::atomic<int> destroyed{0};
    {
        ImcProbe probe({kId});
        auto* message = new CountedMessage(kId, destroyed);
        message->Post();
        message->DecRef();
        ASSERT_TRUE(probe.WaitFor(1));
        const auto seen = probe.All();
        EXPECT_NE(seen[0].thread, std::this_thread::get_id());
        EXPECT_EQ(seen[0].threadName, std::string("IPC-Message-Loop").substr(0, 15));
        ASSERT_TRUE(zirktest::DrainImcHub());
        EXPECT_EQ(destroyed, 0) << "the probe still holds it";
    }
    EXPECT_EQ(destroyed, 1);

    // Nobody listens: the hub frees it after taking it off the queue.
    auto* lonely = new CountedMessage(kOtherId, destroyed);
    lonely->Post();
    lonely->DecRef();
    ASSERT_TRUE(zirktest::DrainImcHub());
    EXPECT_EQ(destroyed, 2);
}

TEST(CMessageLoopTest, PostsFromManyThreadsArriveOneAtATimeInEachProducersOrder)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::atomic<int> destroyed{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> next(kProducers, 0);
    std::atomic<int> outOfOrder{0};
    ImcProbe probe({kId}, [&](CMessage* m) {
        if (++inside != 1)
            overlapped = true;
        auto* counted = static_cast<CountedMessage*>(m);
        if (counted->m_seq != next[counted->m_producer]++)
            ++outOfOrder;
        --inside;
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                auto* message = new CountedMessage(kId, destroyed, p, i);
                message->Post();
                message->DecRef();
            }
        });
    for (auto& t : producers)
        t.join();
    ASSERT_TRUE(probe.WaitFor(kProducers * kPerProducer, 30s));
    // The hub lets go of the last message after the probe saw it; it counts into this frame.
    ASSERT_TRUE(zirktest::DrainImcHub());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(outOfOrder, 0);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(next[p], kPerProducer);
}

TEST(CMessageLoopTest, ListenerExceptionIsLoggedAndDispatchGoesOn)
{
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "ZIRK.log"));
    std::atomic<int> destroyed{0};
    {
        ImcProbe thrower({kId}, [](CMessage*) { throw std::runtime_error("listener broke"); });
        ImcProbe after({kId});

        auto* faulty = new CountedMessage(kId, destroyed);
        faulty->Post();
        faulty->DecRef();
        Post(kId);
        ASSERT_TRUE(after.WaitFor(2)) << "the hub kept dispatching, also to the listener after the thrower";
        ASSERT_TRUE(zirktest::DrainImcHub());
        EXPECT_EQ(destroyed, 0) << "the second listener still holds it";

        // Sent: every listener still runs, then the sender sees the exception.
        auto* sent = new CMessage(kId);
        EXPECT_THROW(sent->Send(), std::runtime_error);
        sent->DecRef();
        EXPECT_EQ(after.Count(), 3u);
    }
    EXPECT_EQ(destroyed, 1) << "the hub released the faulty message";

    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "ZIRK.log"));
    EXPECT_NE(text.find("CMessageLoop::Process("), std::string::npos);
    EXPECT_NE(text.find("): Exception throw from Process\r\n"), std::string::npos);
    EXPECT_NE(text.find("listener broke"), std::string::npos);
}

TEST(CMessageLoopTest, IdsOutsideTheTableAreLoggedAsInvalidAndStillDelivered)
{
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "ZIRK.log"));
    ImcProbe probe({6075, 9999, 6037});
    Send(6075);
    Post(9999);
    Send(6037);
    ASSERT_TRUE(probe.WaitFor(3));
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "ZIRK.log"));
    EXPECT_NE(text.find("CMessageLoop::SendMessageW("), std::string::npos);
    EXPECT_NE(text.find("): (Invalid MessageID:6075)\r\n"), std::string::npos);
    EXPECT_NE(text.find("CMessageLoop::PostMessageW("), std::string::npos);
    EXPECT_NE(text.find("): (Invalid MessageID:9999)\r\n"), std::string::npos);
    EXPECT_NE(text.find("): IMC_START\r\n"), std::string::npos);
}

TEST(CMessageLoopTest, UnregisterWaitsForADeliveryInProgress)
{
    CEvent inside{true, false}, release{true, false};
    ImcProbe blocker({kId}, [&](CMessage*) {
        inside.Set();
        release.Wait(10s);
    });
    std::vector<std::string> order;
    NamedListener late("late", order);
    CMessageTransfer lateEndpoint;
    lateEndpoint.Listen(kId);
    lateEndpoint.Register(&late);

    RunWithWatchdog([&] {
        std::thread sender([] { Send(kId); });
        ASSERT_TRUE(inside.Wait(10s));
        std::atomic<bool> unregistered{false};
        std::thread remover([&] {
            lateEndpoint.Unregister();
            unregistered = true;
        });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(unregistered) << "Unregister returned while a delivery still ran";
        release.Set();
        sender.join();
        remover.join();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"late"})) << "the running delivery completed";
    order.clear();
    Send(kId);
    EXPECT_TRUE(order.empty());
}

// A listener sends again (nested shared use of the routing lock) while another thread
// waits to register: the lock must let the nested send through.
TEST(CMessageLoopTest, NestedSendWhileARegistrationWaitsDoesNotDeadlock)
{
    std::atomic<unsigned> registrarTid{0};
    std::atomic<bool> registered{false};
    std::thread registrar;
    ImcProbe inner({kOtherId});
    ImcProbe outer({kId}, [&](CMessage*) {
        registrar = std::thread([&] {
            registrarTid = CThreadName::CurrentId();
            CMessageTransfer endpoint;
            endpoint.Listen(kOtherId);
            endpoint.Register(nullptr);
            registered = true;
            endpoint.Unregister();
        });
        // Wait until the registrar sleeps on the lock (it cannot get it: we hold it shared).
        while (registrarTid == 0 || ThreadState(registrarTid) != 'S')
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(registered);
        Send(kOtherId);
    });
    RunWithWatchdog([&] {
        Send(kId);
        registrar.join();
    });
    EXPECT_TRUE(registered);
    EXPECT_EQ(inner.Count(), 1u);
}

// A hub of its own, so that its end can be watched.
TEST(CMessageLoopTest, MessagesStillQueuedAtShutdownAreReleasedNotDelivered)
{
    std::atomic<int> destroyed{0};
    auto hub = std::make_unique<CMessageLoop>();
    hub->Create();

    struct Blocking : ImcListener {
        CMessageLoop* hub = nullptr;
        std::atomic<int> delivered{0};
        CEvent inside{true, false};
        long OnMsgReceived(CMessage*) override
        {
            ++delivered;
            inside.Set();
            while (!hub->IsStopping()) // holds the hub thread until shutdown starts
                std::this_thread::sleep_for(1ms);
            return 0;
        }
    } listener;
    listener.hub = hub.get();
    CMessageTransfer endpoint;
    endpoint.Listen(kId);
    endpoint.Register(&listener); // sets the listener (on the process's hub)...
    endpoint.Unregister();        // ...which it leaves again for the test's own
    hub->RegisterReceiver(&endpoint);

    for (int i = 0; i < 5; ++i) {
        auto* message = new CountedMessage(kId, destroyed);
        hub->PostMessageW(message);
        message->DecRef();
    }
    ASSERT_TRUE(listener.inside.Wait(10s));
    EXPECT_EQ(destroyed, 0);
    hub.reset();
    EXPECT_EQ(listener.delivered, 1);
    EXPECT_EQ(destroyed, 5);
}

} // namespace
