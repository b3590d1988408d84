/*
 * Checks a device's command channel from sending a text command to collecting its reply lines,
 * with a test link library standing in for hardware and a clock that the tests move by hand.
 * Messages reach a channel either over the link and the dispatcher or directly through
 * SyncMessage, and WaitForAtMessage takes them from the FIFO until a closing line arrives or the
 * time is up. Because that wait blocks, it runs on a second thread. A test with a time limit must
 * see the wait begin before advancing the clock, since a deadline set after the advance would not
 * be reached.
 */
#include "CommandTestSupport.h"

#include <TraceLogCapture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

using namespace cmdtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Builds a message without the link, by default as one received from device 0. The length is
// passed explicitly, so a text with a zero byte inside, such as the six bytes of "abc\0OK", goes
// in whole. Passing SOURCE_COMMAND makes it an echo instead.
MessagePtr Line(const std::string& text, int device = 0, int source = CZIRKMessage::SOURCE_DEVICE)
{
    auto bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    return std::make_shared<CZIRKMessage>(0, source, device, bytes, static_cast<int>(text.size()), 0, 1, 0);
}

// Repeats a whole piece, which std::string's fill constructor cannot do for a character of more
// than one byte.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct WaitResult {
    ZIRK_ERROR result;
    std::vector<std::string> replies;
};

bool Ready(std::future<ZIRK_ERROR>& f)
{
    // A wait of zero only polls, so the caller is not blocked while the reply is still
    // outstanding.
    return f.wait_for(0s) == std::future_status::ready;
}

// Runs WaitForAtMessage over the given messages: once it has taken them all, the clock is
// moved past the time-out.
WaitResult WaitOver(Road& road, CCommandChannel& channel, const std::vector<MessagePtr>& messages, int timeoutMs = 5000)
{
    // A case may leave messages behind on purpose, as the one with lines after OK does. They must
    // go before the next case is queued.
    channel.ClearFIFO();
    for (const MessagePtr& m : messages)
        channel.SyncMessage(m);
    WaitResult out{};
    // The count is taken before the thread starts, so that a wait which begins at once is still
    // noticed.
    const size_t waits = road.clock.Waits();
    auto wait = std::async(std::launch::async, [&] { return channel.WaitForAtMessage(out.replies, timeoutMs); });
    // Two states allow the clock to move: the wait has ended, or it has emptied the FIFO and is
    // waiting on the clock. The first is needed because a wait that ends at OK may leave lines in
    // the FIFO, which then never becomes empty.
    EXPECT_TRUE(liveroad::Eventually(
        [&] { return Ready(wait) || (channel.GetFIFOCount() == 0 && road.clock.Waits() > waits); }));
    road.clock.Advance(static_cast<uint64_t>(timeoutMs));
    out.result = wait.get();
    return out;
}

} // namespace

