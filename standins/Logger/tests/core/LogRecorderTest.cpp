// Recording: what goes into which log, the log lists of 6031 and 6035, and a full disk.
#include "FakeMainWindowImc.h"
#include "LoggerTestSupport.h"
#include "ImcTestSupport.h"
#include "core/CImcBulidIn.h"
#include "core/ImcMessages.h"
#include "storage/CDevPtInfo.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using loggertest::Feed;

// A record as read back from a log: its number and a copy of its data, which outlive the message
// object they came from.
struct StoredRecord {
    uint64_t number;
    std::vector<uint8_t> data;
};

// Reads a log from its first record to its last. One message object serves the whole loop, so the
// bytes are copied out before the next read changes it.
std::vector<StoredRecord> ReadLog(const std::string& path)
{
    std::vector<StoredRecord> records;
    COmnitraceFile log;
    EXPECT_TRUE(log.Open(path, 0, 0, 1)) << path;
    auto message = std::make_shared<CZIRKMessage>();
    while (log.GetNextMessage(message))
        records.push_back({message->GetMessageNumber(), std::vector<uint8_t>(message->GetRawData(),
                                                                             message->GetRawData() + message->GetDataLength())});
    return records;
}

// The data a fed message must have, made again by LiveMessage from its index alone. For index 50,
// byte 0 is 50, byte 1 is 1 (the index's second byte, 0, plus the position) and byte 8 is 58.
std::vector<uint8_t> DataOf(uint64_t index, size_t size = 100)
{
    auto message = loggertest::LiveMessage(index, 0, size);
    return {message->GetRawData(), message->GetRawData() + message->GetDataLength()};
}

// A Logger with its surroundings under the test's control. Tests choose the play state and free
// space, call Make, switch recording with Start and Pause, and feed messages with Record, which
// returns only when they have been counted, so the status can be read at once.
class LogRecorderTest : public ::testing::Test {
protected:
    // A second call constructs the new Logger while the old one still exists; the assignment then
    // destroys the old one before Init runs on the new.
    void Make(CLoggerSettings settings = {}, bool online = true)
    {
        m_logger = std::make_unique<CLogger>(
            loggertest::MakeParts(Folder(), m_probe, m_boxes, online, &m_dispatcher, settings));
        m_logger->Init();
    }
    std::string Folder() const { return m_dir / "omni_data"; }
    CLogRecorder& Recorder() { return m_logger->Recorder(); }
    void Start()
    {
        CImcBulidIn().Start("test");
        ASSERT_TRUE(zirktest::DrainImcHub());
    }
    void Pause()
    {
        CImcBulidIn().Pause("test");
        ASSERT_TRUE(zirktest::DrainImcHub());
    }
    // Works while paused as well, because Feed counts recorded and unrecorded messages together.
    // m_fed moves on only after the feed succeeded.
    void Record(uint64_t count, size_t size = 100)
    {
        ASSERT_TRUE(Feed(m_dispatcher, Recorder(), m_fed, count, 0, size));
        m_fed += count;
    }
    // Asks as a viewer would, by a message whose answer is filled in by the time Send returns. A
    // value of 1 asks for the single newest name, also of a log being written; the tests use
    // larger values for that many finished logs.
    static std::vector<std::string> Names(int requestValue, int* result = nullptr)
    {
        CMsgGetLogFilesName message;
        message.m_requestValue = requestValue;
        message.Send();
        if (result)
            *result = message.m_result;
        return message.m_names;
    }

    // The order of these members matters: the Logger holds pointers to the probe and the
    // dispatcher and a box hook into m_boxes, so it is declared after them and destroyed before
    // them.
    zirktest::TempDir m_dir;
    loggertest::ManualProbe m_probe;
    loggertest::Boxes m_boxes;
    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CLogger> m_logger;
    zirktest::FakeMainWindowImc m_mainWindow; // re-posts Start, Pause and Stop
    // The number the dispatcher gives the next message. It runs on over a second Make, since the
    // dispatcher stays the same while the Logger's own counts begin again.
    uint64_t m_fed = 0;
};

