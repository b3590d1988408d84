// The player without a display: logs read into the cache, the timeline and waveform built
// from it, what is written to a recording wave output from the start marker on, and the
// play-position tick.
#include "AudioCaptureTestSupport.h"
#include "RecordingWaveOut.h"
#include "TraceLogCapture.h"
#include <FakeLogLoaderImc.h>

#include "core/CPlayTrackController.h"
#include "core/IPlayTrackMessages.h"
#include "storage/COmnitraceFile.h"

#include <algorithm>
#include <filesystem>

using namespace audiotest;

namespace {

constexpr double kSampleStep = 1.0 / 16000;

// The dialog's side: what the player posted.
struct DialogMessages : IPlayTrackMessages {
    void OnPlayerReady(bool playing) override { m_ready.push_back(playing); }
    std::vector<bool> m_ready;
};

std::string Samples16(std::initializer_list<int> samples)
{
    std::string bytes;
    for (int s : samples) {
        bytes += static_cast<char>(s & 0xFF);
        bytes += static_cast<char>((s >> 8) & 0xFF);
    }
    return bytes;
}

// n samples counting up from first, so that every sample is a point.
std::string Ramp(int n, int first)
{
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += Samples16({first + i});
    return bytes;
}

std::shared_ptr<CZIRKMessage> AudioMessage(uint32_t id, uint64_t number, const std::string& payload)
{
    auto message = rendertest::Omni(100, id, payload);
    message->SetMessageNumber(number);
    return message;
}

void WritePlayLog(const std::string& path, const std::vector<std::string>& payloads, uint32_t id = kBf)
{
    COmnitraceFile log;
    ASSERT_EQ(log.Open(path, 1, 1, 0), 1) << path;
    uint64_t number = 1;
    for (const std::string& payload : payloads) {
        ASSERT_EQ(log.WriteMessage(*AudioMessage(id, number++, payload)), 1);
        ASSERT_EQ(log.WriteMessage(*Live(kOther, number++)), 1);
    }
    log.Close();
}

class PlayTrackControllerTest : public ::testing::Test {
protected:
    PlayTrackControllerTest() { m_player.AddSignal("Bf", kBf); }

    std::string Log(const std::vector<std::string>& payloads, const std::string& name = "audio.otr")
    {
        const std::string path = m_dir / name;
        WritePlayLog(path, payloads);
        return path;
    }

    // Play to the end of the run; the player's posts handled.
    void PlayToEnd(const std::vector<uint32_t>& checked = {kBf})
    {
        ASSERT_NE(m_player.Play(checked), CPlayTrackController::PlayResult::openFailed);
        ASSERT_TRUE(m_player.WaitRunEnded(60000));
        m_sink.Drain();
    }

    std::vector<double> Starts() const
    {
        std::vector<double> starts;
        for (const auto& entry : m_player.PlayMap())
            starts.push_back(entry.start);
        return starts;
    }