TEST(CCommandChannelTest, TerminatorsAndTheLengthLimit)
{
    Road road;
    CCommandChannel& channel = road.Channel(2);
    const std::string accents = Repeat("\xC3\xA9", 20480); // 20480 characters in 40960 bytes
    // Terminators 1, 2 and 3 append CR, 0x1A and CR LF; 0 and the unknown 4 append nothing. The
    // limit is 20480 characters, not bytes, and the terminator does not count: 20480 two-byte
    // characters pass, while one more "x" makes 20481 and is refused.
    struct Case {
        std::string text;
        unsigned terminator;
        ZIRK_ERROR result;
        std::string sent; // empty: nothing goes out
    } cases[] = {
        {"ATI", 0, ZIRK_OK, "ATI"},
        {"ATI", 1, ZIRK_OK, "ATI\r"},
        {"AT+CMGS", 2, ZIRK_OK, "AT+CMGS\x1A"},
        {"ATI", 3, ZIRK_OK, "ATI\r\n"},
        {"ATI", 4, ZIRK_OK, "ATI"},
        {"", 1, ZIRK_BAD_ARGUMENT, ""},
        {std::string(20480, 'A'), 3, ZIRK_OK, std::string(20480, 'A') + "\r\n"},
        {std::string(20481, 'A'), 3, ZIRK_BAD_ARGUMENT, ""},
        {accents, 1, ZIRK_OK, accents + "\r"},
        {accents + "x", 1, ZIRK_BAD_ARGUMENT, ""},
    };
    for (const Case& c : cases) {
        // Dropping the commands recorded so far lets the checks below expect exactly one command,
        // or none, for this case.
        road.link.Reset();
        road.link.SetConnectionStatus(2, 1);
        EXPECT_EQ(channel.SendATCommand(c.text, c.terminator), c.result) << c.text.size() << " / " << c.terminator;
        const auto sent = road.Commands();
        if (c.sent.empty()) {
            EXPECT_EQ(sent.size(), 0u) << c.text.size() << " / " << c.terminator;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.text.size() << " / " << c.terminator;
        EXPECT_EQ(sent[0].device, 2);
        EXPECT_EQ(sent[0].protocol, CZIRKMessage::PROTOCOL_TEXT);
        EXPECT_EQ(sent[0].bytes, c.sent) << c.text.size() << " / " << c.terminator;
    }
}

TEST(CCommandChannelTest, NotConnectedMissingLibraryAndNoChannel)
{
    // Text commands ask for the connection status first and go out only when it is 1, so status 2
    // is refused like 0. Raw bytes skip that question: at status 0 they are still sent, and
    // without a send function they give ZIRK_NO_LINK_FUNCTION where text gives ZIRK_NOT_CONNECTED.
    struct Case {
        const char* what;
        std::string library;
        int status;      // the link's connection status of device 0
        int sendResult;  // what the link's send answers
        ZIRK_ERROR at;   // SendATCommand
        ZIRK_ERROR raw;  // SendCommand with raw bytes
        bool sent;
    } cases[] = {
        {"connected", ZIRK_TEST_LINK, 1, 0, ZIRK_OK, ZIRK_OK, true},
        {"not connected", ZIRK_TEST_LINK, 0, 0, ZIRK_NOT_CONNECTED, ZIRK_OK, false},
        {"another status", ZIRK_TEST_LINK, 2, 0, ZIRK_NOT_CONNECTED, ZIRK_OK, false},
        {"library's own send result", ZIRK_TEST_LINK, 1, 0x1234, static_cast<ZIRK_ERROR>(0x1234),
         static_cast<ZIRK_ERROR>(0x1234), true},
        {"no send or status function", ZIRK_TEST_LINK_PARTIAL, 1, 0, ZIRK_NOT_CONNECTED, ZIRK_NO_LINK_FUNCTION, false},
        {"no library", "/nonexistent/libCommunications.so", 1, 0, ZIRK_NOT_CONNECTED, ZIRK_NO_LINK_FUNCTION, false},
    };
    for (const Case& c : cases) {
        Road road(c.library);
        road.link.SetConnectionStatus(0, c.status);
        road.link.SetSendResult(c.sendResult);
        CCommandChannel& channel = road.Channel(0);
        EXPECT_EQ(channel.SendATCommand("AT", CCommandChannel::TERMINATOR_CR), c.at) << c.what;
        // Counted before the raw command below, which would otherwise add to the number.
        EXPECT_EQ(road.link.CommandCount(), c.sent ? 1 : 0) << c.what;
        unsigned char bytes[] = {0x7E, 0x01};
        EXPECT_EQ(channel.SendCommand(bytes, sizeof bytes), c.raw) << c.what;
        std::vector<std::string> replies{"stale"};
        // With a time-out of 0, a command that went out gives ZIRK_TIMEOUT because no reply is
        // awaited. A failed send comes back with its own code, for example 0x1234.
        EXPECT_EQ(channel.SendATAndWait("AT", replies, 0, CCommandChannel::TERMINATOR_CR), c.at == ZIRK_OK ? ZIRK_TIMEOUT : c.at)
            << c.what;
        // The receiver is switched off whether the call ended in a time-out or the send failed.
        EXPECT_FALSE(channel.Receiver().IsEnabled()) << c.what;
    }

    // Channels exist for devices 0 to 2. The static senders turn a missing channel into
    // ZIRK_NO_CHANNEL, so their callers need no null check.
    EXPECT_EQ(CCommandChannel::Instance(3), nullptr);
    EXPECT_EQ(CCommandChannel::Instance(-1), nullptr);
    EXPECT_EQ(CCommandChannel::SendATCommand("AT", 1, 3), ZIRK_NO_CHANNEL);
    EXPECT_EQ(CCommandChannel::SendATCommand("AT", 1, -1), ZIRK_NO_CHANNEL);
    EXPECT_FALSE(CCommandChannel::IsAlive(3));
}

TEST(CCommandChannelTest, TheProcesssChannelsAreOnePerDevice)
{
    CCommandChannel* channels[] = {CCommandChannel::Instance(0), CCommandChannel::Instance(1),
                                   CCommandChannel::Instance(2)};
    for (int device = 0; device < 3; ++device) {
        ASSERT_NE(channels[device], nullptr);
        EXPECT_EQ(channels[device]->GetDevice(), device);
        // A second request must return the same object, because the FIFO and the receiver belong
        // to the channel.
        EXPECT_EQ(channels[device], CCommandChannel::Instance(device));
        EXPECT_EQ(channels[device]->Receiver().GetName(), "CommandChannel");
    }
    // The test folder holds no device-link library.
    EXPECT_FALSE(CCommandChannel::IsAlive(0));
    EXPECT_EQ(CCommandChannel::SendATCommand("AT", 1, 0), ZIRK_NOT_CONNECTED);
}

TEST(CCommandChannelTest, ReplyEndingRules)
{
    Road road;
    CCommandChannel& channel = road.Channel(1);
    const int echo = CZIRKMessage::SOURCE_COMMAND;
    // Messages from other devices and echoes are skipped. From the rest, CR LF pairs are removed
    // and surrounding blanks ignored; a line that then equals OK or CONNECT in any case ends the
    // wait and is not itself a reply. So "a\r\nb\r\n" in one message becomes the single reply
    // "ab". ERROR is collected like any other line, which means a caller has to look for it in the
    // replies after a time-out.
    struct Case {
        const char* what;
        std::vector<MessagePtr> messages;
        ZIRK_ERROR result;
        std::vector<std::string> replies;
        size_t left; // messages still in the FIFO afterwards
    } cases[] = {
        {"lines then OK", {Line("+CSQ: 23,99\r\n", 1), Line("OK\r\n", 1)}, ZIRK_OK, {"+CSQ: 23,99"}, 0},
        {"lower-case ok", {Line("ok", 1)}, ZIRK_OK, {}, 0},
        {"OK with blanks around it", {Line(" \t OK  \r\n", 1)}, ZIRK_OK, {}, 0},
        {"CONNECT", {Line("Connect\r\n", 1)}, ZIRK_OK, {}, 0},
        {"ERROR does not end the wait", {Line("ERROR\r\n", 1)}, ZIRK_TIMEOUT, {"ERROR"}, 0},
        {"OK inside a line does not end it", {Line("OK, done\r\n", 1)}, ZIRK_TIMEOUT, {"OK, done"}, 0},
        {"empty lines are not replies", {Line("\r\n", 1), Line("   ", 1)}, ZIRK_TIMEOUT, {}, 0},
        {"every CR LF pair goes", {Line("a\r\nb\r\n", 1)}, ZIRK_TIMEOUT, {"ab"}, 0},
        {"the text ends at a zero byte", {Line(std::string("abc\0OK", 6), 1)}, ZIRK_TIMEOUT, {"abc"}, 0},
        {"another device's lines", {Line("x\r\n", 0), Line("OK\r\n", 2), Line("y\r\n", 1)}, ZIRK_TIMEOUT, {"y"}, 0},
        {"the echo of the command", {Line("OK\r\n", 1, echo), Line("AT\r\n", 1, echo)}, ZIRK_TIMEOUT, {}, 0},
        {"lines after OK stay", {Line("OK\r\n", 1), Line("late\r\n", 1), Line("OK\r\n", 1)}, ZIRK_OK, {}, 2},
    };
    for (const Case& c : cases) {
        const WaitResult got = WaitOver(road, channel, c.messages);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.replies, c.replies) << c.what;
        // Shows that the wait stops at the closing line: of three messages beginning with OK, the
        // two behind it remain.
        EXPECT_EQ(channel.GetFIFOCount(), c.left) << c.what;
    }
}

