// Commands to devices over real pseudo-terminals: AT replies, and many senders at once.
#include "CDevsimProcess.h"
#include "CFrameDecoder.h"
#include "CPseudoTerminal.h"
#include "CommTestSupport.h"

#include <map>
#include <poll.h>
#include <unistd.h>

using namespace commtest;

namespace {

// Checks the command path of the exports from both ends. In one test the simulator program answers
// AT text on a trace link and on an AT port; in the other the test itself plays the device on the
// master side of a pseudo-terminal and decodes what eight threads sent. Replies reach the recorder
// on other threads, so a command is checked by noting the message count, sending, waiting for the
// closing line and then comparing what came after the noted index.
struct Reply {
    int protocol;
    std::string data;
};

// The messages of a device that arrived after index `from`.
std::vector<Reply> Since(Recorder& recorder, int device, size_t from)
{
    std::vector<Reply> out;
    const auto all = recorder.Messages();
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].device == device)
            out.push_back({all[i].protocol, all[i].data});
    return out;
}

// Keeps the order and drops whatever is not protocol 0, so trace messages that arrive between two
// reply lines on a trace link do not disturb the comparison.
std::vector<std::string> TextLines(const std::vector<Reply>& replies)
{
    std::vector<std::string> out;
    for (const Reply& r : replies)
        if (r.protocol == 0)
            out.push_back(r.data);
    return out;
}

int Send(int device, const std::string& text)
{
    return global_comm_SendCommand(device, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                   static_cast<int>(text.size()));
}

} // namespace

