/*
 * Checks the device observer, which takes messages from the link library's callback, queues them
 * and passes them in one numbered order to the dispatcher and its receivers. Commands go the
 * opposite way, and an echo of each accepted one joins the same stream, so receivers see commands
 * and answers in sequence. TestLink plays the library and the device, and Collector records what a
 * receiver gets. Delivery runs on other threads, so the tests wait for a number of messages before
 * they compare any. Stopping the observer's thread makes messages pile up in its queue, which the
 * tests on closing, opening and counter resets build on.
 */
#include "LiveRoadTestSupport.h"

#include "core/ImcMessages.h"
#include "platform/CAppPaths.h"
#include "trace/road/CDeviceObserver.h"

#include <ManualClock.h>
#include <TraceLogCapture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <numeric>

using namespace liveroad;
using ::testing::HasSubstr;

namespace {

class CDeviceObserverTest : public ::testing::Test {
protected:
    CDeviceObserver& Open(const std::string& path = ZIRK_TEST_LINK)
    {
        m_observer = std::make_unique<CDeviceObserver>(path, m_dispatcher);
        return *m_observer;
    }

    // Sends the request and returns it with the answer filled in, so the caller can read the
    // result at once. The object is reference-counted: the caller owns one reference and must give
    // it back with DecRef.
    static CMsgGetCommInf* AskCommInf(int device)
    {
        auto* request = new CMsgGetCommInf;
        request->m_device = device;
        request->Send();
        return request;
    }

    TestLink m_link;
    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CDeviceObserver> m_observer; // last: gone before the dispatcher
};

// Reads the number that directly follows the first occurrence of the key, which must be in the
// text. Parsing stops at the first character that is not a digit: from "d1:42", the key 'd' gives
// 1 and ':' gives 42.
int StatusField(const std::string& text, char key)
{
    return std::stoi(text.substr(text.find(key) + 1));
}

TEST_F(CDeviceObserverTest, ReceivedMessageIsCopiedStampedAndNumbered)
{
    Collector collector(m_dispatcher);
    Open();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    ASSERT_TRUE(m_link.Emit(1, 1, std::string("\x10\x20\x30", 3), 0xCAFEF00D, 0x42));
    ASSERT_TRUE(m_link.Emit(0, 0, "OK\r\n", 7, 1));
    ASSERT_TRUE(m_link.Emit(2, 2, "dump", 8, 2));
    ASSERT_TRUE(collector.WaitFor(3));
    const auto got = collector.Messages();

    const CZIRKMessage& m = *got[0];
    // Numbers start at 0 for a new observer and run on across devices: the three messages from
    // devices 1, 0 and 2 get 0, 1 and 2.
    EXPECT_EQ(m.GetMessageNumber(), 0u);
    EXPECT_EQ(m.GetSource(), CZIRKMessage::SOURCE_DEVICE);
    EXPECT_EQ(m.GetStoredDevice(), 1);
    EXPECT_EQ(m.GetProtocol(), 1);
    EXPECT_EQ(MessageBytes(m), std::string("\x10\x20\x30", 3)) << "the library's buffer is reused after the call";
    EXPECT_EQ(m.GetTargetTs(), 0xCAFEF00Du);
    EXPECT_EQ(m.GetStoredLogSrc(), 0x42);
    // tm_year counts from 1900. Comparing only the year keeps the check independent of the time
    // that passes between the two clock readings.
    EXPECT_EQ(m.GetPCTime().wYear, local.tm_year + 1900);

    EXPECT_EQ(got[1]->GetMessageNumber(), 1u);
    EXPECT_EQ(MessageBytes(*got[1]), "OK\r\n");
    EXPECT_EQ(got[2]->GetMessageNumber(), 2u);
    EXPECT_EQ(got[2]->GetProtocol(), 2);
}

TEST_F(CDeviceObserverTest, OrderAndNumberingWithTwoDevicesAndEchoes)
{
    constexpr int kEach = 1500;
    Collector a(m_dispatcher, "A"), b(m_dispatcher, "B"), c(m_dispatcher, "C");
    CDeviceObserver& observer = Open();

    // Three sources run at once: two device threads that deliver messages and one that sends
    // commands to device 2, whose echoes join the stream.
    std::vector<std::thread> threads;
    for (int device = 0; device < 2; ++device)
        threads.emplace_back([this, device] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(m_link.Emit(device, 1, "d" + std::to_string(device) + ":" + std::to_string(i)));
        });
    threads.emplace_back([&observer] {
        for (int i = 0; i < kEach; ++i) {
            std::string text = "AT+ECHO=" + std::to_string(i);
            EXPECT_EQ(observer.SendCommand(2, 0, reinterpret_cast<unsigned char*>(text.data()),
                                           static_cast<int>(text.size())),
                      ZIRK_OK);
        }
    });
    for (auto& t : threads)
        t.join();