TEST(CCommandChannelTest, TimeOuts)
{
    Road road;
    CCommandChannel& channel = road.Channel(0);

    // 0: the command goes out, nothing is awaited.
    std::vector<std::string> replies{"stale"};
    EXPECT_EQ(channel.SendATAndWait("AT+CSQ", replies, 0, CCommandChannel::TERMINATOR_CR), ZIRK_TIMEOUT);
    EXPECT_THAT(replies, IsEmpty());
    EXPECT_THAT(road.CommandTexts(), ElementsAre("AT+CSQ\r"));

    // A line just before the end is collected; the wait ends once the time is up.
    const size_t waits = road.clock.Waits();
    auto wait = std::async(std::launch::async, [&] { return channel.WaitForAtMessage(replies, 3000); });
    ASSERT_TRUE(liveroad::Eventually([&] { return road.clock.Waits() > waits; })) << "the wait has begun";
    // One millisecond short of the limit of 3000, so the wait must still be running.
    road.clock.Advance(2999);
    // Real time passes here to give a wait that wrongly ended the chance to show it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(Ready(wait));
    channel.SyncMessage(Line("+CSQ: 1,2\r\n"));
    // The line has to be taken before the last millisecond passes; otherwise the wait could end
    // without it and the replies would depend on thread timing.
    ASSERT_TRUE(liveroad::Eventually([&] { return channel.GetFIFOCount() == 0; }));
    road.clock.Advance(1);
    EXPECT_EQ(wait.get(), ZIRK_TIMEOUT);
    EXPECT_THAT(replies, ElementsAre("+CSQ: 1,2"));

    // A negative time-out never ends; only the reply does.
    wait = std::async(std::launch::async, [&] { return channel.WaitForAtMessage(replies, -1); });
    // About 35 years in milliseconds, so a negative value treated as some large limit would be
    // likely to run out here.
    road.clock.Advance(uint64_t{1} << 40);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(Ready(wait));
    channel.SyncMessage(Line("OK"));
    EXPECT_EQ(wait.get(), ZIRK_OK);
    // The line collected by the previous wait is gone, so a wait empties the caller's vector
    // before it adds anything.
    EXPECT_THAT(replies, IsEmpty());
}

