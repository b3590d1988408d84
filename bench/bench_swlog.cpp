// Packed software-log decoding: a 4 MiB V1 and V2 bit stream of entries from every origin,
// decoded in one piece by one decoder on one core (aim for V2: at least 150 MiB/s). Each run
// checks that every entry came out as one PDU.
#include "trace/decode/COmnitraceDataDecoder.h"

#include <PackedStreamWriter.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr size_t kStreamBytes = 4 << 20;

struct Stream {
    packtest::PackedBytes bytes;
    size_t entries = 0;
};

Stream Make(bool v2)
{
    packtest::BitWriter w(v2);
    w.Filler(); // the decoder starts in step with a filler
    Stream s;
    for (uint32_t i = 0; s.entries * 15 < kStreamBytes; ++i, ++s.entries) {
        const int origin = static_cast<int>(i % 4);
        w.Entry(origin, 0, 0x40000008u, {i, i * 2654435761u});
    }
    s.bytes = w.Finish();
    return s;
}

const Stream& TheStream(bool v2)
{
    static const Stream v1Stream = Make(false);
    static const Stream v2Stream = Make(true);
    return v2 ? v2Stream : v1Stream;
}

void Count(void* user, int, int, unsigned char*, int, unsigned int, unsigned char)
{
    ++*static_cast<size_t*>(user);
}

void BM_DecodeBitStream(benchmark::State& state)
{
    const bool v2 = state.range(0) == 2;
    const Stream& stream = TheStream(v2);
    COmnitraceDataDecoder decoder;
    size_t pdus = 0;
    for (auto _ : state) {
        state.PauseTiming();
        decoder.ReInit();
        decoder.SetMessageFunc(&pdus, &Count);
        pdus = 0;
        state.ResumeTiming();
        decoder.DecodePackedData2(v2 ? COmnitraceDataDecoder::kFormatV2 : COmnitraceDataDecoder::kFormatV1,
                                  stream.bytes.data(), static_cast<int>(stream.bytes.size()), nullptr);
    }
    if (pdus != stream.entries)
        state.SkipWithError(("not every entry was decoded: " + std::to_string(pdus) + " of " + std::to_string(stream.entries)).c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes.size()));
    state.counters["entries"] = static_cast<double>(stream.entries);
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["machine_load"] = load[0];
}
BENCHMARK(BM_DecodeBitStream)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
