// The live road on the real device-link library: the core's device observer loads
// libCommunications.so from the program folder and its in-process simulated device streams
// through it to a receiver of the dispatcher; so does the simulator program on a pseudo-terminal.
#include "CDevsimProcess.h"
#include "ZirkTestSupport.h"
#include "core/CXMLAdapter.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

using namespace std::chrono_literals;

namespace {

// Slot 0 is configured once for the whole program, and each test then builds its own dispatcher,
// collector and observer on it. Messages go from the library through the observer to the
// dispatcher, whose looper hands them to a Collector; the tests wait on that collector's growing
// list with predicates. Configuration and slot 0 are shared by the tests, so a test that runs
// through closes the device, and a changed port name is put back.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_data = std::make_unique<zirktest::DataFolder>(std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey"));
        CXMLAdapter& config = CXMLAdapter::Instance();
        const std::string slot = CCommProfile::Section(0) + "\\";
        config.SetText(slot + "COMName", "SIM");
        config.SetText(slot + "ProtocolType", "RawData");
        // The slot starts disabled: the first test sees status 0 before OpenDevice and reads
        // enabled as 1 afterwards.
        config.SetInt(slot + "Enabled", 0);
        config.SetInt(slot + "SimRate", 200);
        config.SetText(slot + "SimDatabase", std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt"));
        config.Flush();
    }
    void TearDown() override { m_data.reset(); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};
// GoogleTest owns the environment and deletes it. The initializer runs before main, so the
// environment is registered before any test starts.
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// The names of this process's threads.
std::multiset<std::string> ThreadNames()
{
    std::multiset<std::string> names;
    // Linux keeps one directory per thread here, with the thread's name in comm, cut to 15
    // characters. A thread that ends between the listing and the read adds an empty name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

bool LibraryThreadsRun()
{
    // rfind with position 0 can match only at the start, so these are prefix tests and whatever
    // follows the prefix does not matter.
    for (const std::string& name : ThreadNames())
        if (name.rfind("CommLink", 0) == 0 || name.rfind("SimDev", 0) == 0)
            return true;
    return false;
}

class Collector {
public:
    explicit Collector(CMessageDispatcher& dispatcher)
    {
        // The callback is in place before Register, since messages may arrive from then on.
        m_looper.SetCallback(&Collector::On, this);
        m_looper.SetName("RoadTest");
        m_looper.Register(true, dispatcher);
    }
    // The looper is the first member and so is destroyed last, after the mutex and the list its
    // callback uses. Unregistering here ends the deliveries while those still exist.
    ~Collector() { m_looper.Unregister(); }

    // Messages on their way to the consumer.
    size_t Queued() const { return m_looper.GetQueuedCount(); }

    // The predicate runs under the mutex, once at the start and again after each wake-up, and its
    // last value is returned at the time-out. The list is never cleared, so a predicate sees
    // everything since construction.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return pred(m_messages); });
    }

private:
    static void On(void* user, std::shared_ptr<CZIRKMessage> message)
    {
        auto* self = static_cast<Collector*>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_messages.push_back(std::move(message));
        }
        // Notified after the lock is released, so the woken waiter need not block on the mutex
        // again.
        self->m_cond.notify_all();
    }

    COmnitraceMessageLooper m_looper;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::shared_ptr<CZIRKMessage>> m_messages;
};

using Messages = std::vector<std::shared_ptr<CZIRKMessage>>;

// The length comes from the message, not from a terminator, and line ends stay in: a comparison
// must name them, as in "OK\r\n".
std::string Text(const CZIRKMessage& m)
{
    return std::string(reinterpret_cast<const char*>(m.GetRawData()), m.GetDataLength());
}

// Keeps the status reports in order of arrival. The mutex guards them because the callback may run
// on another thread than the test's; the object must outlive its registration.
struct Status {
    std::mutex mutex;
    std::vector<std::pair<int, int>> changes;
    static void On(void* user, int device, int status, int, int)
    {
        auto* self = static_cast<Status*>(user);
        std::lock_guard lock(self->mutex);
        self->changes.emplace_back(device, status);
    }
};

const std::string kLibrary = std::string(ZIRK_PROGRAM_DIR "/libCommunications.so");

} // namespace