TEST(CCommandChannelTest, SendAndWaitOverTheRoad)
{
    Road road;
    ScriptedDevice device(road.link, road.dispatcher);
    // The line from device 1 sits between the two from device 2 and must not appear among the
    // replies.
    device.On("AT+CSQ", {{2, 0, "+CSQ: 23,99\r\n"}, {1, 0, "device 1 talks\r\n"}, {2, 0, "OK\r\n"}});
    CCommandChannel& channel = road.Channel(2);
    EXPECT_TRUE(channel.Receiver().IsEnabled()) << "receiving from construction on";

    std::vector<std::string> replies;
    EXPECT_EQ(channel.SendATAndWait("AT+CSQ", replies, 5000, CCommandChannel::TERMINATOR_CRLF), ZIRK_OK);
    EXPECT_THAT(replies, ElementsAre("+CSQ: 23,99"));
    EXPECT_FALSE(channel.Receiver().IsEnabled());

    // Between two waits nothing new comes in.
    liveroad::Collector after(road.dispatcher);
    ASSERT_TRUE(road.link.Emit(2, 0, "RING\r\n"));
    // Once the collector has the message, the dispatcher has passed it on. An empty FIFO then
    // means that the channel ignored it, not that it has yet to arrive.
    ASSERT_TRUE(after.WaitFor(1));
    EXPECT_TRUE(liveroad::Eventually([&] { return channel.Receiver().GetQueuedCount() == 0; }));
    EXPECT_EQ(channel.GetFIFOCount(), 0u);

    // The next wait starts afresh.
    device.On("ATI", ScriptedDevice::Lines(2, {"devsim\r\n", "OK\r\n"}));
    // This wait has to switch the receiver back on. RING, sent in between, does not show up in its
    // replies.
    EXPECT_EQ(channel.SendATAndWait("ATI", replies, 5000, CCommandChannel::TERMINATOR_CR), ZIRK_OK);
    EXPECT_THAT(replies, ElementsAre("devsim"));
    EXPECT_THAT(road.CommandTexts(), ElementsAre("AT+CSQ\r\n", "ATI\r"));
}

