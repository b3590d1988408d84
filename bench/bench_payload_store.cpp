// The signalling payload store as a saved log's row helpers fill it: 1, 4 and 7 threads store
// 64-byte payloads under rising message numbers, each taking runs of 64 numbers in turn, into
// the store at its default bound, which it reaches early, so nearly every store also lets the
// oldest payload go. Counter: items_per_second (stores of all threads together).
#include "database/CASN1DataBank.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kRun = 64;
std::atomic<uint64_t> g_next{0};

void BM_PayloadStore(benchmark::State& state)
{
    CASN1DataBank& bank = CASN1DataBank::Instance();
    if (state.thread_index() == 0) {
        bank.Clear();
        g_next = 0;
    }
    const std::vector<uint8_t> payload(64, 0x5A);
    const std::string module = "LTE_RRC_DL_DCCH_DUMP";
    uint64_t msgNo = 0, end = 0;
    for (auto _ : state) {
        if (msgNo == end) {
            msgNo = g_next.fetch_add(kRun);
            end = msgNo + kRun;
        }
        bank.SetData(msgNo++, module, payload.data(), static_cast<int>(payload.size()), "DL_DCCH_Message");
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        state.counters["held"] = static_cast<double>(bank.Count());
}

BENCHMARK(BM_PayloadStore)->Threads(1)->Threads(4)->Threads(7)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