TEST(RoadTest, TheSimulatedDeviceReachesTheReceiversAndAnswersCommands)
{
    CMessageDispatcher dispatcher;
    Collector collector(dispatcher);
    Status status;
    {
        CDeviceObserver observer(kLibrary, dispatcher);
        ASSERT_NE(observer.GetLibraryHandle(), nullptr);
        EXPECT_TRUE(observer.RegDeviceStatusFunc(&status, &Status::On));
        EXPECT_EQ(observer.GetDeviceCS(0), 0);
        ASSERT_TRUE(observer.OpenDevice(0));

        ASSERT_TRUE(collector.WaitFor([](const Messages& all) { return all.size() >= 20; }));
        EXPECT_EQ(observer.GetDeviceCS(0), 1);
        EXPECT_EQ(observer.GetDevicePt(0), 1);
        CCommProfile profile;
        ASSERT_TRUE(observer.GetCommProfile(0, profile));
        EXPECT_EQ(profile.GetComName(), "SIM");
        EXPECT_EQ(profile.enabled, 1);

        std::string command = "AT+CSQ\r\n";
        EXPECT_EQ(observer.SendCommand(0, 0, reinterpret_cast<unsigned char*>(command.data()),
                                       static_cast<int>(command.size())),
                  0);
        ASSERT_TRUE(collector.WaitFor([](const Messages& all) {
            return std::any_of(all.begin(), all.end(), [](const auto& m) {
                return m->GetSource() == CZIRKMessage::SOURCE_DEVICE && m->GetProtocol() == 0 && Text(*m) == "OK\r\n";
            });
        }));
        ASSERT_TRUE(collector.WaitFor([](const Messages& all) {
            // The echo (dispatched by the sender after the send, so possibly after a quick
            // reply) and the reply lines in order, all numbered as they came.
            int echo = -1, csq = -1, ok = -1;
            // The last match of each text wins. With the reply at 25, the echo at 26 and OK at 27
            // the check passes, because only csq < ok is required. A gap in the message numbers
            // cannot heal in a list that only grows, so it lets the wait run out and fail.
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i]->GetSource() == CZIRKMessage::SOURCE_COMMAND && Text(*all[i]) == "AT+CSQ\r\n")
                    echo = static_cast<int>(i);
                if (all[i]->GetProtocol() == 0 && Text(*all[i]) == "+CSQ: 23,99\r\n")
                    csq = static_cast<int>(i);
                if (all[i]->GetProtocol() == 0 && Text(*all[i]) == "OK\r\n")
                    ok = static_cast<int>(i);
                if (i > 0 && all[i]->GetMessageNumber() != all[i - 1]->GetMessageNumber() + 1)
                    return false;
            }
            return echo >= 0 && csq >= 0 && csq < ok;
        }));

        EXPECT_TRUE(observer.CloseDevice(0));
        EXPECT_EQ(observer.GetDeviceCS(0), 0);
        EXPECT_FALSE(LibraryThreadsRun()) << "closing the device joins its threads";
        EXPECT_TRUE(observer.RegDeviceStatusFunc(nullptr, nullptr));
        std::lock_guard lock(status.mutex);
        // Exactly one connect and one disconnect: a repeated or missing report breaks the
        // equality.
        EXPECT_EQ(status.changes, (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
    }
}

TEST(RoadTest, AnObserverThatGoesAwayWhileADeviceStreamsGetsNothingMore)
{
    CMessageDispatcher dispatcher;
    Collector collector(dispatcher);
    size_t seen = 0;
    {
        CDeviceObserver observer(kLibrary, dispatcher);
        ASSERT_TRUE(observer.OpenDevice(0));
        ASSERT_TRUE(collector.WaitFor([](const Messages& all) { return all.size() >= 10; }));
        // No Term and no closing: the observer unregisters and lets the library go as it is.
    }
    // What was on the road when the observer went drains; then nothing follows, while the
    // device would send 200 messages a second.
    const auto end = std::chrono::steady_clock::now() + 20s;
    // Both queues have to be empty, the dispatcher's and the looper's; the 20 s limit keeps a
    // queue that never empties from hanging the test.
    while ((dispatcher.GetQueuedCount() != 0 || collector.Queued() != 0) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    // A message already taken from a queue but not yet in the list is counted by neither, so it
    // gets a moment to land.
    std::this_thread::sleep_for(50ms);
    // The predicate is true at once: this call only reads the list's size under the mutex.
    collector.WaitFor([&](const Messages& all) {
        seen = all.size();
        return true;
    });
    // A stream still connected would bring about 60 messages in these 300 ms.
    EXPECT_FALSE(collector.WaitFor([&](const Messages& all) { return all.size() > seen; }, 300ms))
        << "nothing reaches the road once the receive callback is unregistered";

    // A new observer takes the stream up again.
    CDeviceObserver observer(kLibrary, dispatcher);
    ASSERT_TRUE(observer.OpenDevice(0));
    // The earlier messages are still in the list, so ten new ones mean seen + 10.
    ASSERT_TRUE(collector.WaitFor([&](const Messages& all) { return all.size() >= seen + 10; }));
    EXPECT_TRUE(observer.CloseDevice(0));
}

// The library reads the slots' settings at its first use; the configuration may name another
// port by the time the device is opened, as when the simulator starts after the library loaded.
TEST(RoadTest, ADeviceOpensOnThePortTheConfigurationNamesWhenItOpens)
{
    CMessageDispatcher dispatcher;
    Collector collector(dispatcher);
    // Created before the simulator starts, so the library is loaded while the configuration still
    // names SIM.
    CDeviceObserver observer(kLibrary, dispatcher);
    CDevsimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR), {"--rate", "200"}, error)) << error;
    const std::string port = sim.Ports()[0].path;
    CXMLAdapter& config = CXMLAdapter::Instance();
    const std::string key = CCommProfile::Section(0) + "\\COMName";
    config.SetText(key, port);
    // A shared_ptr calls its deleter even for a null pointer, so the port name is put back when
    // the scope ends, also after a failed ASSERT returns early.
    const std::shared_ptr<void> restore(nullptr, [&](void*) { config.SetText(key, "SIM"); });

    ASSERT_TRUE(observer.OpenDevice(0));
    CCommProfile profile;
    ASSERT_TRUE(observer.GetCommProfile(0, profile));
    EXPECT_EQ(profile.GetReservedText(), port) << "the port in use";
    EXPECT_TRUE(collector.WaitFor([](const Messages& all) { return all.size() >= 10; }));
    EXPECT_TRUE(observer.CloseDevice(0));
}