TEST(CCommandChannelTest, TheFifoKeepsAtMostItsBound)
{
    Road road;
    CCommandChannel& channel = road.Channel(0);
    const MessagePtr line = Line("x");
    for (size_t i = 0; i < CCommandChannel::kFifoBound + 10; ++i)
        channel.SyncMessage(line);
    // A message is still taken when the FIFO holds exactly kFifoBound, hence the one extra; the
    // other nine are dropped. A null message is not queued at all.
    EXPECT_EQ(channel.GetFIFOCount(), CCommandChannel::kFifoBound + 1);
    channel.SyncMessage(nullptr);
    EXPECT_EQ(channel.GetFIFOCount(), CCommandChannel::kFifoBound + 1);
    channel.ClearFIFO();
    EXPECT_EQ(channel.GetFIFOCount(), 0u);

    // Large replies (a RAM dump's blocks) are bounded by their bytes as well.
    const MessagePtr block = Line(std::string(60000, 'b'));
    for (int i = 0; i < 2000; ++i)
        channel.SyncMessage(block);
    // The 2000 blocks come to 120000000 bytes. Unlike the count, the byte bound is not
    // overstepped: as many whole blocks stay as fit into it.
    EXPECT_EQ(channel.GetFIFOCount(), CCommandChannel::kFifoByteBound / 60000);
    channel.ClearFIFO();
    channel.SyncMessage(block);
    EXPECT_EQ(channel.GetFIFOCount(), 1u) << "clearing frees the bytes";
}

TEST(CCommandChannelTest, SecretArgumentsAreMaskedInTheTraceLog)
{
    // The command name is matched without regard to case and as a whole, so CPINR stays readable.
    // Everything from the equals sign to the next semicolon outside quotes is replaced: the one in
    // "1;2" does not end the secret, while the one before +CSQ does. A query with a question mark
    // carries no argument to hide.
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"AT+CPIN=\"1234\"", "AT+CPIN=***"},
        {"at+cpin=1234", "at+cpin=***"},
        {"AT+CPIN =1234", "AT+CPIN =***"},
        {"AT+CPIN?", "AT+CPIN?"},
        {"AT+CPINR=\"SIM PIN\"", "AT+CPINR=\"SIM PIN\""},
        {"AT+CPIN2=\"9999\"", "AT+CPIN2=***"},
        {"AT+CLCK=\"SC\",1,\"0000\"", "AT+CLCK=***"},
        {"AT+CPWD=\"SC\",\"1;2\",\"5678\"", "AT+CPWD=***"},
        {"AT+CFUN=1;+CPIN=1234;+CSQ", "AT+CFUN=1;+CPIN=***;+CSQ"},
        {"AT+CGAUTH=1,1,\"user\",\"pass\"", "AT+CGAUTH=***"},
        {"AT+CSIM=10,\"0020000104\"", "AT+CSIM=***"},
        {"AT+CSQ", "AT+CSQ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCommandChannel::MaskSecrets(c.text), c.shown) << c.text;

    Road road;
    // A non-zero send result produces the failure line too, so both places where the command text
    // is logged are covered.
    road.link.SetSendResult(7);
    std::string log;
    {
        TraceLogCapture capture;
        std::vector<std::string> replies;
        EXPECT_EQ(road.Channel(0).SendATAndWait("AT+CPIN=\"4711\"", replies, 100, CCommandChannel::TERMINATOR_CR), 7);
        log = capture.Text();
    }
    EXPECT_THAT(log, HasSubstr(" ATCMD: AT+CPIN=***"));
    EXPECT_THAT(log, HasSubstr("Send AT Command AT+CPIN=*** failed! retcode : 7"));
    EXPECT_THAT(log, Not(HasSubstr("4711")));
    EXPECT_THAT(road.CommandTexts(), ElementsAre("AT+CPIN=\"4711\"\r")) << "the device gets the command as it is";
}

TEST(CCommandChannelTest, InternalCommands)
{
    Road road;
    CCommandChannel& channel = road.Channel(1);
    // An unknown command number is refused before anything reaches the link.
    EXPECT_EQ(channel.SendInternalCommand(1), ZIRK_BAD_ARGUMENT);
    EXPECT_EQ(road.link.CommandCount(), 0);

    EXPECT_EQ(channel.SendInternalCommand(CCommandChannel::INTERNAL_GET_VERSION), ZIRK_OK);
    const auto sent = road.Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, 1);
    EXPECT_EQ(sent[0].protocol, CZIRKMessage::PROTOCOL_TEXT);
    EXPECT_EQ(sent[0].bytes, "at^logversion\r\n");

    // A query that cannot go out says so: its sender retries.
    road.link.SetConnectionStatus(1, 0);
    // The connection is checked for internal commands as well, and the count of commands sent
    // stays at 1.
    EXPECT_EQ(channel.SendInternalCommand(CCommandChannel::INTERNAL_GET_VERSION), ZIRK_NOT_CONNECTED);
    EXPECT_EQ(road.link.CommandCount(), 1);
}
