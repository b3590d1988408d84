/*
 * Checks that recorded traffic plays back with the right messages and gaps. WriteLog produces logs
 * through COmnitraceFile and ReadAll drains a CLogReplay into pairs of text and gap, which are
 * compared for closed, unclosed and truncated logs. A raw stream of link frames is replayed too,
 * and the last test times a CSimDevice replaying a log over a socket pair.
 */
#include "CFrameDecoder.h"
#include "CLinkFrame.h"
#include "CLogReplay.h"
#include "CSimDevice.h"
#include "DevsimTestSupport.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace devsimtest;
using namespace std::chrono_literals;

namespace {

// One message for WriteLog. Source 1 is played back as the device's, source 3 is left out.
// WriteLog puts msOffset into the seconds and milliseconds fields alone (1250 becomes 1 s and 250
// ms), so it has to stay below 60000.
struct Record {
    int source;
    int device;
    int protocol;
    std::string data;
    int msOffset; // PC time after the first record
};

// A log file written by the core's log file class: finished (header at the end) or left
// as a writer that never closed it leaves it, optionally with its last record cut short.
void WriteLog(const std::string& path, const std::vector<Record>& records, bool finished, size_t cutLast = 0)
{
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1) << log.GetLastErrorText();
        for (const Record& r : records) {
            CZIRKMessage m(r.protocol, r.source, r.device, reinterpret_cast<unsigned char*>(const_cast<char*>(r.data.data())),
                           static_cast<int>(r.data.size()), 0, 1, 0);
            SYSTEMTIME t{};
            t.wYear = 2024;
            t.wMonth = 5;
            t.wDay = 1;
            t.wHour = 12;
            t.wSecond = static_cast<uint16_t>(r.msOffset / 1000);
            t.wMilliseconds = static_cast<uint16_t>(r.msOffset % 1000);
            m.SetPCTime(t);
            ASSERT_EQ(log.WriteMessage(m), 1);
        }
        if (finished)
            log.Close();
    }
    // The cut comes after the inner block, when the log object is already destroyed and can write
    // nothing more to the file.
    if (cutLast)
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - cutLast);
}

// Calls Next until it returns false, keeping each message's text with the gap in milliseconds that
// precedes it.
std::vector<std::pair<std::string, int64_t>> ReadAll(CLogReplay& replay)
{
    std::vector<std::pair<std::string, int64_t>> out;
    SimMessage m;
    std::chrono::milliseconds gap;
    while (replay.Next(m, gap))
        out.emplace_back(m.data, gap.count());
    return out;
}

const std::vector<Record> kRecords = {
    {1, 0, 1, "first", 0},
    {3, 0, 0, "AT\r\n", 10},      // sent by the PC: not the device's
    {1, 1, 1, "other device", 100},
    {1, 0, 0, "OK\r\n", 250},
    {1, 0, 2, "dump", 1250},
};

} // namespace

TEST(CLogReplayTest, ALogPlaysTheDevicesMessagesWithTheirGaps)
{
    zirktest::TempDir dir;
    using Played = std::vector<std::pair<std::string, int64_t>>;
    for (bool finished : {true, false}) {
        const std::string path = dir / (finished ? "finished.otr" : "unfinished.otr");
        WriteLog(path, kRecords, finished);
        CLogReplay all;
        std::string error;
        ASSERT_TRUE(all.Open(path, error)) << error;
        // Gaps run between played messages, so the PC's record at 10 ms leaves no trace: 100 - 0 =
        // 100, 250 - 100 = 150 and 1250 - 250 = 1000.
        EXPECT_EQ(ReadAll(all), (Played{{"first", 0}, {"other device", 100}, {"OK\r\n", 150}, {"dump", 1000}}))
            << "finished " << finished;
        EXPECT_EQ(all.Recovered(), !finished) << "a log never closed is read as far as its records go";

        CLogReplay one;
        ASSERT_TRUE(one.Open(path, error));
        one.SetDevice(0);
        // With device 1 filtered out, the gap before "OK" is counted from "first": 250 - 0 = 250.
        EXPECT_EQ(ReadAll(one), (Played{{"first", 0}, {"OK\r\n", 250}, {"dump", 1000}}));
    }
}