    constexpr size_t kTotal = 3 * kEach;
    ASSERT_TRUE(a.WaitFor(kTotal));
    ASSERT_TRUE(b.WaitFor(kTotal));
    ASSERT_TRUE(c.WaitFor(kTotal));
    const auto got = a.Messages();
    ASSERT_EQ(got.size(), kTotal);
    // The vectors hold shared pointers, so equality means that the receivers got the very same
    // message objects in the same order, not just equal contents.
    EXPECT_EQ(b.Messages(), got);
    EXPECT_EQ(c.Messages(), got);

    // How the three sources interleave is left open; what must hold is the order within a source.
    // Echoes were sent to device 2 and therefore use key 2.
    std::map<int, int> next; // per source: the sequence number expected next
    for (size_t i = 0; i < got.size(); ++i) {
        const CZIRKMessage& m = *got[i];
        // The number equals the position in the stream, so a gap, a duplicate or a swap anywhere
        // fails here.
        ASSERT_EQ(m.GetMessageNumber(), i);
        const std::string text = MessageBytes(m);
        if (m.GetSource() == CZIRKMessage::SOURCE_COMMAND) {
            EXPECT_EQ(m.GetStoredDevice(), 2);
            EXPECT_EQ(m.GetProtocol(), 0);
            EXPECT_EQ(m.GetStoredLogSrc(), 3);
            EXPECT_EQ(m.GetTargetTs(), 0u);
            EXPECT_EQ(StatusField(text, '='), next[2]++) << text;
        } else {
            EXPECT_EQ(m.GetSource(), CZIRKMessage::SOURCE_DEVICE);
            EXPECT_EQ(StatusField(text, 'd'), m.GetStoredDevice());
            EXPECT_EQ(StatusField(text, ':'), next[m.GetStoredDevice()]++) << text;
        }
    }
    EXPECT_EQ(next, (std::map<int, int>{{0, kEach}, {1, kEach}, {2, kEach}}));
    EXPECT_EQ(m_link.CommandCount(), kEach);
}

// A device may answer before the send call returns: the answer reaches the receivers after the
// echo of the command it answers, not ahead of it.
TEST_F(CDeviceObserverTest, AnAnswerGivenDuringTheSendComesAfterTheEcho)
{
    Collector collector(m_dispatcher);
    CDeviceObserver& observer = Open();
    // State for the hook below, which captures nothing and gets this through its user pointer.
    // When delivered is true, a message reached the collector while the send call was still under
    // way.
    struct Device {
        TestLink* link;
        Collector* collector;
        bool delivered = false;
    } device{&m_link, &collector};
    m_link.SetSendHook(
        [](void* user) {
            auto* d = static_cast<Device*>(user);
            d->link->Emit(2, 0, "OK\r\n");
            // Held until a receiver has the answer, as a fast device and a slow sender would be.
            d->delivered = d->collector->WaitFor(1);
        },
        &device);
    std::string text = "AT\r\n";
    ASSERT_EQ(observer.SendCommand(2, 0, reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size())),
              ZIRK_OK);
    // The hook points at a local object, so it is removed once the send has returned.
    m_link.SetSendHook(nullptr, nullptr);
    ASSERT_TRUE(device.delivered);
    ASSERT_TRUE(collector.WaitFor(2));
    const auto got = collector.Messages();
    ASSERT_EQ(got.size(), 2u);
    // The hook puts the answer on the road from inside the library's send. The echo can only come
    // first if it was queued before the library was called.
    EXPECT_EQ(got[0]->GetSource(), CZIRKMessage::SOURCE_COMMAND);
    EXPECT_EQ(MessageBytes(*got[0]), "AT\r\n");
    EXPECT_EQ(got[1]->GetSource(), CZIRKMessage::SOURCE_DEVICE);
    EXPECT_EQ(MessageBytes(*got[1]), "OK\r\n");
}