TEST_F(LogRecorderTest, RecordingFollowsThePlayStateAtInitWithNoRequest)
{
    struct Case {
        ECaptureAction state;
        bool records;
    };
    for (const Case& c : {Case{CAPTURE_START, true}, Case{CAPTURE_PAUSE, false}, Case{CAPTURE_STOP, false}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // Set before Make, because the state is to be picked up by Init; no Start or Pause is sent
        // in this test.
        m_mainWindow.SetPlayState(c.state);
        Make();
        Record(5);
        const auto status = Recorder().GetStatus();
        EXPECT_EQ(status.recording, c.records);
        // The counts belong to one Logger: after the five of the first case, the next Logger must
        // report 0 and not 5.
        EXPECT_EQ(status.recorded, c.records ? 5u : 0u);
        EXPECT_EQ(Recorder().CurrentLog().empty(), !c.records) << "the first message begins the first log";
        m_logger.reset();
    }
}

// Feeds 50 messages while paused and 500 while recording, then walks through all logs in order
// with one running number, so that a message lost, doubled or misplaced at a split shows up.
TEST_F(LogRecorderTest, NothingIsRecordedWhilePausedAndLogsSplitBeforeTheLimitWithEveryMessageOnce)
{
    CLoggerSettings settings;
    // 500 messages of 100 bytes are 50000 bytes of data alone, more than three logs of 16384 bytes
    // (49152) can take. Hence at least four logs are expected below.
    settings.maxLogBytes = 16 * 1024;
    m_mainWindow.SetPlayState(CAPTURE_PAUSE);
    Make(settings);
    std::vector<std::string> titles;
    Recorder().SetTitleHook([&](const std::string& title) { titles.push_back(title); });
    Record(50);
    EXPECT_EQ(Recorder().GetStatus().unrecorded, 50u);
    EXPECT_FALSE(std::filesystem::exists(Folder())) << "no file before the first recorded message";

    Start();
    Record(500);
    Pause();
    const auto logs = m_logger->Folder().Logs();
    ASSERT_GE(logs.size(), 4u);
    ASSERT_EQ(titles.size(), 2 * logs.size()) << "the raw dump gets each log's title, and its end";
    // The paused messages used up the numbers 0 to 49 without being stored, so the first log
    // begins at 50.
    uint64_t next = 50;
    for (size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(std::filesystem::path(logs[i]).stem().string(), titles[2 * i]);
        EXPECT_EQ(titles[2 * i + 1], "") << "the log's end";
        COmnitraceFile log;
        ASSERT_TRUE(log.Open(logs[i], 0, 0, 1));
        EXPECT_LE(log.GetHeaderPosition(), settings.maxLogBytes) << logs[i];
        const auto records = ReadLog(logs[i]);
        // The index written during recording is opened as it is, not built again, and must count
        // the same records as the log.
        CLogExtFile index("test");
        ASSERT_TRUE(index.Open(logs[i], 0, 0)) << index.GetError();
        EXPECT_EQ(index.GetElementCnt(), records.size());
        for (const StoredRecord& record : records) {
            // Stops at the first wrong number; otherwise one gap would be reported again for each
            // record after it.
            ASSERT_EQ(record.number, next) << logs[i];
            EXPECT_EQ(record.data, DataOf(next));
            ++next;
        }
    }
    EXPECT_EQ(next, 550u) << "every recorded message once, numbers contiguous";
    const auto status = Recorder().GetStatus();
    EXPECT_EQ(status.recorded, 500u);
    EXPECT_EQ(status.unrecorded, 50u);
}

TEST_F(LogRecorderTest, LogNamesAnsweredWhileWritingAfterPauseAndAfterClosing)
{
    Make();
    // Starts at a value that is not the expected one, so that the 0 below shows the request was
    // answered.
    int result = -1;
    EXPECT_TRUE(Names(1, &result).empty()) << "no logs";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Names(5, &result).empty());
    EXPECT_EQ(result, 0);

    Start();
    Record(10);
    const std::string first = Recorder().CurrentLog();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Names(1), std::vector<std::string>{first}) << "a single name while writing";
    EXPECT_TRUE(Names(5).empty()) << "the log being written is no finished log";

    // A viewer registered after the Logger asks in its own handler of the re-posted Pause:
    // the log it is given is finished, its index whole for the tool.
    std::string named;
    {
        // The Pause passes the hub twice, as the request and as the main window's post; only the
        // second is acted on, when the log must be finished. The block ends the probe's life, so
        // the later Pause does not reach it.
        zirktest::ImcProbe viewer({IMC_PAUSE}, [&](CMessage* message) {
            if (auto* pause = dynamic_cast<CMsgPause*>(message); pause && pause->m_fromMainWindow) {
                const auto names = Names(1);
                named = names.empty() ? "" : names.front();
            }
        });
        Pause();
    }
    EXPECT_EQ(named, first);
    const ProcessResult info =
        loggertest::Tool({"index", "info", std::filesystem::path(first).replace_extension(".lif").string()});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("elements: 10\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("numbers: 0 to 9\n"), std::string::npos) << info.out;
    EXPECT_EQ(Recorder().CurrentLog(), "");
    EXPECT_EQ(Names(1), std::vector<std::string>{first}) << "after Pause: the finished log";

    Start();
    Record(10);
    const std::string second = Recorder().CurrentLog();
    ASSERT_NE(second, first);
    // Closes the log without pausing: the next message begins a third log with no new Start.
    CMsgCloseOnlineLog close;
    close.Send();
    EXPECT_EQ(close.m_result, 0);
    EXPECT_EQ(Recorder().CurrentLog(), "");
    Record(10);
    const std::string third = Recorder().CurrentLog();
    ASSERT_FALSE(third.empty());
    Pause();

    // With three finished logs a count of 2 drops the oldest, and a count of 9 gives the three
    // there are.
    EXPECT_EQ(Names(2), (std::vector<std::string>{second, third})) << "the newest, oldest first";
    EXPECT_EQ(Names(9), (std::vector<std::string>{first, second, third})) << "a count above the logs";
    for (const std::string& log : Names(9))
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(log).replace_extension(".lif"))) << log;
}

