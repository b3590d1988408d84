// "Save Audio File": the samples of chosen audio messages from the logs as a .pcm file,
// checked against an independent reader of the record layout and read by sox.
#include "AudioCaptureTestSupport.h"

#include "core/CAudioExport.h"
#include "core/CAudioMessageNames.h"
#include "platform/CProcessRunner.h"
#include "storage/COmnitraceFile.h"

#include <FakeLogLoaderImc.h>

#include <filesystem>

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 320; // 160 samples of 16 bits

ProcessResult RunProgram(std::vector<std::string> argv)
{
    ProcessRequest request;
    request.argv = std::move(argv);
    request.timeout = std::chrono::minutes(1);
    return CProcessRunner::Run(request);
}

std::shared_ptr<CZIRKMessage> Audio(uint32_t id, uint64_t number, const std::string& payload, int argLen = -1)
{
    auto message = rendertest::Omni(100, id, payload, argLen);
    message->SetMessageNumber(number);
    return message;
}

void WriteLog(const std::string& path, const std::vector<std::shared_ptr<CZIRKMessage>>& messages)
{
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 1, 0), 1) << path;
    for (const auto& message : messages)
        ASSERT_EQ(log.WriteMessage(*message), 1);
    log.Close();
}

class PcmExportTest : public ControllerFixture {
protected:
    PcmExportTest()
    {
        m_controller.LoadAudioMsgIds();
        m_frame.m_pick = {"PLAT_CP,AMR,audioData_bf"};
        m_frame.m_file = m_services.Dir() / "out.pcm";
    }

    // One second of a 440 Hz sine made by sox, cut into messages of kBf between others: every
    // seventh claims 40 argument bytes more than it holds; the others' payloads are not
    // exported.
    std::string ToneLog(const std::string& path)
    {
        const std::string tone = m_services.Dir() / "tone.raw";
        const ProcessResult made = RunProgram({"sox", "-n", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1", "-t",
                                        "raw", tone, "synth", "1", "sine", "440"});
        EXPECT_TRUE(made.Succeeded()) << made.error << made.err;
        const std::string samples = zirktest::ReadFile(tone);
        EXPECT_EQ(samples.size(), 32000u);
        std::vector<std::shared_ptr<CZIRKMessage>> messages;
        uint64_t number = 100;
        for (size_t at = 0, i = 0; at < samples.size(); at += kChunk, ++i) {
            const std::string chunk = samples.substr(at, kChunk);
            messages.push_back(Audio(kBf, number++, chunk, i % 7 == 3 ? static_cast<int>(chunk.size() + 40) : -1));
            messages.push_back(Audio(kTxCcio, number++, std::string(64, 'x')));
            messages.push_back(Live(kOther, number++));
        }
        WriteLog(path, messages);
        return samples;
    }

    std::vector<std::string> Finish()
    {
        EXPECT_TRUE(m_controller.WaitExportsIdle(std::chrono::seconds(60)));
        m_sink.Drain();
        return m_services.Notifier().Take();
    }
};

TEST_F(PcmExportTest, TheSamplesAreWhatAnIndependentReaderFindsAndSoxReadsThem)
{
    const std::string log = m_services.Dir() / "tone.otr";
    const std::string samples = ToneLog(log);
    m_controller.SetOffline(true);
    m_controller.Worker().SetLogPath(log);

    ASSERT_TRUE(m_controller.SaveAudioFile());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kAudioSucceeded}));
    EXPECT_EQ(m_frame.m_fileRequests,
              (std::vector<IAudioCaptureFrame::FileRequest>{{"pcm Files (*.pcm)|*.pcm|All Files (*.*)|*.*||", "pcm"}}))
        << "a bare name gets .pcm";
    EXPECT_EQ(m_frame.m_offered, CAudioMessageNames::ExportNames({}));

    const std::string reference = m_services.Dir() / "reference.pcm";
    const ProcessResult read = RunProgram({ZIRK_PYTHON, PCM_EXTRACT_SCRIPT, log, reference, std::to_string(kBf)});
    ASSERT_TRUE(read.Succeeded()) << read.error << read.err;
    const ProcessResult same = RunProgram({"cmp", m_frame.m_file, reference});
    EXPECT_TRUE(same.Succeeded()) << same.out << same.err;
    EXPECT_EQ(zirktest::ReadFile(m_frame.m_file), samples);

    const ProcessResult stat = RunProgram({"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1",
                                    m_frame.m_file, "-n", "stat"});
    ASSERT_TRUE(stat.Succeeded()) << stat.error << stat.err;
    EXPECT_NE(stat.err.find("Samples read:             16000"), std::string::npos) << stat.err;
    EXPECT_NE(stat.err.find("Length (seconds):      1.000000"), std::string::npos) << stat.err;
}