TEST_F(CDeviceObserverTest, SendCommandResults)
{
    // Command protocol 1 (raw) reaches the library as protocol 2, and 0 (text) stays 0; other
    // numbers are refused, even 2 itself. The echo carries the protocol that was sent, not the one
    // the caller passed.
    struct Case {
        const char* name;
        int protocol;
        std::string data;
        int libraryResult;
        int expected;
        int sentProtocol; // -1: nothing sent and nothing echoed
    };
    const Case cases[] = {
        {"raw bytes go as protocol 2", 1, std::string("\x01\x02\x00\x04", 4), 0, ZIRK_OK, 2},
        {"AT text goes as protocol 0", 0, "AT\r", 0, ZIRK_OK, 0},
        {"the library's own code comes back unchanged", 0, "AT+FAIL\r", 0x1234, 0x1234, 0},
        {"empty AT text", 0, "", 0, ZIRK_BAD_ARGUMENT, -1},
        {"empty raw command", 1, "", 0, ZIRK_BAD_ARGUMENT, -1},
        {"unknown protocol", 7, "abcd", 0, ZIRK_BAD_ARGUMENT, -1},
        {"RAM-dump protocol is not a command protocol", 2, "abcd", 0, ZIRK_BAD_ARGUMENT, -1},
    };
    TraceLogCapture log;
    Collector echoes(m_dispatcher);
    CDeviceObserver& observer = Open();

    // Pointers to the accepted cases, in sending order, so that the recorded commands and the
    // echoes can be compared with them by index. The case array outlives them.
    std::vector<const Case*> sent;
    for (const Case& c : cases) {
        m_link.SetSendResult(c.libraryResult);
        std::string buffer = c.data;
        EXPECT_EQ(observer.SendCommand(1, c.protocol, reinterpret_cast<unsigned char*>(buffer.data()),
                                       static_cast<int>(buffer.size())),
                  c.expected)
            << c.name;
        std::fill(buffer.begin(), buffer.end(), 'X'); // the echo holds its own copy
        // The case with library result 0x1234 counts as sent too: a failing library does not take
        // back the echo.
        if (c.sentProtocol >= 0)
            sent.push_back(&c);
    }
    unsigned char byte = 1;
    // A bad length or a null pointer must be caught before the data is copied for the echo.
    EXPECT_EQ(observer.SendCommand(1, 0, &byte, -1), ZIRK_BAD_ARGUMENT) << "negative length";
    EXPECT_EQ(observer.SendCommand(1, 0, nullptr, 4), ZIRK_BAD_ARGUMENT) << "no data";

    const auto commands = m_link.Commands();
    ASSERT_TRUE(echoes.WaitFor(sent.size()));
    const auto got = echoes.Messages();
    // Equal counts prove that the refused commands reached neither the library nor the receivers.
    ASSERT_EQ(commands.size(), sent.size());
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(commands[i].device, 1);
        EXPECT_EQ(commands[i].protocol, sent[i]->sentProtocol) << sent[i]->name;
        EXPECT_EQ(commands[i].bytes, sent[i]->data) << sent[i]->name;
        const CZIRKMessage& echo = *got[i];
        EXPECT_EQ(echo.GetProtocol(), sent[i]->sentProtocol) << sent[i]->name;
        EXPECT_EQ(echo.GetSource(), CZIRKMessage::SOURCE_COMMAND);
        EXPECT_EQ(echo.GetStoredDevice(), 1);
        EXPECT_EQ(echo.GetStoredLogSrc(), 3);
        EXPECT_EQ(echo.GetTargetTs(), 0u);
        EXPECT_EQ(MessageBytes(echo), sent[i]->data) << sent[i]->name;
    }
    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("CDeviceObserver::SendCommand"));
    EXPECT_THAT(text, HasSubstr("command data length error"));
    EXPECT_THAT(text, HasSubstr("command protocol error"));
}