    AudioDb m_db;
    zirktest::TempDir m_dir;
    RecordedBoxes m_boxes;
    RecordingWaveOut m_out;
    CPCMTarget m_target;
    DialogMessages m_dialog;
    zirktest::ManualEventSink m_sink{&m_dialog};
    CPlayTrackController m_player{m_out, m_target, m_boxes, &m_sink, true};
};

TEST_F(PlayTrackControllerTest, TheTimelineAndWaveformOfTheCheckedMessages)
{
    struct Point {
        double time;
        double value;
    };
    struct Case {
        const char* what;
        std::vector<std::string> payloads;
        std::vector<double> starts;
        std::vector<Point> points;
        double end;
        std::string written;
    } cases[] = {
        {"a 16-bit message of 2 bytes is no sample", {Samples16({5})}, {}, {}, 0, ""},
        {"3 bytes give one sample; the odd byte is not played",
         {Samples16({5}) + "x"},
         {0},
         {{0, 5 / 32768.0}},
         kSampleStep,
         Samples16({5})},
        {"a point where the sample changes",
         {Samples16({0, 0, 0, 16384})},
         {0},
         {{0, 0}, {3 * kSampleStep, 0.5}},
         4 * kSampleStep,
         Samples16({0, 0, 0, 16384})},
        {"two messages of 160 samples", {Ramp(160, 0), Ramp(160, 160)}, {0, 0.01}, {}, 0.02, Ramp(320, 0)},
        {"a message too short for a sample keeps no place",
         {Samples16({7}), Ramp(160, 1)},
         {0},
         {},
         0.01,
         Ramp(160, 1)},
        {"a long constant stretch ends in a tail point",
         {Samples16({100}) + std::string(2 * 99, '\0')},
         {0},
         {{0, 100 / 32768.0}, {kSampleStep, 0}, {100 * kSampleStep, 0}},
         100 * kSampleStep,
         Samples16({100}) + std::string(2 * 99, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player.NewLogFile(Log(c.payloads));
        m_sink.Drain();
        m_dialog.m_ready.clear();
        PlayToEnd();
        const bool playing = !c.starts.empty();
        EXPECT_EQ(m_dialog.m_ready, std::vector<bool>{playing});
        EXPECT_EQ(m_player.IsPlaying(), playing) << "nothing to play clears the flag";
        EXPECT_EQ(Starts(), c.starts);
        EXPECT_DOUBLE_EQ(m_player.TimelineEnd(), c.end);
        const std::vector<uint8_t> written = m_out.Bytes();
        EXPECT_EQ(std::string(written.begin(), written.end()), c.written);
        CPlayTrackController::Waveform wave;
        ASSERT_EQ(m_player.TakeWaveform(wave), playing);
        if (!playing || c.points.empty())
            continue;
        ASSERT_EQ(wave.times.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(wave.times[i], c.points[i].time) << i;
            EXPECT_DOUBLE_EQ(wave.values[i], c.points[i].value) << i;
        }
        EXPECT_DOUBLE_EQ(wave.end, c.end);
        m_player.Stop();
    }
}

// One WARNING per run however many messages are too short; only the checked signal plays.
TEST_F(PlayTrackControllerTest, ShortMessagesAreToldOncePerRunAndUncheckedSignalsTakeNoTime)
{
    m_player.AddSignal("Ref", kRef);
    const std::string path = m_dir / "two.otr";
    {
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 1, 1, 0), 1);
        uint64_t n = 1;
        for (const auto& m : {AudioMessage(kBf, n++, "a"), AudioMessage(kRef, n++, Ramp(160, 0)), AudioMessage(kBf, n++, "bb"),
                              AudioMessage(kBf, n++, Ramp(160, 500))})
            ASSERT_EQ(log.WriteMessage(*m), 1);
        log.Close();
    }
    m_player.NewLogFile(path);
    TraceLogCapture trace;
    PlayToEnd({kBf});
    const std::string text = trace.Text();
    const std::string warning = "2 audio messages too short for one sample of 2 bytes were left out";
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
    EXPECT_EQ(Starts(), std::vector<double>{0});
    EXPECT_EQ(m_player.CachedMessages(), 4u);
    const std::vector<uint8_t> written = m_out.Bytes();
    EXPECT_EQ(std::string(written.begin(), written.end()), Ramp(160, 500));
}

// A replay with the same checks starts at the marker, with whole messages: one that starts
// a little (within 0.1 ms) before the marker plays too. The logs are not read again.
TEST_F(PlayTrackControllerTest, ReplaysFromTheMarkerWithoutReadingAgain)
{
    const std::string log = Log({Ramp(160, 0), Ramp(160, 160)});
    m_player.NewLogFile(log);
    PlayToEnd();
    ASSERT_EQ(Starts(), (std::vector<double>{0, 0.01}));
    m_player.Stop();
    std::filesystem::remove(log);
    struct Case {
        double marker;
        std::string written;
    } cases[] = {
        {0.01, Ramp(160, 160)},
        {0.01 + 0.00005, Ramp(160, 160)},
        {0.0102, ""},
        {0.005, Ramp(160, 160)},
        {0, Ramp(320, 0)},
    };
    for (const Case& c : cases) {
        m_player.SetMarker(c.marker);
        EXPECT_EQ(m_player.Play({kBf}), CPlayTrackController::PlayResult::replaying) << c.marker;
        ASSERT_TRUE(m_player.WaitRunEnded(60000));
        const std::vector<uint8_t> written = m_out.Bytes();
        EXPECT_EQ(std::string(written.begin(), written.end()), c.written) << c.marker;
        EXPECT_DOUBLE_EQ(m_player.StartPosition(), c.marker);
        m_player.Stop();
    }
    // A new format builds the timeline again, from the cache: the log is gone.
    m_target.m_byteOrder = 1;
    EXPECT_TRUE(m_player.UpdateFormat(false));
    EXPECT_EQ(m_player.Play({kBf}), CPlayTrackController::PlayResult::rebuilding);
    ASSERT_TRUE(m_player.WaitRunEnded(60000));
    EXPECT_EQ(Starts(), (std::vector<double>{0, 0.01}));
    EXPECT_DOUBLE_EQ(m_player.Marker(), 0);
}

// Online the logs come from the log loader at each Play: one that cannot be opened is
// passed over; a cut or damaged log gives its whole records and its read ends.
TEST_F(PlayTrackControllerTest, BadLogsGiveWhatIsWhole)
{
    const std::string good = Log({Ramp(160, 0)}, "good.otr");
    const std::string cut = Log({Ramp(160, 1000), Ramp(160, 2000), Ramp(160, 3000)}, "cut.otr");
    std::string bytes = zirktest::ReadFile(cut);
    // Records of the audio message (49 + 4 + 320 bytes) and the other (49 + 8) alternate;
    // cut inside the third audio record.
    bytes.resize(4 + 2 * (373 + 57) + 100);
    zirktest::WriteFile(cut, bytes);
    const std::string missing = m_dir / "missing.otr";
    zirktest::FakeLogLoaderImc loader(zirktest::FakeLogLoaderImc::Mode::online);
    for (const std::string& log : {missing, good, cut})
        loader.AddLog(log);

    CPlayTrackController online(m_out, m_target, m_boxes, &m_sink, false, &CImcBulidIn::Instance());
    online.AddSignal("Bf", kBf);
    TraceLogCapture trace;
    ASSERT_EQ(online.Play({kBf}), CPlayTrackController::PlayResult::rebuilding);
    ASSERT_TRUE(online.WaitRunEnded(60000));
    EXPECT_EQ(online.CachedMessages(), 3u);
    EXPECT_DOUBLE_EQ(online.TimelineEnd(), 0.03);
    const std::vector<uint8_t> written = m_out.Bytes();
    EXPECT_EQ(std::string(written.begin(), written.end()), Ramp(160, 0) + Ramp(160, 1000) + Ramp(160, 2000));
    EXPECT_NE(trace.Text().find("The log file: " + missing + " size is 0"), std::string::npos) << "not there: skipped";
}

TEST_F(PlayTrackControllerTest, TheTickFollowsThePlayedSamplesAndEndsAtTheEnd)
{
    m_player.NewLogFile(Log({Ramp(160, 0), Ramp(160, 160)}));
    m_player.SetMarker(0); // the first Play builds from 0
    PlayToEnd();
    ASSERT_TRUE(m_player.IsPlaying());
    // The format changes while it plays: the tick keeps to the rate being played.
    m_target.m_sampleRate = 8000;
    m_player.UpdateFormat(false);
    struct Step {
        uint32_t played;
        int ticks;
        double position;
        bool ended;
    } steps[] = {
        {0, 1, 0, false},
        {80, 1, 0.005, false},
        {80, CPlayTrackController::kStallTicks - 1, 0.005, false}, // a sink that waits a while
        {80, 1, 0.02, true}, // then stands still too long: the end
    };
    for (const Step& s : steps) {
        m_out.m_played = s.played;
        for (int i = 0; i < s.ticks; ++i) {
            const auto tick = m_player.OnTick();
            EXPECT_DOUBLE_EQ(tick.position, s.position) << s.played;
            EXPECT_EQ(tick.ended, s.ended) << s.played;
        }
    }
    EXPECT_FALSE(m_player.IsPlaying());

    // Played to the end, and a closed output (no position): both end.
    for (uint32_t played : {uint32_t{320}, uint32_t{400}}) {
        m_player.Stop();
        ASSERT_NE(m_player.Play({kBf}), CPlayTrackController::PlayResult::openFailed);
        ASSERT_TRUE(m_player.WaitRunEnded(60000));
        EXPECT_DOUBLE_EQ(m_player.TimelineEnd(), 0.04) << "built again at 8 kHz";
        m_out.m_played = played;
        EXPECT_TRUE(m_player.OnTick().ended) << played;
    }
    m_player.Stop();
    m_out.m_played = 10;
    const auto closed = m_player.OnTick();
    EXPECT_TRUE(closed.ended);
    EXPECT_DOUBLE_EQ(closed.position, m_player.TimelineEnd());
}

// Stop while the writer waits for room ends the run at once; Play refuses while playing and
// without a checked signal, and a device that does not open starts nothing.
TEST_F(PlayTrackControllerTest, StopReleasesAWaitingWriterAndPlayRefusesWhatItCannotDo)
{
    std::vector<std::string> payloads(50, Ramp(160, 3));
    m_player.NewLogFile(Log(payloads));
    m_out.m_limit = 320 * 5;
    ASSERT_EQ(m_player.Play({kBf}), CPlayTrackController::PlayResult::rebuilding);
    m_out.WaitForWrites(6);
    EXPECT_EQ(m_player.Play({kBf}), CPlayTrackController::PlayResult::alreadyPlaying);
    m_player.Stop();
    EXPECT_TRUE(m_player.WaitRunEnded(0)) << "Stop joins the run";
    EXPECT_FALSE(m_player.IsPlaying());
    EXPECT_EQ(m_out.Bytes().size(), 320u * 5);
    EXPECT_EQ(m_out.m_ends, 0) << "a stopped run plays no tail";

    EXPECT_EQ(m_player.Play({}), CPlayTrackController::PlayResult::noSignal);
    m_out.m_openResult = -1;
    EXPECT_EQ(m_player.Play({kBf}), CPlayTrackController::PlayResult::openFailed);
    EXPECT_FALSE(m_player.IsPlaying());
    EXPECT_EQ(m_boxes.Take(), (std::vector<std::string>{CPlayTrackController::kNoSignal, CPlayTrackController::kOpenFailed}));
    EXPECT_EQ(m_out.m_opened, (CPCMTarget{16000, 1, 16, 0}));
}

// The capture's states: a start after a pause drops what was read; online the buttons wait
// for a pause or stop.
TEST_F(PlayTrackControllerTest, ACaptureStartAfterAPauseDropsTheCache)
{
    zirktest::FakeLogLoaderImc loader(zirktest::FakeLogLoaderImc::Mode::online);
    loader.AddLog(Log({Ramp(160, 0)}));
    CPlayTrackController online(m_out, m_target, m_boxes, &m_sink, false, &CImcBulidIn::Instance());
    online.AddSignal("Bf", kBf);
    EXPECT_FALSE(online.CommandsEnabled());
    online.CaptureState(CPlayTrackController::kImcPause);
    EXPECT_TRUE(online.CommandsEnabled());
    ASSERT_EQ(online.Play({kBf}), CPlayTrackController::PlayResult::rebuilding);
    ASSERT_TRUE(online.WaitRunEnded(60000));
    EXPECT_EQ(online.CachedMessages(), 1u);
    online.CaptureState(CPlayTrackController::kImcStart);
    EXPECT_FALSE(online.CommandsEnabled());
    EXPECT_FALSE(online.IsPlaying());
    EXPECT_EQ(online.CachedMessages(), 0u);
    EXPECT_TRUE(online.PlayMap().empty());
    online.CaptureState(CPlayTrackController::kImcStop);
    EXPECT_TRUE(online.CommandsEnabled());

    // A start after a stop keeps what was read: the next Play reads no log.
    ASSERT_EQ(online.Play({kBf}), CPlayTrackController::PlayResult::replaying);
    ASSERT_TRUE(online.WaitRunEnded(60000));
    EXPECT_EQ(online.CachedMessages(), 1u);
    online.Stop();
    online.CaptureState(CPlayTrackController::kImcStart);
    EXPECT_EQ(online.CachedMessages(), 1u);
    EXPECT_EQ(loader.LastListCount(), CPlayTrackController::kLogCount);
}

// The list's checked rows are what Play plays, in row order; a database change empties the
// list and the selection, so Play asks for a signal again.
TEST_F(PlayTrackControllerTest, PlayTakesTheCheckedRowsAndADatabaseChangeForgetsThem)
{
    m_player.AddSignal("Ref", kRef);
    m_player.AddSignal("Bf again", kBf);
    m_player.NewLogFile(Log({Ramp(160, 0)}));
    EXPECT_EQ(m_player.Play(), CPlayTrackController::PlayResult::noSignal);
    m_player.SetChecked(2, true);
    m_player.SetChecked(1, true);
    m_player.SetChecked(7, true); // no such row
    EXPECT_EQ(m_player.CheckedIds(), (std::vector<uint32_t>{kRef, kBf}));
    EXPECT_EQ(m_player.Play(), CPlayTrackController::PlayResult::rebuilding);
    ASSERT_TRUE(m_player.WaitRunEnded(60000));
    EXPECT_EQ(Starts(), std::vector<double>{0});
    m_player.Stop();

    m_player.ClearSignals();
    EXPECT_TRUE(m_player.Signals().empty());
    EXPECT_EQ(m_player.Play(), CPlayTrackController::PlayResult::noSignal);
    EXPECT_EQ(m_boxes.Take(), (std::vector<std::string>{CPlayTrackController::kNoSignal, CPlayTrackController::kNoSignal}));
}

// Nothing to play ends the run, clears the playing flag and says why in the status.
TEST_F(PlayTrackControllerTest, NothingToPlayIsSaid)
{
    const std::string missing = m_dir / "missing.otr";
    struct Case {
        const char* what;
        std::string log;
        std::string status;
    } cases[] = {
        {"no log", "", "Nothing to play: no log to read."},
        {"a log that cannot be opened", missing,
         "Nothing to play: no audio of a checked signal in the logs. Cannot open " + missing + "."},
        {"no audio of the checked signal", Log({Ramp(160, 0)}, "ref.otr"),
         "Nothing to play: no audio of a checked signal in the logs."},
    };
    m_player.AddSignal("Ref", kRef);
    for (const Case& c : cases) {
        m_player.NewLogFile(c.log);
        m_dialog.m_ready.clear();
        EXPECT_NE(m_player.Play({kRef}), CPlayTrackController::PlayResult::openFailed) << c.what;
        ASSERT_TRUE(m_player.WaitRunEnded(60000));
        m_sink.Drain();
        EXPECT_EQ(m_dialog.m_ready, std::vector<bool>{false}) << c.what;
        EXPECT_FALSE(m_player.IsPlaying()) << c.what;
        EXPECT_EQ(m_player.Status(), c.status) << c.what;
        EXPECT_TRUE(m_out.Bytes().empty()) << c.what;
    }
}

// Online: the newest logs are asked at each Play; a log of 4 bytes is skipped. Signals listed and dropped while a run writes do not touch
// what the run reads.
TEST_F(PlayTrackControllerTest, OnlineLogsComeFromTheLoader)
{
    zirktest::FakeLogLoaderImc loader(zirktest::FakeLogLoaderImc::Mode::online);
    const std::string four = m_dir / "four.otr";
    zirktest::WriteFile(four, std::string(4, '\0'));
    loader.AddLog(Log(std::vector<std::string>(20, Ramp(160, 9)), "first.otr"));
    loader.AddLog(four);
    CPlayTrackController online(m_out, m_target, m_boxes, &m_sink, false, &CImcBulidIn::Instance());
    online.AddSignal("Bf", kBf);
    online.CaptureState(CPlayTrackController::kImcStop);
    TraceLogCapture trace;
    m_out.m_limit = 320 * 2;
    ASSERT_EQ(online.Play({kBf}), CPlayTrackController::PlayResult::rebuilding);
    m_out.WaitForWrites(3);
    online.AddSignal("Ref", kRef);
    online.ClearSignals();
    online.Stop();
    EXPECT_EQ(online.CachedMessages(), 20u);
    EXPECT_NE(trace.Text().find("The log file: " + four + " size is 0. Don't audio data file."), std::string::npos);

    // A clear drops the logs; with no answer there is none to read.
    online.CaptureState(CPlayTrackController::kImcClear);
    loader.SetSilent(true);
    online.AddSignal("Bf", kBf);
    ASSERT_NE(online.Play({kBf}), CPlayTrackController::PlayResult::openFailed);
    ASSERT_TRUE(online.WaitRunEnded(60000));
    EXPECT_EQ(online.CachedMessages(), 0u);
    EXPECT_EQ(online.Status(), "Nothing to play: no log to read.");
}

} // namespace
