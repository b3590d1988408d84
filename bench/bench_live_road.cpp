// The live road: received messages of 100 bytes from the receive callback through the
// device observer and the dispatcher to 10 looper receivers, with 1 to 3 devices.
// Args: devices, rate in messages per second for all devices together (0: as fast as the
// producers can call the callback). Counters: p50/p99/max latency from the callback to
// the consumer, messages lost or out of order (must be 0), the most messages waiting in the
// road's queues at once, the most resident memory the run added, and the CPU time per
// message of the callback (on the devices' threads, pacing excluded) and of the road's own
// threads.
#include "ThreadCpu.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <memory>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceivers = 10;
constexpr int kPayload = 100;
// Latency histogram: 1 us buckets up to 10 ms, then 1 ms buckets up to 10 s (the last takes the rest).
constexpr uint64_t kFineUs = 10000;
constexpr size_t kBuckets = kFineUs + 10000;

size_t Bucket(uint64_t us)
{
    return static_cast<size_t>(us < kFineUs ? us : std::min<uint64_t>(kFineUs + (us - kFineUs) / 1000, kBuckets - 1));
}

double BucketUs(size_t bucket)
{
    return static_cast<double>(bucket < kFineUs ? bucket : kFineUs + (bucket - kFineUs) * 1000);
}

