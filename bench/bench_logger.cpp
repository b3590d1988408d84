// The Logger recording the live stream: 100-byte messages pushed as the dispatcher hands them
// over (batches of 1024), written with their index into logs split at 50 MiB, until the last
// log is finished; against dd writing the same number of bytes in the same run (aim: 500,000
// messages a second or more, none dropped).
//
// ZIRK_BENCH_DIR names the folder (default /tmp); ZIRK_BENCH_LOGGER_MESSAGES the messages per
// run (default 2,000,000). The best of three runs each; the machine's load average comes with
// the figures: the machine may be shared with other work.
#include "LogBench.h"
#include "core/CLogger.h"
#include "core/CStatvfsProbe.h"
#include "trace/road/CMessageBatch.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace logbench;

constexpr size_t kRound = 256 * 1024; // messages made once and numbered again for each round

uint64_t MessageCount()
{
    const char* text = std::getenv("ZIRK_BENCH_LOGGER_MESSAGES");
    return text && *text ? std::strtoull(text, nullptr, 10) : 2'000'000;
}

void ReportLoad(benchmark::State& state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_avg_1min"] = load[0];
}

// A receiver's view of the dispatcher: hands it batches as the dispatcher does.
class Feeder : public CLogRecorder {
public:
    using CLogRecorder::CLogRecorder;
    void Hand(const MessageBatchPtr& batch) { PushBatch(batch); }
};

std::vector<MessageBatchPtr> MakeBatches(std::vector<std::shared_ptr<CZIRKMessage>>& messages)
{
    std::vector<uint8_t> data(kDataBytes, 0xA5);
    std::vector<MessageBatchPtr> batches;
    std::shared_ptr<CMessageBatch> batch;
    for (size_t i = 0; i < kRound; ++i) {
        if (!batch || batch->Full()) {
            batch = std::make_shared<CMessageBatch>(CMessageBatch::kMaxMessages);
            batches.push_back(batch);
        }
        messages.push_back(CZIRKMessage::Create(1, CZIRKMessage::SOURCE_DEVICE, 0, data.data(), kDataBytes, 0, 0));
        batch->Add(messages.back());
    }
    return batches;
}

void BM_Record(benchmark::State& state)
{
    std::vector<std::shared_ptr<CZIRKMessage>> messages;
    const auto batches = MakeBatches(messages);
    const uint64_t total = MessageCount();
    for (auto _ : state) {
        const std::string folder = Dir() / "omni_data";
        std::filesystem::remove_all(folder);
        CLogFolder logs(folder);
        CStatvfsProbe probe;
        CLoggerSettings settings;
        settings.minFreeBytes = 0;
        Feeder recorder(logs, probe, settings);
        recorder.StartThread();
        recorder.SetRecording(true);
        const auto start = Clock::now();
        uint64_t handed = 0;
        while (handed < total) {
            // A round's messages are numbered again only once the writer has taken them all.
            while (recorder.GetStatus().recorded + recorder.GetStatus().unrecorded < handed)
                std::this_thread::yield();
            for (size_t i = 0; i < messages.size(); ++i)
                messages[i]->SetMessageNumber(handed + i);
            for (const auto& batch : batches)
                recorder.Hand(batch);
            handed += messages.size();
        }
        recorder.Finish();
        const double seconds = Seconds(start);
        const auto status = recorder.GetStatus();
        recorder.Stop();
        Report(state, "record", seconds, handed * kRecordBytes);
        state.counters["messages_per_s"] = static_cast<double>(handed) / seconds;
        state.counters["dropped"] = static_cast<double>(status.unrecorded);
        state.counters["logs"] = static_cast<double>(logs.Logs().size());
    }
    ReportLoad(state);
}

void BM_DdSameBytes(benchmark::State& state)
{
    const uint64_t total = (MessageCount() + kRound - 1) / kRound * kRound;
    const uint64_t mib = (total * kRecordBytes + (1 << 20) - 1) >> 20;
    const std::string out = Dir() / "dd.bin";
    for (auto _ : state) {
        std::filesystem::remove(out);
        const auto start = Clock::now();
        if (!RunToNull(state, {"dd", "if=/dev/zero", "of=" + out, "bs=1M", "count=" + std::to_string(mib), "status=none"}))
            return;
        Report(state, "dd", Seconds(start), mib << 20);
    }
    std::filesystem::remove(out);
    ReportLoad(state);
}

void BM_RecordOverDd(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.counters["record_MBps/dd_MBps"] = Best()["dd"] / Best()["record"];
    RemoveDir();
}

} // namespace

BENCHMARK(BM_Record)->UseManualTime()->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdSameBytes)->UseManualTime()->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOverDd)->Iterations(1);
BENCHMARK_MAIN();
