// IMC hub: Send latency with 10 listeners, and post-to-dispatch latency with 4 producers.
// Arg 1 runs with the trace log open (every Send and Post writes a line, as in the
// program), arg 0 with it closed (the hub's own cost).
#include "ScratchDir.h"
#include "core/CLog.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"
#include "platform/CEvent.h"

#include <ZirkTestSupport.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<ScratchDir> gDir; // goes however the program ends

// Closing first means Init starts from a closed log whatever the last run left. The scratch folder
// is made on the first open and reused by later ones.
void SetLogOpen(bool open)
{
    CLog::GetInstance().Close();
    if (!open)
        return;
    if (!gDir)
        gDir = std::make_unique<ScratchDir>();
    CLog::GetInstance().Init(*gDir / "bench.log");
}

uint32_t Nanos(Clock::duration d)
{
    // A duration above UINT32_MAX ns (about 4.29 s) is stored as that maximum instead of wrapping
    // to a small, plausible value.
    return static_cast<uint32_t>(std::min<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(), UINT32_MAX));
}

// Sorts the caller's samples in place, so their order in time is lost. With no samples the
// counters stay unset.
void Percentiles(benchmark::State& state, std::vector<uint32_t>& ns)
{
    if (ns.empty())
        return;
    std::sort(ns.begin(), ns.end());
    // With 1000 samples these read indexes 500, 990 and 999; n * 99 / 100 stays below n, so a
    // single sample serves for all three.
    state.counters["p50_ns"] = ns[ns.size() / 2];
    state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
    state.counters["max_ns"] = ns.back();
}

// Answers the play-state query; the other nine only look at the message.
class PlayStateListener : public ImcListener {
public:
    explicit PlayStateListener(bool answers) : m_answers(answers)
    {
        m_transfer.Listen(IMC_GET_PLAYSTATE);
        m_transfer.Register(this);
    }
    // Unregisters while the object is still whole, before m_transfer is destroyed.
    ~PlayStateListener() { m_transfer.Unregister(); }
    long OnMsgReceived(CMessage* message) override
    {
        // The cast relies on IMC_GET_PLAYSTATE being the sole message listened for; listening for
        // another would need a type check first.
        auto* query = static_cast<CMsgGetPlayState*>(message);
        if (m_answers)
            query->m_playState = CAPTURE_PAUSE;
        return 0;
    }

private:
    bool m_answers;
    CMessageTransfer m_transfer;
};

void BM_SendTenListeners(benchmark::State& state)
{
    SetLogOpen(state.range(0) != 0);
    std::vector<std::unique_ptr<PlayStateListener>> listeners;
    for (int i = 0; i < 10; ++i)
        listeners.push_back(std::make_unique<PlayStateListener>(i == 9));
    std::vector<uint32_t> latencies;
    // Room for 4,194,304 samples (16 MiB). Samples past that are dropped, so the vector never
    // reallocates during the loop.
    latencies.reserve(1 << 22);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto* query = new CMsgGetPlayState;
        query->Send();
        // The answer is copied out before DecRef gives up this reference to the message. The timed
        // span covers creation, Send and release.
        const ECaptureAction answer = query->m_playState;
        query->DecRef();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(answer);
        if (latencies.size() < latencies.capacity())
            latencies.push_back(Nanos(t1 - t0));
    }
    Percentiles(state, latencies);
    SetLogOpen(false);
}

// Records the time from each post to its delivery on the hub thread.
class DeliveryClock : public ImcListener {
public:
    explicit DeliveryClock(size_t capacity)
    {
        m_latencies.reserve(capacity);
        m_transfer.Listen(IMC_SHOW_MESSAGE);
        m_transfer.Register(this);
    }
    ~DeliveryClock() { m_transfer.Unregister(); }
    // Call before the batch's first post and after the previous batch is complete: the counters
    // are plain fields that OnMsgReceived also changes.
    void Expect(size_t count)
    {
        m_expected = count;
        m_received = 0;
    }
    long OnMsgReceived(CMessage* message) override
    {
        // The clock is read first, so the bookkeeping below stays out of this message's latency.
        const auto now = Clock::now().time_since_epoch().count();
        const auto posted = static_cast<CMsgShowMessage*>(message)->m_messageNumber;
        if (m_latencies.size() < m_latencies.capacity())
            m_latencies.push_back(Nanos(Clock::duration(now - static_cast<int64_t>(posted))));
        // Counts messages whose sample was dropped too, so a full vector does not keep m_done from
        // being set.
        if (++m_received == m_expected)
            m_done.Set();
        return 0;
    }
    CEvent m_done{false, false};
    std::vector<uint32_t> m_latencies; // read only after m_done

private:
    CMessageTransfer m_transfer;
    size_t m_expected = 0;
    size_t m_received = 0;
};

// range(0): trace log open; range(1): pause between one producer's posts in microseconds
// (0: a burst as fast as the producers can post, so the latency includes queueing).
void BM_PostToDispatchFourProducers(benchmark::State& state)
{
    constexpr int kProducers = 4;
    // One iteration posts 4 * 500 = 2000 messages when paced and 4 * 2000 = 8000 in a burst.
    const int perProducer = state.range(1) ? 500 : 2000;
    const auto pause = std::chrono::microseconds(state.range(1));
    SetLogOpen(state.range(0) != 0);
    DeliveryClock clock(1 << 22);
    for (auto _ : state) {
        clock.Expect(static_cast<size_t>(kProducers * perProducer));
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([p, perProducer, pause] {
                for (int i = 0; i < perProducer; ++i) {
                    if (pause.count())
                        std::this_thread::sleep_for(pause);
                    auto* message = new CMsgShowMessage;
                    message->m_viewIndex = p;
                    // m_messageNumber carries the post time in steady_clock ticks, which
                    // OnMsgReceived subtracts from its own reading. Stamping after the sleep and
                    // the allocation keeps both out of the latency.
                    message->m_messageNumber = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
                    message->Post();
                    message->DecRef();
                }
            });
        for (auto& t : producers)
            t.join();
        // Joined producers have posted everything, but deliveries may still be pending. Waiting
        // here keeps the next Expect from resetting the counters under them.
        clock.m_done.Wait();
    }
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kProducers * perProducer,
                                                      benchmark::Counter::kIsRate);
    Percentiles(state, clock.m_latencies);
    SetLogOpen(false);
}

} // namespace

BENCHMARK(BM_SendTenListeners)->Arg(0)->Arg(1)->MinTime(1.0);
// The work happens on other threads, so wall time, not this thread's CPU time, must drive the
// iteration count and msgs_per_s.
BENCHMARK(BM_PostToDispatchFourProducers)->Args({0, 0})->Args({1, 0})->Args({0, 100})->Args({1, 100})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_MAIN();