TEST_F(CDeviceObserverTest, MissingLibraryOrFunctionsGiveTheirSubstitutes)
{
    // A full path to no file, a bare file name, and a library that lacks some functions must all
    // lead to the same answers, so callers need not tell these situations apart.
    const std::string paths[] = {"/nonexistent/libCommunications.so", "libzirk_testlink.so", ZIRK_TEST_LINK_PARTIAL};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Collector echoes(m_dispatcher);
        CDeviceObserver& observer = Open(path);
        std::string command = "AT\r";
        EXPECT_EQ(observer.SendCommand(0, 0, reinterpret_cast<unsigned char*>(command.data()), 3),
                  ZIRK_NO_LINK_FUNCTION);
        ASSERT_TRUE(echoes.WaitFor(1)) << "the echo is dispatched all the same";
        EXPECT_EQ(MessageBytes(*echoes.Messages()[0]), "AT\r");

        // The substitutes are chosen so that a device never looks usable: -1 is not the connected
        // status 1, and the protocol falls back to 1, raw trace data.
        EXPECT_EQ(observer.GetDeviceCS(0), -1);
        EXPECT_EQ(observer.GetDevicePt(0), 1);
        CCommProfile profile;
        EXPECT_FALSE(observer.GetCommProfile(0, profile));
        EXPECT_FALSE(observer.RegDeviceStatusFunc(nullptr, [](void*, int, int, int, int) {}));
        EXPECT_FALSE(observer.OpenDevice(0));
        EXPECT_FALSE(observer.CloseDevice(0));
        CMsgGetCommInf* answer = AskCommInf(0);
        EXPECT_EQ(answer->m_result, -1);
        answer->DecRef();

        // Closing and opening leave the road running.
        EXPECT_EQ(observer.SendCommand(0, 0, reinterpret_cast<unsigned char*>(command.data()), 3),
                  ZIRK_NO_LINK_FUNCTION);
        // The second echo can only arrive if the observer's thread still runs after the failed
        // open and close.
        ASSERT_TRUE(echoes.WaitFor(2));
        // Assigning a new observer would build it before the old one is destroyed, and two would
        // exist for a moment. Resetting here also ends this one before the collector of the same
        // round goes out of scope.
        m_observer.reset();
    }
    EXPECT_EQ(m_link.CommandCount(), 0);
}

TEST_F(CDeviceObserverTest, PartialLibraryStillDeliversMessages)
{
    // The partial library is a separate one with its own callback, so it needs its own handle;
    // m_link would emit through the full library.
    TestLink partial(ZIRK_TEST_LINK_PARTIAL);
    Collector collector(m_dispatcher);
    Open(ZIRK_TEST_LINK_PARTIAL);
    ASSERT_TRUE(partial.Emit(0, 1, "abc"));
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_EQ(MessageBytes(*collector.Messages()[0]), "abc");
}