TEST(CLogReplayTest, ADamagedEndStopsThePlayAfterTheGoodRecords)
{
    zirktest::TempDir dir;
    // Losing 3 bytes spoils the last record, "dump", which leaves three of the four device
    // messages to play.
    WriteLog(dir / "cut.otr", kRecords, false, 3);
    // The size is taken after the cut, so a replay that repaired or trimmed the file would be
    // noticed below.
    const auto size = std::filesystem::file_size(dir / "cut.otr");
    CLogReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Open(dir / "cut.otr", error));
    EXPECT_EQ(ReadAll(replay).size(), 3u);
    EXPECT_TRUE(replay.Recovered());
    EXPECT_EQ(std::filesystem::file_size(dir / "cut.otr"), size) << "the replay leaves the log as it is";

    EXPECT_FALSE(replay.Open(dir / "missing.otr", error));
    EXPECT_NE(error.find("missing.otr"), std::string::npos);
}

TEST(CLogReplayTest, AReceivedStreamPlaysItsMessages)
{
    zirktest::TempDir dir;
    // The control frame at the start and the stray bytes between two frames must yield no message;
    // Next is expected to give the two message frames and then end.
    std::string raw = CLinkFrame::ControlFrame(CLinkFrame::CTRL_HELLO, 100, "x", 1).Encode();
    raw += CLinkFrame::Message(1, "one", 3, 5, 0).Encode();
    raw += "noise";
    raw += CLinkFrame::Message(0, "OK\r\n", 4, 6, 0).Encode();
    zirktest::WriteFile(dir / "UE0.bin", raw);
    CLogReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Open(dir / "UE0.bin", error)) << error;
    SimMessage m;
    std::chrono::milliseconds gap;
    ASSERT_TRUE(replay.Next(m, gap));
    EXPECT_EQ(m.protocol, 1);
    EXPECT_EQ(m.data, "one");
    ASSERT_TRUE(replay.Next(m, gap));
    EXPECT_EQ(m.protocol, 0);
    EXPECT_EQ(m.data, "OK\r\n");
    EXPECT_FALSE(replay.Next(m, gap));
}

TEST(CLogReplayTest, TheSimulatedDeviceReplaysAtTheLogsPaceOrAsFastAsItCan)
{
    zirktest::TempDir dir;
    const std::vector<Record> records = {{1, 0, 1, "a", 0}, {1, 0, 1, "b", 500}, {1, 0, 1, "c", 1000}};
    WriteLog(dir / "paced.otr", records, true);
    for (bool fast : {false, true}) {
        int fds[2];
        // The socket pair stands in for the line: the device gets fds[1] and the test reads what
        // it sends from fds[0].
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        CSimDevice::Options options;
        options.replay = dir / "paced.otr";
        options.fast = fast;
        CSimDevice device(options, Catalog(100));
        std::string error;
        ASSERT_TRUE(device.Start(fds[1], error)) << error;
        device.Boot();

        std::vector<std::string> got;
        CFrameDecoder decoder([&](const CLinkFrame& f) {
            // The log's messages are one byte long, so this filter drops anything longer the
            // device sends of its own accord.
            if (f.IsMessage() && f.length == 1)
                got.emplace_back(reinterpret_cast<const char*>(f.data), 1);
        });
        const auto start = std::chrono::steady_clock::now();
        // The 10 s limit makes a silent device fail the comparison below instead of hanging the
        // test.
        while (got.size() < 3 && std::chrono::steady_clock::now() - start < 10s) {
            pollfd pfd{fds[0], POLLIN, 0};
            uint8_t buffer[4096];
            if (poll(&pfd, 1, 50) > 0) {
                // A read can end in the middle of a frame; the decoder lives outside the loop so
                // that it can join the pieces.
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n > 0)
                    decoder.Feed(buffer, static_cast<size_t>(n));
            }
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"})) << "fast " << fast;
        // Played at pace, "a" to "c" takes two gaps of 500 ms. The clock starts after Boot and may
        // miss a little of that, hence 950 rather than 1000.
        if (fast)
            EXPECT_LT(took, 900ms) << "no gaps";
        else
            EXPECT_GE(took, 950ms) << "the log's own gaps of 500 ms";
        // StreamDone is required only when all three messages came; otherwise the comparison above
        // has already failed.
        EXPECT_TRUE(device.StreamDone() || got.size() < 3);
        device.Stop();
        close(fds[0]);
    }
}