uint64_t NowNs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// Resident memory of the process; cheap enough to sample while the road runs (walking the
// heap would stop every allocation in the process).
size_t Resident()
{
    std::ifstream statm("/proc/self/statm");
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// One consumer: a looper whose callback measures the latency and checks the numbering.
class Consumer {
public:
    explicit Consumer(CMessageDispatcher& dispatcher, int index) : m_histogram(kBuckets, 0)
    {
        m_looper.SetCallback(&Consumer::OnMessage, this);
        m_looper.SetName("bench" + std::to_string(index));
        m_looper.Register(true, dispatcher);
    }
    ~Consumer() { m_looper.Unregister(); }

    // Read once Received() has reached the total (the acquire orders the reads).
    uint64_t Received() const { return m_received.load(std::memory_order_acquire); }
    uint64_t Disorder() const { return m_disorder; }
    const std::vector<uint64_t>& Histogram() const { return m_histogram; }
    size_t Queued() const { return m_looper.GetQueuedCount(); }
    void Reset()
    {
        std::fill(m_histogram.begin(), m_histogram.end(), 0);
        m_disorder = 0;
        m_received.store(0, std::memory_order_release);
    }
    void Expect(uint64_t number) { m_next = number; }

private:
    static void OnMessage(void* user, std::shared_ptr<CZIRKMessage> message)
    {
        auto* self = static_cast<Consumer*>(user);
        uint64_t sent = 0;
        std::memcpy(&sent, message->GetRawData(), sizeof sent);
        const uint64_t us = (NowNs() - sent) / 1000;
        ++self->m_histogram[Bucket(us)];
        if (message->GetMessageNumber() != self->m_next)
            ++self->m_disorder;
        self->m_next = message->GetMessageNumber() + 1;
        self->m_received.fetch_add(1, std::memory_order_release);
    }

    std::vector<uint64_t> m_histogram;
    uint64_t m_disorder = 0;
    uint64_t m_next = 0;
    std::atomic<uint64_t> m_received{0};
    COmnitraceMessageLooper m_looper;
};

// The road with its consumers, built once per benchmark.
struct Road {
    CMessageDispatcher dispatcher;
    // No library: the benchmark plays the library's threads and calls the callback itself.
    CDeviceObserver observer{"", dispatcher};
    std::vector<std::unique_ptr<Consumer>> consumers;
    uint64_t numbered = 0;
    std::atomic<uint64_t> callbackCpuNs{0}; // the devices' threads, in the receive callback

    Road()
    {
        for (int i = 0; i < kReceivers; ++i)
            consumers.push_back(std::make_unique<Consumer>(dispatcher, i));
    }
    size_t Waiting() const
    {
        size_t n = observer.GetQueuedCount() + dispatcher.GetQueuedCount();
        for (const auto& c : consumers)
            n += c->Queued();
        return n;
    }
};

uint64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// One device: calls the receive callback (as the library's thread would) `count` times in
// bursts, paced to `rate` per second (0: unpaced).
void Device(Road* road, int device, uint64_t count, double rate)
{
    std::array<unsigned char, kPayload> data{};
    for (int i = 8; i < kPayload; ++i)
        data[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    constexpr uint64_t kBurst = 64; // a USB bulk transfer carries several messages at once
    uint64_t callbackCpu = 0;
    const auto start = Clock::now();
    for (uint64_t sent = 0; sent < count;) {
        if (rate > 0) {
            const auto due = start + std::chrono::nanoseconds(static_cast<int64_t>(sent * 1e9 / rate));
            std::this_thread::sleep_until(due);
        }
        // One stamp a burst: a clock read per message would count the benchmark's own clock in
        // the callback's cost (a system call on some virtual machines). Later messages of the
        // burst are sent after the stamp, so their latency is over-, never under-stated.
        const uint64_t now = NowNs();
        std::memcpy(data.data(), &now, sizeof now);
        const uint64_t burstStart = ThreadCpuNs();
        for (uint64_t i = 0; i < kBurst && sent < count; ++i, ++sent) {
            CDeviceObserver::MessageFunc(&road->observer, device, 1, data.data(), kPayload, static_cast<unsigned>(sent), 1);
        }
        callbackCpu += ThreadCpuNs() - burstStart;
    }
    road->callbackCpuNs += callbackCpu;
}

void BM_LiveRoad(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    const double rate = static_cast<double>(state.range(1));
    const uint64_t total = rate > 0 ? static_cast<uint64_t>(rate) * 2 : 500000; // 2 s paced
    Road road;

    std::vector<uint64_t> histogram(kBuckets, 0);
    uint64_t disorder = 0, lost = 0;
    size_t peakWaiting = 0, peakResident = 0;
    const auto cpuBefore = benchcpu::ThreadCpu();
    for (auto _ : state) {
        for (auto& c : road.consumers) {
            c->Reset();
            c->Expect(road.numbered);
        }
        const size_t residentBefore = Resident();
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling.load()) {
                peakWaiting = std::max(peakWaiting, road.Waiting());
                const size_t resident = Resident();
                peakResident = std::max(peakResident, resident > residentBefore ? resident - residentBefore : 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

        const auto start = Clock::now();
        std::vector<std::thread> producers;
        for (int d = 0; d < devices; ++d)
            producers.emplace_back(Device, &road, d, total / static_cast<uint64_t>(devices),
                                   rate / devices);
        for (auto& p : producers)
            p.join();
        const uint64_t sent = total / static_cast<uint64_t>(devices) * static_cast<uint64_t>(devices);
        // Everything must arrive everywhere; a run that stalls for 30 s counts what is missing.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (auto& c : road.consumers)
            while (c->Received() < sent && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto elapsed = Clock::now() - start;
        sampling = false;
        sampler.join();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());

        for (auto& c : road.consumers) {
            lost += sent - std::min(sent, c->Received());
            disorder += c->Disorder();
            for (size_t i = 0; i < kBuckets; ++i)
                histogram[i] += c->Histogram()[i];
        }
        road.numbered += sent;
    }

    // CPU per message of the road's own threads: a figure that does not depend on how busy
    // the machine is. The dispatcher's is the road's serial limit.
    const auto cpuAfter = benchcpu::ThreadCpu();
    auto perMessage = [&](const std::string& name, double threads) {
        const uint64_t before = cpuBefore.count(name) ? cpuBefore.at(name) : 0;
        const uint64_t after = cpuAfter.count(name) ? cpuAfter.at(name) : 0;
        return static_cast<double>(after - before) / threads / static_cast<double>(road.numbered);
    };
    state.counters["callback_ns"] = static_cast<double>(road.callbackCpuNs.load()) / static_cast<double>(road.numbered);
    state.counters["observer_ns"] = perMessage("CDeviceObserver", 1);
    state.counters["dispatcher_ns"] = perMessage("CMessageDispatc", 1);
    state.counters["looper_ns"] = perMessage("COmnitraceMessa", kReceivers);

    uint64_t count = 0;
    for (uint64_t n : histogram)
        count += n;
    auto percentile = [&](double p) {
        const auto target = static_cast<uint64_t>(static_cast<double>(count) * p);
        uint64_t seen = 0;
        for (size_t i = 0; i < kBuckets; ++i)
            if ((seen += histogram[i]) > target)
                return BucketUs(i);
        return BucketUs(kBuckets - 1);
    };
    size_t maxBucket = 0;
    for (size_t i = 0; i < kBuckets; ++i)
        if (histogram[i])
            maxBucket = i;
    state.SetItemsProcessed(static_cast<int64_t>(road.numbered));
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = BucketUs(maxBucket);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["disorder"] = static_cast<double>(disorder);
    state.counters["peak_waiting"] = static_cast<double>(peakWaiting);
    state.counters["peak_rss_MB"] = static_cast<double>(peakResident) / (1024.0 * 1024.0);
}

BENCHMARK(BM_LiveRoad)
    ->ArgNames({"devices", "rate"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({1, 500000})
    ->Args({2, 500000})
    ->Args({3, 500000})
    ->Args({2, 250000}) // the road below what a busy machine leaves it
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