TEST_F(CDeviceObserverTest, LinkQueriesAndTheCommInfRequest)
{
    TraceLogCapture log;
    CDeviceObserver& observer = Open();
    CCommProfile at;
    at.device = 1;
    at.protocolType = CCommProfile::PROTOCOL_AT;
    at.commType = CCommProfile::COMM_USB;
    at.SetComName("/dev/ttyACM1");
    at.SetDriverName("cdc_acm");
    m_link.SetSettings(1, &at, 0);
    // The library's failure code for device 2. Although its connection status is set below, the
    // combined request must still fail, because the settings cannot be read.
    m_link.SetSettings(2, nullptr, static_cast<int>(0x80004005u));
    m_link.SetConnectionStatus(1, 1);
    m_link.SetConnectionStatus(2, 7);

    EXPECT_EQ(observer.GetDeviceCS(1), 1);
    // The library's status is passed through as it is, so a caller has to compare it with 1 rather
    // than treat any non-zero value as connected.
    EXPECT_EQ(observer.GetDeviceCS(2), 7);
    EXPECT_EQ(observer.GetDeviceCS(0), 0);
    EXPECT_EQ(observer.GetDevicePt(1), 0);
    EXPECT_EQ(observer.GetDevicePt(2), 1) << "unknown when the library fails";

    CCommProfile filled;
    EXPECT_TRUE(observer.GetCommProfile(1, filled));
    EXPECT_TRUE(filled == at);
    EXPECT_FALSE(observer.GetCommProfile(2, filled));

    CMsgGetCommInf* answer = AskCommInf(1);
    // One request combines two library answers: the connection status, and the protocol and
    // connection type from the settings record.
    EXPECT_EQ(answer->m_result, 0);
    EXPECT_EQ(answer->m_status, 1);
    EXPECT_EQ(answer->m_protocolType, 0);
    EXPECT_EQ(answer->m_commType, CCommProfile::COMM_USB);
    answer->DecRef();
    answer = AskCommInf(2);
    EXPECT_EQ(answer->m_result, -1);
    answer->DecRef();

    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("CDeviceObserver::GetCommProfile"));
    // The code is negative as an int and logged as eight hexadecimal digits. The wording is
    // matched letter by letter, so changing the log text means changing this line as well.
    EXPECT_THAT(text, HasSubstr("GetCommProfile retrun errCode:0x80004005"));
}

TEST_F(CDeviceObserverTest, StatusCallbackRegistration)
{
    struct Seen {
        void* user = nullptr;
        int values[4] = {};
    } seen;
    // The lambda captures nothing, which lets it convert to the plain function pointer that the
    // library takes. What it sees goes through the user pointer.
    auto callback = [](void* user, int device, int status, int protocolType, int extra) {
        auto* s = static_cast<Seen*>(user);
        s->user = user;
        s->values[0] = device;
        s->values[1] = status;
        s->values[2] = protocolType;
        s->values[3] = extra;
    };
    CDeviceObserver& observer = Open();
    EXPECT_TRUE(observer.RegDeviceStatusFunc(&seen, callback));
    ASSERT_EQ(m_link.FireStatus(1, 1, 1, 0), 0);
    EXPECT_EQ(seen.user, &seen);
    // The library's four values arrive in order and unchanged: device 1, status 1, protocol type
    // 1, extra 0.
    EXPECT_EQ(std::vector<int>(seen.values, seen.values + 4), (std::vector<int>{1, 1, 1, 0}));

    // Any non-zero registration result should come back as false; 3 stands for such a refusal.
    m_link.SetRegStatusResult(3);
    EXPECT_FALSE(observer.RegDeviceStatusFunc(&seen, callback));
}

