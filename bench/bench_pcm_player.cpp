// The player's timeline: from Play until the waveform is handed over, for a log of
// ZIRK_BENCH_PCM_MINUTES minutes (default 10) of 16 kHz 16-bit noise in audio messages of 160
// samples (aim: under 1 s for 10 minutes). The log is read afresh each time (a new log file
// empties the cache). Against it, in the same run, a plain walk of the same log's records
// (COmnitraceFile::GetNextMessage): the ratio says what the timeline costs above reading.
// The machine's load average comes with the figures: the machine may be shared.
#include "core/CPCMTarget.h"
#include "core/CPlayTrackController.h"
#include "core/INotifier.h"
#include "core/IWaveOutput.h"
#include "core/IWorkerEventSink.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace {

constexpr uint32_t kAudioId = 0x0E001;
constexpr size_t kSamplesPerMessage = 160;

struct QuietNotifier : INotifier {
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
};

// Takes every write at once.
struct DiscardingWaveOut : IWaveOutput {
    int Open(uint32_t, uint16_t, uint16_t) override { return 0; }
    int Write(const uint8_t*, int) override { return 0; }
    void EndOfRun() override {}
    void Close() override {}
    uint32_t PlayedSamples() override { return kNoPosition; }
};

// Says when the player posted that its timeline is ready.
class ReadySink : public IWorkerEventSink {
public:
    bool Post(unsigned, uint64_t, int64_t) override
    {
        std::lock_guard lock(m_mutex);
        m_posted = true;
        m_cond.notify_all();
        return true;
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [&] { return m_posted; });
        m_posted = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_posted = false;
};

int Minutes()
{
    const char* text = std::getenv("ZIRK_BENCH_PCM_MINUTES");
    return text && *text ? std::max(1, std::atoi(text)) : 10;
}

void ReportLoad(benchmark::State& state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_avg_1min"] = load[0];
}

// The log of noise, written once per process. Without a database the messages read with the
// 8-byte header of a database not yet loaded: the id, then the argument length.
const std::string& NoiseLog()
{
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "zirk_bench_pcm_player.otr").string();
        COmnitraceFile log;
        if (!log.Open(file, 1, 1, 0))
            return std::string();
        std::mt19937 random(7);
        const uint64_t messages = uint64_t(Minutes()) * 60 * 16000 / kSamplesPerMessage;
        std::vector<uint8_t> data(8 + 2 * kSamplesPerMessage);
        const uint32_t arg = 2 * kSamplesPerMessage;
        std::memcpy(data.data(), &kAudioId, 4);
        std::memcpy(data.data() + 4, &arg, 4);
        for (uint64_t i = 0; i < messages; ++i) {
            for (size_t b = 8; b < data.size(); ++b)
                data[b] = static_cast<uint8_t>(random());
            CZIRKMessage message(CZIRKMessage::PROTOCOL_OMNITRACE, 1, 0, data.data(), static_cast<int>(data.size()), 0,
                                 1, 0);
            message.SetMessageNumber(i + 1);
            if (!log.WriteMessage(message))
                return std::string();
        }
        log.Close();
        return file;
    }();
    return path;
}

void BM_TimelineAndWaveform(benchmark::State& state)
{
    const std::string& log = NoiseLog();
    if (log.empty()) {
        state.SkipWithError("cannot write the noise log");
        return;
    }
    DiscardingWaveOut out;
    QuietNotifier notifier;
    ReadySink sink;
    CPCMTarget target;
    CPlayTrackController player(out, target, notifier, &sink, true);
    player.AddSignal("Tone", kAudioId);
    double points = 0;
    for (auto _ : state) {
        player.NewLogFile(log);
        const auto start = std::chrono::steady_clock::now();
        player.Play({kAudioId});
        sink.Wait();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        CPlayTrackController::Waveform wave;
        player.TakeWaveform(wave);
        points = static_cast<double>(wave.times.size());
        player.Stop();
    }
    state.counters["points"] = points;
    state.counters["timeline_end_s"] = player.TimelineEnd();
    ReportLoad(state);
}

void BM_RecordWalkAnchor(benchmark::State& state)
{
    const std::string& log = NoiseLog();
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t records = 0;
    for (auto _ : state) {
        COmnitraceFile file;
        if (!file.Open(log, 0, 0, 1)) {
            state.SkipWithError("cannot open the noise log");
            return;
        }
        records = 0;
        while (file.GetNextMessage(message))
            ++records;
        file.Close();
    }
    state.counters["records"] = static_cast<double>(records);
    ReportLoad(state);
}

} // namespace

BENCHMARK(BM_TimelineAndWaveform)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecordWalkAnchor)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