TEST(PtyCommandTest, AnAtCommandGetsItsReplyLinesOnATraceLinkAndOnAnAtPort)
{
    CDevsimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR), {"--rate", "5", "--at-ports", "1"}, error)) << error;
    // Ports()[1] is read next, so the test must end here if the AT port is missing.
    ASSERT_EQ(sim.Ports().size(), 2u);
    ASSERT_TRUE(sim.Ports()[1].at);
    UsePort(0, sim.Ports()[0].path);
    UsePort(2, sim.Ports()[1].path, CCommProfile::PROTOCOL_AT, 115200);
    Recorder recorder;
    ASSERT_EQ(global_comm_EnableDev(0), 0);
    ASSERT_EQ(global_comm_EnableDev(2), 0);
    ASSERT_TRUE(recorder.WaitForStatus(0, 1));
    ASSERT_TRUE(recorder.WaitForStatus(2, 1)) << "an AT port is there once it is open";
    for (const StatusChange& s : recorder.Statuses())
        EXPECT_EQ(s.extra, s.device == 2 ? 1 : 0) << "1 only for the serial AT link at 115200";

    // The last line of a case is also the mark its wait ends on, so it must be the line that
    // closes the reply.
    const struct {
        int device;
        const char* command;
        std::vector<std::string> lines;
    } cases[] = {
        {0, "AT+CSQ\r\n", {"+CSQ: 23,99\r\n", "OK\r\n"}},
        {0, "ATD*99#\r\n", {"CONNECT\r\n"}},
        {0, "AT+NOSUCH\r\n", {"ERROR\r\n"}},
        {2, "ATI\r", {"MV220 simulated device\r\n", "Revision: 0x22010305\r\n", "OK\r\n"}},
        {2, "AT+CGMR\r\n", {"0x22010305\r\n", "OK\r\n"}},
        {2, "at+bogus\r\n", {"ERROR\r\n"}},
    };
    const auto self = std::this_thread::get_id();
    for (const auto& c : cases) {
        // Taken before the send: several replies end with the same "OK", and without the index the
        // one from ATI would already satisfy the wait for AT+CGMR.
        const size_t from = recorder.Messages().size();
        ASSERT_EQ(Send(c.device, c.command), 0) << c.command;
        const std::string last = c.lines.back();
        ASSERT_TRUE(recorder.WaitFor([&] {
            for (size_t i = from; i < recorder.messages.size(); ++i)
                if (recorder.messages[i].device == c.device && recorder.messages[i].data == last)
                    return true;
            return false;
        })) << c.command;
        EXPECT_EQ(TextLines(Since(recorder, c.device, from)), c.lines) << c.command;
    }
    for (const Received& r : recorder.Messages())
        EXPECT_NE(r.thread, self) << "the callback runs on the library's threads only";

    // The version query: "OK", and the device's version in its trace stream.
    const size_t from = recorder.Messages().size();
    ASSERT_EQ(Send(0, "at^logversion\r\n"), 0);
    // The version comes as a trace message (protocol 1) and the "OK" as text (protocol 0). The
    // wait ends on the trace message, so the check after it expects the "OK" to have come by then.
    ASSERT_TRUE(recorder.WaitFor([&] {
        for (size_t i = from; i < recorder.messages.size(); ++i)
            if (recorder.messages[i].protocol == 1 && recorder.messages[i].data.find("0x22010305") != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_EQ(TextLines(Since(recorder, 0, from)), std::vector<std::string>{"OK\r\n"});
    global_comm_DisableDev(0);
    global_comm_DisableDev(2);
}

TEST(PtyCommandTest, SendsFromManyThreadsReachTheDeviceWholeAndInEachSendersOrder)
{
    CPseudoTerminal pty;
    std::string error;
    ASSERT_TRUE(pty.Open(error)) << error;
    // From here the test owns the descriptor. It is closed only after the device thread is joined,
    // so that thread cannot read from a closed or reused number.
    const int master = pty.TakeMaster();
    UsePort(1, pty.SlavePath());
    Recorder recorder;
    ASSERT_EQ(global_comm_EnableDev(1), 0);

    // The device side: every frame the PC wrote.
    std::mutex mutex;
    std::vector<std::string> commands;
    int connects = 0;
    // Runs inside Feed, on the device thread, while the test thread polls the number of commands;
    // hence the lock.
    CFrameDecoder decoder([&](const CLinkFrame& f) {
        std::lock_guard lock(mutex);
        if (f.IsMessage())
            commands.emplace_back(reinterpret_cast<const char*>(f.data), f.length);
        else
            connects += f.code == CLinkFrame::CTRL_CONNECT;
    });
    std::atomic<bool> stop{false};
    std::thread device([&] {
        uint8_t buffer[8192];
        while (!stop) {
            // The timeout lets the loop look at stop about every 20 ms. A read that blocked on a
            // silent line would keep the join below waiting.
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 20) > 0) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    decoder.Feed(buffer, static_cast<size_t>(n));
            }
        }
    });

    constexpr int kThreads = 8, kEach = 300;
    std::vector<std::thread> senders;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([t, &failures] {
            for (int n = 0; n < kEach; ++n) {
                // Lengths up to a few kilobytes, so that writes are cut by the line.
                std::string text = "T" + std::to_string(t) + "#" + std::to_string(n) + ":";
                // Sender 3's command 10 gets (370 + 303) % 3000 = 673 times 'd'. The fill letters
                // run from 'a' to 'h', so the first '#' and ':' are those of the prefix.
                text.append(static_cast<size_t>((n * 37 + t * 101) % 3000), static_cast<char>('a' + t));
                if (global_comm_SendCommand(1, 2, reinterpret_cast<unsigned char*>(text.data()),
                                            static_cast<int>(text.size())) != 0)
                    ++failures;
            }
        });
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(failures.load(), 0);
    // A send that returned 0 does not show that the device has read the bytes, so the reading goes
    // on until all 2400 commands are decoded.
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return commands.size() >= static_cast<size_t>(kThreads * kEach);
    }));
    stop = true;
    device.join();
    global_comm_DisableDev(1);
    close(master);

    // With the device thread joined, the decoder and its results can be read without the lock.
    EXPECT_EQ(decoder.GetStats().corruptFrames, 0u);
    EXPECT_EQ(decoder.GetStats().skippedBytes, 0u);
    EXPECT_EQ(connects, 1);
    ASSERT_EQ(commands.size(), static_cast<size_t>(kThreads * kEach));
    // Senders may interleave freely, but the numbers of one sender must run 0, 1, 2 and so on. A
    // lost, repeated or swapped command breaks that run.
    std::map<int, int> next;
    for (const std::string& c : commands) {
        const int t = std::stoi(c.substr(1));
        const int n = std::stoi(c.substr(c.find('#') + 1));
        EXPECT_EQ(n, next[t]++) << "sender " << t;
        // The length is worked out again from the numbers in the prefix: "T3#10:" and 673 letters
        // make 679 bytes, the colon is at 5, and 679 - 5 - 1 gives 673.
        const size_t tail = c.size() - c.find(':') - 1;
        EXPECT_EQ(tail, static_cast<size_t>((n * 37 + t * 101) % 3000));
    }
    EXPECT_TRUE(recorder.Messages().empty()) << "sending never calls the receive callback";
}