TEST_F(CDeviceObserverTest, CloseDeviceDropsThatDevicesWaitingMessagesAndKeepsTheRoadOpen)
{
    Collector collector(m_dispatcher);
    CDeviceObserver& observer = Open();
    observer.StopThread(true); // hold the road: what arrives now waits in the observer
    for (const char* text : {"a0", "b0", "a1", "b1"})
        ASSERT_TRUE(m_link.Emit(text[0] == 'a' ? 0 : 1, 1, text));
    ASSERT_EQ(observer.GetQueuedCount(), 4u);

    // Closing removes a0 and a1 from the queue, keeps device 1's b0 and b1, and sets the stopped
    // thread going again, without which nothing below would be delivered.
    EXPECT_TRUE(observer.CloseDevice(0));
    EXPECT_EQ(m_link.Calls(), "DisableDev(0);");
    ASSERT_TRUE(m_link.Emit(1, 1, "b2"));
    ASSERT_TRUE(m_link.Emit(0, 1, "a2")); // whatever the library still sends is not held back
    ASSERT_TRUE(collector.WaitFor(4));
    std::vector<std::string> texts;
    for (const auto& m : collector.Messages())
        texts.push_back(MessageBytes(*m));
    EXPECT_EQ(texts, (std::vector<std::string>{"b0", "b1", "b2", "a2"}));
    // The two dropped messages leave no gap, so the number is given when a message is dispatched,
    // not when it arrives.
    EXPECT_EQ(collector.Numbers(), (std::vector<uint64_t>{0, 1, 2, 3}));
    // The last message may reach the collector a moment before the observer's count goes down, so
    // the count is polled.
    EXPECT_TRUE(Eventually([&] { return observer.GetQueuedCount() == 0; }));
}

TEST_F(CDeviceObserverTest, OpenDeviceRestartsTheRoadAndLibraryErrorsBecomeFalse)
{
    TraceLogCapture log;
    Collector collector(m_dispatcher);
    CDeviceObserver& observer = Open();
    observer.StopThread(true);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_link.Emit(0, 1, "w" + std::to_string(i)));
    ASSERT_EQ(observer.GetQueuedCount(), 3u);

    // The first value is the library's result for enabling, the second for disabling. They differ
    // so that the log lines below can be told apart.
    m_link.SetEnableResults(0x10, 0x20);
    EXPECT_FALSE(observer.OpenDevice(1));
    // The thread was stopped and the library refused to open the device, yet the waiting messages
    // arrive. Restarting the road therefore does not depend on the library's success.
    ASSERT_TRUE(collector.WaitFor(3)) << "what waited goes on once the thread runs again";
    EXPECT_FALSE(observer.CloseDevice(1));
    m_link.SetEnableResults(0, 0);
    EXPECT_TRUE(observer.OpenDevice(2));
    EXPECT_TRUE(observer.CloseDevice(2));
    // The library is called for the failing attempts too, and once per request: an error is
    // reported, not retried.
    EXPECT_EQ(m_link.Calls(), "EnableDev(1);DisableDev(1);EnableDev(2);DisableDev(2);");

    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("OpenDevice retrun errCode:0x00000010"));
    EXPECT_THAT(text, HasSubstr("global_comm_DisableDev retrun errCode:0x00000020"));
}

// The order across devices comes from the numbers messages take when built; a message built
// before the counter went back to 0 must not wait for it to come round again.
TEST_F(CDeviceObserverTest, MessagesBuiltBeforeTheCounterIsResetAreNotHeldBack)
{
    Collector collector(m_dispatcher);
    CDeviceObserver& observer = Open();
    // These messages are thrown away; building them moves the counter on, so that a0 and b0 below
    // take numbers of at least 5.
    for (int i = 0; i < 5; ++i)
        (void)CZIRKMessage::Create(1, CZIRKMessage::SOURCE_DEVICE, 0, nullptr, 0, 0, 0);
    observer.StopThread(true);
    ASSERT_TRUE(m_link.Emit(0, 1, "a0"));
    ASSERT_TRUE(m_link.Emit(1, 1, "b0"));
    // The counter goes back to 0 while a0 and b0 wait with their higher numbers. A road that
    // expected to start again from 0 would hold them until the counter caught up.
    CZIRKMessage::ResetCounter();
    observer.OpenDevice(0);
    ASSERT_TRUE(collector.WaitFor(2));
    // b1 is built after the reset and has a lower number than the messages already delivered. It
    // must be passed on all the same.
    ASSERT_TRUE(m_link.Emit(1, 1, "b1"));
    ASSERT_TRUE(collector.WaitFor(3));
    std::vector<std::string> texts;
    for (const auto& m : collector.Messages())
        texts.push_back(MessageBytes(*m));
    EXPECT_EQ(texts, (std::vector<std::string>{"a0", "b0", "b1"}));
}

