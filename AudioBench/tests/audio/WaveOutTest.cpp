// The wave output on a real sound server: the player plays a log's audio messages through
// CWaveOut into the fixture's null sink while parec records the sink's monitor. Run with
// PULSE_SERVER and XDG_RUNTIME_DIR of the fixture's server (CTest gives them).
#include "ManualEventSink.h"
#include "RecordedBoxes.h"
#include "RenderTestSupport.h"
#include "TraceLogCapture.h"
#include "ZirkTestSupport.h"

#include "CChartVerLineSerie.h"
#include "CPlayTrackDlg.h"
#include "CWaveOut.h"
#include "core/CPlayTrackController.h"
#include "core/IPlayTrackMessages.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "platform/CProcessRunner.h"
#include "storage/COmnitraceFile.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace audiotest;

namespace {

constexpr int kRate = 16000;
// Without a database loaded, messages read with the 8-byte header of chip type 0.
constexpr uint32_t kAudioId = 0x0E001;
constexpr size_t kChunk = 320; // 160 samples

struct DialogMessages : IPlayTrackMessages {
    void OnPlayerReady(bool playing) override { m_ready.push_back(playing); }
    std::vector<bool> m_ready;
};

ProcessResult RunProgram(std::vector<std::string> argv, std::chrono::milliseconds timeout = std::chrono::minutes(1))
{
    ProcessRequest request;
    request.argv = std::move(argv);
    request.timeout = timeout;
    return CProcessRunner::Run(request);
}

// The server the fixture started; the test fails, saying so, without one.
void ExpectSoundServer()
{
    const char* server = std::getenv("PULSE_SERVER");
    ASSERT_TRUE(server && std::string(server).rfind("unix:", 0) == 0)
        << "PULSE_SERVER names no sound server: run this test through CTest, whose fixture "
           "AudioBench.sound_server_start starts one";
    const std::string socket = std::string(server).substr(5);
    ASSERT_TRUE(std::filesystem::exists(socket)) << "no sound server listens at " << socket
                                                 << ": the fixture AudioBench.sound_server_start did not start one";
    const ProcessResult info = RunProgram({"pactl", "info"});
    ASSERT_TRUE(info.Succeeded()) << "the sound server at " << socket << " does not answer: " << info.error << info.err;
}

// A tone made by sox: 16 kHz, 16-bit signed mono, raw.
std::string Tone(const zirktest::TempDir& dir, const std::string& name, const std::string& seconds, const std::string& hz)
{
    const std::string path = dir / name;
    const ProcessResult made = RunProgram({"sox", "-n", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1", "-t",
                                           "raw", path, "synth", seconds, "sine", hz, "vol", "0.5"});
    EXPECT_TRUE(made.Succeeded()) << made.error << made.err;
    return zirktest::ReadFile(path);
}

void WriteAudioLog(const std::string& path, const std::string& samples)
{
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 1, 0), 1) << path;
    uint64_t number = 1;
    for (size_t at = 0; at < samples.size(); at += kChunk) {
        auto message = rendertest::Omni(CHIP_MV210, kAudioId, samples.substr(at, kChunk));
        message->SetMessageNumber(number++);
        ASSERT_EQ(log.WriteMessage(*message), 1);
    }
    log.Close();
}

// sox's rough frequency of a stretch of raw samples.
double RoughFrequency(const zirktest::TempDir& dir, const std::string& samples)
{
    const std::string path = dir / "stretch.raw";
    zirktest::WriteFile(path, samples);
    const ProcessResult stat =
        RunProgram({"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1", path, "-n", "stat"});
    EXPECT_TRUE(stat.Succeeded()) << stat.error << stat.err;
    const size_t at = stat.err.find("Rough   frequency:");
    EXPECT_NE(at, std::string::npos) << stat.err;
    return at == std::string::npos ? 0 : std::atof(stat.err.c_str() + at + 18);
}

// The first and one past the last sample louder than a tenth of full scale.
std::pair<size_t, size_t> Sounding(const std::string& samples)
{
    const size_t count = samples.size() / 2;
    auto loud = [&](size_t i) {
        const auto value = static_cast<int16_t>(static_cast<uint8_t>(samples[2 * i]) |
                                                static_cast<uint8_t>(samples[2 * i + 1]) << 8);
        return std::abs(value) > 3276;
    };
    size_t first = 0;
    while (first < count && !loud(first))
        ++first;
    size_t end = count;
    while (end > first && !loud(end - 1))
        --end;
    return {first, end};
}

class WaveOutTest : public ::testing::Test {
protected:
    // Ticks as the dialog's 100 ms timer would, the events running between, until the tick
    // says the end came; the last position.
    double TickToTheEnd(CPlayTrackController& player, std::chrono::seconds limit)
    {
        QElapsedTimer clock;
        clock.start();
        double position = 0;
        while (clock.elapsed() < std::chrono::milliseconds(limit).count()) {
            QTest::qWait(CPlayTrackController::kTickMs);
            m_sink.Drain();
            const auto tick = player.OnTick();
            position = tick.position;
            if (tick.ended)
                return position;
        }
        ADD_FAILURE() << "the playback did not end within " << limit.count() << " s";
        return position;
    }

    zirktest::TempDir m_dir;
    RecordedBoxes m_boxes;
    CPCMTarget m_target;
    DialogMessages m_dialog;
    zirktest::ManualEventSink m_sink{&m_dialog};
    CWaveOut m_out;
};