TEST_F(PcmExportTest, IdsThatMatchNothingGiveAnEmptyFile)
{
    const std::string log = m_services.Dir() / "tone.otr";
    ToneLog(log);
    m_controller.SetOffline(true);
    m_controller.Worker().SetLogPath(log);
    m_frame.m_pick = {"PLAT_CP,AMR,audioData_ref", "NO,SUCH,message"};
    ASSERT_TRUE(m_controller.SaveAudioFile());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kAudioSucceeded}));
    ASSERT_TRUE(fs::exists(m_frame.m_file));
    EXPECT_EQ(fs::file_size(m_frame.m_file), 0u);
}

// Without a log to read the export says so and writes nothing, before asking for a file.
TEST_F(PcmExportTest, NoLogFileIsToldAndNoFileWritten)
{
    zirktest::FakeLogLoaderImc loader(zirktest::FakeLogLoaderImc::Mode::online);
    zirktest::WriteFile(m_services.Dir() / "four.otr", std::string(4, '\0'));
    struct Case {
        const char* what;
        bool offline;
        std::vector<std::string> logs;
    } cases[] = {
        {"offline, no log announced", true, {}},
        {"online, no log answered", false, {}},
        {"online, only a log of 4 bytes", false, {m_services.Dir() / "four.otr"}},
    };
    for (const Case& c : cases) {
        m_controller.SetOffline(c.offline);
        for (const std::string& path : c.logs)
            loader.AddLog(path);
        m_frame.m_fileRequests.clear();
        EXPECT_FALSE(m_controller.SaveAudioFile()) << c.what;
        EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kNoLogFile})) << c.what;
        EXPECT_TRUE(m_frame.m_fileRequests.empty()) << c.what;
        EXPECT_FALSE(fs::exists(m_frame.m_file)) << c.what;
    }
    EXPECT_EQ(loader.LastListCount(), 20);
}

// Online the newest logs are read in order; one that cannot be opened fails the export, and
// the file it was to replace stays as it was.
TEST_F(PcmExportTest, AFailureHalfWayLeavesTheOldFile)
{
    zirktest::FakeLogLoaderImc loader(zirktest::FakeLogLoaderImc::Mode::online);
    const std::string first = m_services.Dir() / "first.otr";
    const std::string second = m_services.Dir() / "second.otr";
    WriteLog(first, {Audio(kBf, 1, "AB"), Audio(kBf, 2, "CD")});
    WriteLog(second, {Audio(kBf, 3, "EF")});
    loader.AddLog(first);
    loader.AddLog(second);
    ASSERT_TRUE(m_controller.SaveAudioFile());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kAudioSucceeded}));
    EXPECT_EQ(zirktest::ReadFile(m_frame.m_file), "ABCDEF");

    const std::string broken = m_services.Dir() / "broken.otr";
    fs::create_directories(broken); // listed, larger than 4 bytes, and no file to open
    loader.AddLog(broken);
    ASSERT_TRUE(m_controller.SaveAudioFile());
    EXPECT_EQ(Finish(), (std::vector<std::string>{"Opening file error " + broken}));
    EXPECT_EQ(zirktest::ReadFile(m_frame.m_file), "ABCDEF");

    // A folder that does not exist: the file cannot be made, and is not.
    m_frame.m_file = m_services.Dir() / "missing/out.pcm";
    ASSERT_TRUE(m_controller.SaveAudioFile());
    EXPECT_EQ(Finish(), (std::vector<std::string>{"Create file " + m_frame.m_file + " failed, error:2"}));
    EXPECT_FALSE(fs::exists(m_services.Dir() / "missing"));
    for (const auto& entry : fs::directory_iterator(m_services.Dir().Path()))
        EXPECT_EQ(entry.path().filename().string().find(".zirk-"), std::string::npos) << entry.path();
}

// A log cut inside a record, or holding a record whose length breaks a bound, gives the
// samples of its whole records.
TEST_F(PcmExportTest, ADamagedLogGivesWhatIsWhole)
{
    const std::string log = m_services.Dir() / "cut.otr";
    WriteLog(log, {Audio(kBf, 1, "AAAA"), Audio(kBf, 2, "BBBB"), Audio(kBf, 3, "CCCC")});
    std::string bytes = zirktest::ReadFile(log);
    const size_t record = 49 + 8; // 4 bytes of trace header, 4 of samples
    // The second record's length claims more than a trace record may hold.
    bytes[4 + record + 24] = '\x01';
    bytes[4 + record + 25] = '\x09';
    // Cut inside the third record: the header is gone too.
    bytes.resize(4 + 2 * record + 30);
    zirktest::WriteFile(log, bytes);

    m_controller.SetOffline(true);
    m_controller.Worker().SetLogPath(log);
    ASSERT_TRUE(m_controller.SaveAudioFile());
    EXPECT_EQ(Finish(), (std::vector<std::string>{CAudioExport::kAudioSucceeded}));
    EXPECT_EQ(zirktest::ReadFile(m_frame.m_file), "AAAA");
    EXPECT_EQ(zirktest::ReadFile(log), bytes) << "the log is only read";

    // The capture's own reading of the log ends as well.
    m_controller.RestartWorker();
    ASSERT_TRUE(zirktest::Eventually([&] { return !m_controller.Worker().IsRunning(); }));
    EXPECT_EQ(m_controller.Rows().Count(), 1u);
}

} // namespace