TEST_F(CDeviceObserverTest, NoCallbackAfterTheObserverIsGone)
{
    Collector collector(m_dispatcher);
    Open();
    ASSERT_NE(m_link.MessageUser(), nullptr);
    std::atomic<bool> running{true};
    std::thread device([&] {
        while (running)
            m_link.Emit(0, 1, "stream");
    });
    // Fifty messages show that the stream is in full flow, so the observer is destroyed while
    // callbacks are really coming in.
    ASSERT_TRUE(collector.WaitFor(50));
    m_observer.reset(); // unregisters the callback while the device keeps sending
    // Once the destructor has returned, the library holds no user pointer. A late emit finds no
    // callback and reports false instead of reaching the destroyed object.
    EXPECT_EQ(m_link.MessageUser(), nullptr);
    EXPECT_FALSE(m_link.Emit(0, 1, "late"));
    running = false;
    device.join();
}

// Each device has a queue of its own, yet a call that begins after another returned is
// dispatched after it, whatever devices the two are for.
TEST_F(CDeviceObserverTest, CallsOnDifferentDevicesKeepTheirOrder)
{
    constexpr int kCalls = 3000;
    const int devices[] = {0, 2, 7}; // 7 has no slot of its own
    Collector collector(m_dispatcher);
    Open();
    // Holds the index of the next message. The threads pass it round, so the calls come from
    // different threads without overlapping.
    std::atomic<int> turn{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < 3; ++d)
        threads.emplace_back([&, d] {
            // Thread d takes every third index, starting with d. Message 4, for example, is sent
            // by thread 1 for device 2.
            for (int i = d; i < kCalls; i += 3) {
                while (turn.load() != i)
                    std::this_thread::yield();
                EXPECT_TRUE(m_link.Emit(devices[d], 1, std::to_string(i)));
                // The turn moves on only after Emit has returned. That makes the order of the
                // calls definite, which the check of the dispatched order relies on.
                turn.store(i + 1);
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(collector.WaitFor(kCalls));
    const auto got = collector.Messages();
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_EQ(MessageBytes(*got[static_cast<size_t>(i)]), std::to_string(i));
        // devices[i % 3] repeats the split made above, so the device number must have survived the
        // merging of the queues, also for 7.
        EXPECT_EQ(got[static_cast<size_t>(i)]->GetStoredDevice(), devices[i % 3]);
    }
}

// A receiver that stalls holds up nobody else. What waits for it is counted, it is reported
// once while it lags and again after a minute of it, and when it resumes it gets every
// message, in order.
TEST(LiveRoadStallTest, AStalledReceiverIsReportedOnceAMinuteAndThenGetsEverythingInOrder)
{
    TraceLogCapture log;
    TestLink link;
    zirktest::ManualClock clock;
    constexpr uint64_t kLimit = 1 << 20; // above what one batch holds
    CMessageDispatcher dispatcher(clock, kLimit);
    Collector stalled(dispatcher, "stalled"), healthy(dispatcher, "healthy");
    CDeviceObserver observer(ZIRK_TEST_LINK, dispatcher);
    stalled.Hold();

    constexpr int kEach = 1500; // per device and part
    // The padding brings the backlog over the limit within one part: 3000 messages of more than
    // 400 bytes are over 1200000 bytes, against a limit of 1048576.
    const std::string padding(400, '.');
    int sent = 0;
    auto stream = [&](int part) {
        std::vector<std::thread> devices;
        for (int device = 0; device < 2; ++device)
            devices.emplace_back([&, device] {
                // Indexes go on from part to part: part 1 sends 1500 to 2999. The order check at
                // the end can then follow one unbroken sequence per device.
                for (int i = part * kEach; i < (part + 1) * kEach; ++i)
                    EXPECT_TRUE(link.Emit(device, 0, std::to_string(device) + ":" + std::to_string(i) + padding));
            });
        for (auto& d : devices)
            d.join();
        sent += 2 * kEach;
        // Waiting here for the healthy receiver proves that the stalled one does not slow it down.
        // It also means a whole part has been dispatched before the clock moves or the backlog is
        // read.
        ASSERT_TRUE(healthy.WaitFor(static_cast<size_t>(sent))) << "the healthy receiver is held up";
    };
    stream(0);
    ASSERT_TRUE(stalled.WaitFor(1)) << "the stalled consumer holds the first message";
    const CMessageReceiverBase::Backlog backlog = stalled.Looper().GetBacklog();
    EXPECT_EQ(backlog.messages, static_cast<uint64_t>(sent) - 1) << "all but the one in the consumer's hands";
    EXPECT_GT(backlog.bytes, kLimit);
    EXPECT_EQ(healthy.Looper().GetBacklog().messages, 0u);
    // The receiver is already over the limit since the first part. The clock has not moved, so
    // this part must add no second report.
    stream(1);                // still within the minute
    clock.Advance(60 * 1000); // a minute on, it still lags
    // The minute has passed and the receiver still lags, so messages of this part bring the second
    // report.
    stream(2);

    stalled.Release();
    ASSERT_TRUE(stalled.WaitFor(static_cast<size_t>(sent)));
    const auto got = stalled.Messages();
    // Both vectors hold shared pointers, so the stalled receiver got the same 9000 messages as the
    // healthy one, with nothing dropped while it lagged.
    EXPECT_EQ(got, healthy.Messages());
    std::map<int, int> next;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i]->GetMessageNumber(), i);
        const std::string text = MessageBytes(*got[i]);
        // Parsing the text from its start gives the device, since it stops at the colon;
        // StatusField then gives the index, stopping at the padding.
        EXPECT_EQ(StatusField(text, ':'), next[std::stoi(text)]++) << text;
    }
    EXPECT_EQ(next, (std::map<int, int>{{0, 3 * kEach}, {1, 3 * kEach}}));
    // The last message may be recorded before its bytes are taken off the backlog, so the value is
    // polled until it reaches 0.
    EXPECT_TRUE(Eventually([&] { return stalled.Looper().GetBacklog().bytes == 0; }));

    const std::string text = log.Text();
    size_t reports = 0;
    // Each search starts one character after the last hit, so the loop counts every report in the
    // log and ends when none is left.
    for (size_t at = text.find("receiver stalled falls behind"); at != std::string::npos;
         at = text.find("receiver stalled falls behind", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << text;
}

TEST(CDeviceObserverInstanceTest, TheProgramsObserverUsesTheProgramFoldersLibrary)
{
    EXPECT_EQ(CDeviceObserver::DefaultLibraryPath(), CAppPaths::ProgramDir() + "/libCommunications.so");
    CDeviceObserver* observer = CDeviceObserver::Instance();
    // Repeated calls give the same observer, so the whole process shares one road to the devices.
    EXPECT_EQ(observer, CDeviceObserver::Instance());
    EXPECT_EQ(observer->GetLibraryHandle(), nullptr) << "the test folder holds no device-link library";

    // The shared observer sends to the process's own dispatcher, so the collector has to be
    // attached there rather than to one made for the test.
    Collector echoes(*CMessageDispatcher::Instance());
    std::string text = "ATI\r";
    EXPECT_EQ(observer->SendCommand(0, 0, reinterpret_cast<unsigned char*>(text.data()), 4), ZIRK_NO_LINK_FUNCTION);
    // Even without a library the echo arrives, so a command that could not be sent still appears
    // in the trace.
    ASSERT_TRUE(echoes.WaitFor(1));
    EXPECT_EQ(MessageBytes(*echoes.Messages()[0]), "ATI\r");
}

} // namespace