// 1.8 s of 440 Hz and then 0.2 s of 1000 Hz (less than one 8192-byte buffer) are heard to the
// end: the last partial buffer is played, and the position reaches 2 s.
TEST_F(WaveOutTest, PlaysAToneToItsLastPartialBuffer)
{
    ExpectSoundServer();
    if (HasFatalFailure())
        return;
    const std::string samples = Tone(m_dir, "a.raw", "1.8", "440") + Tone(m_dir, "b.raw", "0.2", "1000");
    ASSERT_EQ(samples.size(), 64000u);
    const std::string log = m_dir / "tone.otr";
    WriteAudioLog(log, samples);

    ProcessResult recording;
    std::thread recorder([&] {
        recording = RunProgram({"parec", "-d", "zirk_null.monitor", "--raw", "--rate=16000", "--channels=1",
                                "--format=s16le", "--latency-msec=20"},
                               std::chrono::milliseconds(4500));
    });
    QTest::qWait(500); // parec connects and starts recording

    CPlayTrackController player(m_out, m_target, m_boxes, &m_sink, true);
    player.AddSignal("Tone", kAudioId);
    player.NewLogFile(log);
    ASSERT_EQ(player.Play({kAudioId}), CPlayTrackController::PlayResult::rebuilding) << m_boxes.Take().size();
    const double end = TickToTheEnd(player, std::chrono::seconds(10));
    EXPECT_DOUBLE_EQ(end, 2.0);
    EXPECT_EQ(m_dialog.m_ready, std::vector<bool>{true});
    EXPECT_GE(m_out.PlayedSamples(), 2 * kRate - 160u) << "the processed position reaches 2 s";
    recorder.join();
    player.Stop();

    ASSERT_TRUE(recording.started) << recording.error;
    const std::string& heard = recording.out;
    const auto [first, last] = Sounding(heard);
    ASSERT_LT(first, last) << "the recording of " << heard.size() << " bytes is silent";
    const double seconds = static_cast<double>(last - first) / kRate;
    EXPECT_NEAR(seconds, 2.0, 0.15) << "the tone lasts 2 s";
    const std::string tone = heard.substr(2 * first, 2 * (last - first));
    EXPECT_NEAR(RoughFrequency(m_dir, tone.substr(0, 2 * kRate)), 440, 20);
    EXPECT_NEAR(RoughFrequency(m_dir, tone.substr(tone.size() - 2 * kRate / 10)), 1000, 40)
        << "the last partial buffer was played";
}

// A log far longer than the ring: the writer waits for the sink, and Stop ends the run at once.
TEST_F(WaveOutTest, StopReleasesAWaitingWriter)
{
    ExpectSoundServer();
    if (HasFatalFailure())
        return;
    const std::string log = m_dir / "long.otr";
    WriteAudioLog(log, Tone(m_dir, "long.raw", "30", "440"));
    CPlayTrackController player(m_out, m_target, m_boxes, &m_sink, true);
    player.AddSignal("Tone", kAudioId);
    player.NewLogFile(log);
    ASSERT_EQ(player.Play({kAudioId}), CPlayTrackController::PlayResult::rebuilding);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.Drain() > 0; }, 10000));
    QTest::qWait(300); // the 20 buffers are queued long before 5 s are played
    EXPECT_FALSE(player.WaitRunEnded(0)) << "the writer waits for room";
    const auto started = std::chrono::steady_clock::now();
    player.Stop();
    EXPECT_TRUE(player.WaitRunEnded(0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(m_out.PlayedSamples(), IWaveOutput::kNoPosition) << "closed";
}

// The play-track dialog on the sound server: Play with the row checked plays the log, and the
// tick moves the position line to the timeline's end and clears the playing flag.
TEST_F(WaveOutTest, TheDialogPlaysToTheEnd)
{
    ExpectSoundServer();
    if (HasFatalFailure())
        return;
    const std::string log = m_dir / "tone.otr";
    WriteAudioLog(log, Tone(m_dir, "tone.raw", "1", "440"));
    CPlayTrackController player(m_out, m_target, m_boxes, nullptr, true);
    CPlayTrackDlg dialog(player);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.AddSignal("Tone", kAudioId);
    qobject_cast<QStandardItemModel*>(dialog.List().model())->item(0, 0)->setCheckState(Qt::Checked);
    CPlayTrackDlg::SendNewLogFile(&dialog, log);
    QTest::mouseClick(&dialog.PlayButton(), Qt::LeftButton);
    ASSERT_TRUE(player.IsPlaying()) << m_boxes.Take().size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsPlaying(); }, 10000)) << "the playback did not end";
    ASSERT_EQ(dialog.PositionLine()->GetPointsCount(), 1u);
    EXPECT_DOUBLE_EQ(dialog.PositionLine()->Points()[0].x, 1.0);
    EXPECT_TRUE(m_boxes.Take().empty());
}

// Without a server there is no output device: Open fails with the ERROR line and Play starts
// no player.
TEST_F(WaveOutTest, NoServerGivesNoPlayer)
{
    TraceLogCapture trace;
    EXPECT_EQ(m_out.Open(16000, 16, 1), -1);
    CPlayTrackController player(m_out, m_target, m_boxes, &m_sink, true);
    player.AddSignal("Tone", kAudioId);
    EXPECT_EQ(player.Play({kAudioId}), CPlayTrackController::PlayResult::openFailed);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(m_boxes.Take(), std::vector<std::string>{CPlayTrackController::kOpenFailed});
    const std::string text = trace.Text();
    EXPECT_NE(text.find("CWaveOut::Open"), std::string::npos) << text;
    EXPECT_NE(text.find("unable to open wave mapper device, error code:"), std::string::npos) << text;
}

} // namespace
