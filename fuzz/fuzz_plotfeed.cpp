// libFuzzer target: the graph analyser as the viewer drives it through its exports: trace
// messages with random payloads for every graph signal id (and others), throughput samples,
// random times, result blocks of random room, now and then a reset.
#include "PlotFeedExchange.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

// The plug-in's exports, as the viewer finds them by name.
extern "C" {
PlotFeedHandle GetInstance();
int Init(PlotFeedHandle handle, int reserved);
int AnalizeMessage(PlotFeedHandle handle, int kind, const AnalizeInput* input, int* pointBlock, int pointCapacity,
                   int* cellBlock, int cellCapacity);
int ResetPlugin(PlotFeedHandle handle);
}

namespace {

constexpr size_t kMaxInput = 16 * 1024;
constexpr int kMaxMessages = 64;

// Makes the plug-in instance on the first call and hands out the same one for the rest of the
// process. No input has a part in this setup, so a failure aborts.
PlotFeedHandle Plugin()
{
    static PlotFeedHandle handle = [] {
        PlotFeedHandle made = GetInstance();
        if (!made || !Init(made, 0))
            std::abort();
        return made;
    }();
    return handle;
}

uint32_t SignalId(FuzzedDataProvider& in)
{
    // About one id in sixteen is any 32-bit value; the others are split between the two signal
    // ranges. Once the input is used up the provider returns the lowest value, so the id is 0.
    if (in.ConsumeIntegralInRange(0, 15) == 0)
        return in.ConsumeIntegral<uint32_t>();
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(GS_SCELL_RSRP_SNR, GS_TX_POWER)
                            : in.ConsumeIntegralInRange<uint32_t>(GS_SERV_CELL_MEAS_CONN, GS_UP_DL_STATIS);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    PlotFeedHandle plugin = Plugin();
    FuzzedDataProvider in(data, size);
    // The instance outlives the run, so it is reset first; otherwise a result could depend on
    // earlier inputs.
    ResetPlugin(plugin);
    std::vector<int> points(4096);
    std::vector<int> cells(4096);
    for (int i = 0; i < kMaxMessages && in.remaining_bytes() > 0; ++i) {
        const bool throughput = in.ConsumeIntegralInRange(0, 7) == 0;
        AnalizeInput input{};
        input.msgIndex = in.ConsumeIntegral<uint64_t>();
        // Half the times are any finite double. The others lie within 65.535 seconds after 1.7e9,
        // so messages can fall close together: a drawn 1500 gives 1.7e9 + 1.5.
        input.time = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : 1.7e9 + in.ConsumeIntegral<uint16_t>() / 1000.0;
        input.targetTs = in.ConsumeIntegral<uint32_t>();
        // Declared outside the branch because input.data points into it until AnalizeMessage
        // returns.
        std::vector<uint8_t> payload;
        if (throughput) {
            input.throughput = in.ConsumeIntegral<uint32_t>();
        } else {
            input.signalId = SignalId(in);
            payload = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
            input.dataLen = static_cast<int32_t>(payload.size());
            input.data = payload.empty() ? nullptr : payload.data();
        }
        // The stated room may be 0 but never exceeds the 4096 ints behind it.
        const int pointRoom = in.ConsumeBool() ? static_cast<int>(points.size()) : in.ConsumeIntegralInRange(0, 64);
        const int cellRoom = in.ConsumeBool() ? static_cast<int>(cells.size()) : in.ConsumeIntegralInRange(0, 64);
        AnalizeMessage(plugin, throughput ? ANALIZE_THROUGHPUT : ANALIZE_TRACE_MESSAGE, &input, points.data(), pointRoom,
                       cells.data(), cellRoom);
        if (in.ConsumeIntegralInRange(0, 31) == 0)
            ResetPlugin(plugin);
    }
    return 0;
}
