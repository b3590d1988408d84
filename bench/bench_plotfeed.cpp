// Graph analyser plug-in: messages analysed per second through AnalizeMessage, as the graph
// viewer calls it (library loaded with dlopen, 160 KiB point and cell blocks, one thread).
// Aim: at least 1 million messages per second over the mixed stream.
#include "PlotFeedExchange.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One loaded copy of the plug-in with one initialised instance. A failed load throws from the
// constructor, and C++ then runs no destructor, so Term and dlclose are reached only after a
// complete start.
struct Plugin {
    void* library = nullptr;
    PfnGetInstance getInstance = nullptr;
    PfnInit init = nullptr;
    PfnTerm term = nullptr;
    PfnAnalizeMessage analize = nullptr;
    PlotFeedHandle handle = nullptr;

    Plugin()
    {
        const std::string path = ZIRK_PROGRAM_DIR "/libPlotFeed.so";
        // RTLD_NOW resolves the library's symbols while it loads, so an unresolved function fails
        // here and no lazy binding falls into the timed loop.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(dlerror());
        getInstance = reinterpret_cast<PfnGetInstance>(dlsym(library, "GetInstance"));
        init = reinterpret_cast<PfnInit>(dlsym(library, "Init"));
        term = reinterpret_cast<PfnTerm>(dlsym(library, "Term"));
        analize = reinterpret_cast<PfnAnalizeMessage>(dlsym(library, "AnalizeMessage"));
        // The handle must exist before Init, and the same handle goes into every later call.
        handle = getInstance();
        init(handle, 0);
    }
    ~Plugin()
    {
        // Term has to come before dlclose: once the library is unmapped, the function pointer
        // leads nowhere.
        term(handle);
        dlclose(library);
    }
};

struct Message {
    uint32_t id; // 0: a throughput sample
    // The payload in 32-bit words. With id 0 there must be at least one word, since the first is
    // taken as the throughput value.
    std::vector<uint32_t> words;
};

// Taking int64_t lets negative and large unsigned values share one list without a narrowing error;
// the cast then wraps them, so -85 becomes 0xFFFFFFAB.
std::vector<uint32_t> W(std::initializer_list<int64_t> words)
{
    std::vector<uint32_t> out;
    for (int64_t w : words)
        out.push_back(static_cast<uint32_t>(w));
    return out;
}

// A stream as a connected device sends it: mostly radio measurements and layer
// statistics, some state changes, power counters and throughput samples.
const std::vector<Message>& MixedStream()
{
    // Built on the first call and kept, so the reference returned stays valid. Each entry has
    // equal weight: one message in 16 is a throughput sample.
    static const std::vector<Message> stream = {
        {GS_SCELL_RSRP_SNR, W({-85, 12})},
        {GS_SERV_CELL_MEAS_CONN, W({1850, 101, -92, -11, 7})},
        {GS_TX_POWER, W({60})},
        {GS_PHY_TX_STATIS, W({1, 2, 3, 4, 5, 18})},
        {GS_LTE_TX_STATIS_0, W({120, 3, 40, 17, 2400, 18, 300, 0x00020001})},
        {GS_LTE_RX_STATIS_0, W({310, 9000, 14, 60, 200, 110})},
        {GS_LTE_RX_STATIS_1, W({300, 2, 12, 20, 4500, 3})},
        {GS_UP_DL_STATIS, W({100, 90000, 80, 0, 44, 43, 42, 41})},
        {GS_AP_CACHE_HIT_RATE, W({9000, 1000, 8000, 2000})},
        {GS_AP_HEAP, W({120000, 180000})},
        {GS_AP_IDLE_TASK, W({87, 5})},
        {GS_APM_AP_STATIS_1, W({3, 1200, 5, 800})},
        {GS_HW_TASK, W({17})},
        {GS_PSM_STATE, W({2})},
        {GS_SUITABLE_CELL_CAMP, W({1850, 101})},
        {0, W({262144})},
    };
    return stream;
}

// Sends the stream round and round through a plug-in loaded before timing starts. The stream must
// not be empty, as its first entry is read unconditionally.
void Run(benchmark::State& state, const std::vector<Message>& stream)
{
    Plugin plugin;
    std::vector<uint8_t> points(kAnalyzeBlockSize), cells(kAnalyzeBlockSize);
    // Reused for every message, so fields a message does not set keep their earlier values; the
    // kind passed along tells which ones are current.
    AnalizeInput in{};
    double time = 1600000000.0;
    size_t next = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        const Message& m = stream[next];
        // Wraps without a division; with a single message, 0 + 1 equals the size and next stays 0.
        next = next + 1 == stream.size() ? 0 : next + 1;
        // Stream time advances 1 ms per message, so 1,000 messages span one second whatever the
        // real speed.
        time += 0.001;
        in.time = time;
        in.msgIndex += 1;
        int kind = ANALIZE_TRACE_MESSAGE;
        if (m.id == 0) {
            kind = ANALIZE_THROUGHPUT;
            in.throughput = m.words[0];
        } else {
            in.signalId = m.id;
            // Length in bytes: the eight words of GS_LTE_TX_STATIS_0 give 32.
            in.dataLen = static_cast<int32_t>(m.words.size() * 4);
            in.data = reinterpret_cast<const uint8_t*>(m.words.data());
        }
        const int result = plugin.analize(plugin.handle, kind, &in, reinterpret_cast<int*>(points.data()),
                                          kAnalyzeBlockSize, reinterpret_cast<int*>(cells.data()), kAnalyzeBlockSize);
        // Only counted here; one result other than 1 makes the whole run an error after the loop.
        failures += result != 1;
        benchmark::DoNotOptimize(points.data());
    }
    if (failures)
        state.SkipWithError("AnalizeMessage failed");
    state.SetItemsProcessed(state.iterations());
    state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate);
}

void BM_AnalizeMixedStream(benchmark::State& state)
{
    Run(state, MixedStream());
}

// One kind of message at a time: the cheapest and the dearest per message.
void BM_AnalizeRadio(benchmark::State& state)
{
    Run(state, {{GS_SCELL_RSRP_SNR, W({-85, 12})}});
}

void BM_AnalizeLayerStatistics(benchmark::State& state)
{
    Run(state, {{GS_LTE_TX_STATIS_0, W({120, 3, 40, 17, 2400, 18, 300, 0x00020001})}});
}

void BM_AnalizePowerState(benchmark::State& state)
{
    // The three messages take turns, so the figure is an average over them.
    Run(state, {{GS_PSM_STATE, W({2})}, {GS_ENTER_SLEEP1, W({0})}, {GS_EXIT_SLEEP2, W({0})}});
}

void BM_AnalizeThroughput(benchmark::State& state)
{
    // Id 0 takes the throughput branch alone, so the signal fields stay as initialised.
    Run(state, {{0, W({262144})}});
}

} // namespace

BENCHMARK(BM_AnalizeMixedStream)->MinTime(1.0);
BENCHMARK(BM_AnalizeRadio);
BENCHMARK(BM_AnalizeLayerStatistics);
BENCHMARK(BM_AnalizePowerState);
BENCHMARK(BM_AnalizeThroughput);
BENCHMARK_MAIN();