// The header's device values are those an index build of the log gives: an AT echo first
// (protocol 0) does not make device 0 a device without trace.
TEST_F(LogRecorderTest, TheHeaderNamesTheDevicesAsTheIndexBuildDoes)
{
    // One message to feed: where it comes from, its device and its protocol.
    struct Sent {
        int source;
        int device;
        int protocol;
    };
    struct Case {
        const char* name;
        std::vector<Sent> messages;
        std::vector<std::pair<int, int>> devices; // (device, value)
    };
    const int device = CZIRKMessage::SOURCE_DEVICE;
    // Each case lists messages and the device values expected from them. A device with nothing but
    // protocol 0 gets 1. Another protocol replaces that, as 0 then 5 gives 5 for device 2, and a
    // later protocol 0 does not undo it, as 0, 1, 0 leaves 1 for device 1. Commands add no entry.
    const Case cases[] = {
        {"an AT echo first", {{device, 0, 0}, {device, 0, 1}, {device, 0, 1}}, {{0, 1}}},
        {"AT lines only", {{device, 0, 0}, {device, 0, 0}}, {{0, 1}}},
        {"device 1: AT, trace, AT", {{device, 1, 0}, {device, 1, 1}, {device, 1, 0}}, {{1, 1}}},
        {"device 2 without trace: its latest",
         {{device, 2, 0}, {device, 2, 5}, {device, 0, 0}},
         {{0, 1}, {2, 5}}},
        {"the PC's commands name no device", {{CZIRKMessage::SOURCE_COMMAND, 1, 0}, {device, 0, 1}}, {{0, 1}}},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Sent& sent : c.messages) {
            const unsigned char data[] = {'A', 'T', '\r', '\n'};
            m_dispatcher.HandleMessage(CZIRKMessage::Create(sent.protocol, sent.source, sent.device, data, 4, 0, 0));
        }
        // HandleMessage can return before the recorder has counted the message, so finishing the
        // log at once could miss the last ones. The counts run on over the cases of this one
        // Logger, hence the target of m_fed plus this case's messages.
        ASSERT_TRUE(zirktest::Eventually([&] {
            const auto status = Recorder().GetStatus();
            return status.recorded + status.unrecorded >= m_fed + c.messages.size();
        }));
        m_fed += c.messages.size();
        // Finish closes the log and gives its path, so each case gets a log of its own and the
        // next message begins another.
        const std::string log = Recorder().Finish();
        ASSERT_FALSE(log.empty());

        COmnitraceFile file;
        ASSERT_TRUE(file.Open(log, 0, 0, 1));
        std::vector<std::pair<int, int>> stored;
        for (const auto& [number, info] : file.GetLogFileHeader()->GetDevices())
            stored.emplace_back(info.m_device, info.m_value);
        file.Close();
        // The comparison includes the order, so the cases list their devices in ascending order.
        EXPECT_EQ(stored, c.devices);
        CDevPtInfo built;
        CLogExtFile index("test");
        // Collects the device values a second time, from the records instead of the header, so the
        // two ways are checked against the same list.
        ASSERT_EQ(index.CreateFromLog(log, {}, nullptr, &built), 1);
        EXPECT_EQ(built.Items(), c.devices) << "the index build agrees";
    }
}

TEST_F(LogRecorderTest, StopFinishesTheLogAndIsSafeTwice)
{
    Make();
    m_logger->Stop(); // nothing recorded yet
    Make();
    Start();
    Record(20);
    // The path is taken before Stop, because CurrentLog is empty once a log is finished.
    const std::string log = Recorder().CurrentLog();
    m_logger->Stop();
    m_logger->Stop();
    EXPECT_EQ(ReadLog(log).size(), 20u);
    CLogExtFile index("test");
    ASSERT_TRUE(index.Open(log, 0, 0));
    EXPECT_EQ(index.GetElementCnt(), 20u);
}

// A full disk, as the probe says: (removal allowed, space the removal gives, expected state).
struct DiskCase {
    const char* name;
    // Whether the Logger may delete its oldest logs to gain space.
    bool removeOldest;
    uint64_t capacity;      // 0: the fixed free space below
    uint64_t freeBytes;
    bool keepsRecording;
    // Old logs expected to remain, not counting the one being written.
    size_t oldLogsLeft;
};

class DiskFullTest : public LogRecorderTest, public ::testing::WithParamInterface<DiskCase> {};

// Puts three old logs in the folder, records, and compares what was deleted, stored and told with
// the case. Cases that stop recording go on to show that freed space starts it again.
TEST_P(DiskFullTest, OldLogsGoOrRecordingStopsUntilSpaceReturns)
{
    const DiskCase& c = GetParam();
    std::filesystem::create_directories(Folder());
    for (int i = 0; i < 3; ++i) {
        const std::string old = Folder() + "/20250101_00000" + std::to_string(i) + "_000.otr";
        zirktest::WriteFile(old, std::string(100000, 'x'));
        zirktest::WriteFile(std::filesystem::path(old).replace_extension(".lif").string(), "index");
    }
    CLoggerSettings settings;
    // With a capacity of 400000 the three old logs leave just under 100000 bytes free, below this
    // minimum. Deleting one gives nearly 200000, which is enough, so two stay.
    settings.minFreeBytes = 150000;
    settings.removeOldestWhenFull = c.removeOldest;
    if (c.capacity)
        m_probe.SetCapacity(c.capacity);
    else
        m_probe.SetFree(c.freeBytes);
    Make(settings);
    Start();
    Record(20);
    // The argument leaves the current log out of the list, so only the old ones are counted.
    EXPECT_EQ(m_logger->Folder().Logs(Recorder().CurrentLog()).size(), c.oldLogsLeft);
    const auto status = Recorder().GetStatus();
    EXPECT_EQ(!status.diskFull, c.keepsRecording);
    EXPECT_EQ(status.recorded, c.keepsRecording ? 20u : 0u);
    EXPECT_EQ(status.unrecorded, c.keepsRecording ? 0u : 20u) << "messages not written are counted";
    // Deleting old logs to make room happens without a box; only stopping the recording shows one.
    EXPECT_EQ(m_boxes.Texts().size(), c.keepsRecording ? 0u : 1u);
    if (c.keepsRecording)
        return;

    Record(20);
    Recorder().CheckDisk();
    EXPECT_EQ(m_boxes.Texts().size(), 1u) << "the user is told once";
    // The probe goes by the capacity as long as it is not 0, so it must be cleared for the free
    // space set next to count.
    m_probe.SetCapacity(0);
    m_probe.SetFree(uint64_t{1} << 30);
    // Asks the probe again before the next messages are fed, so all five find recording resumed.
    // The 40 refused earlier stay unrecorded, and the count is 5.
    Recorder().CheckDisk();
    Record(5);
    EXPECT_EQ(Recorder().GetStatus().recorded, 5u) << "recording resumes when space returns";
    EXPECT_FALSE(Recorder().CurrentLog().empty());
}

// With a capacity of 100000 even an empty folder stays below the minimum of 150000, so all old
// logs go and recording still stops. With removal off the three logs stay and recording stops at
// once. The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFullTest,
    ::testing::Values(DiskCase{"enough", true, 0, 1u << 30, true, 3},
                      DiskCase{"removalMakesRoom", true, 400000, 0, true, 2},
                      DiskCase{"removalNotEnough", true, 100000, 0, false, 0},
                      DiskCase{"removalOff", false, 400000, 0, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
