// The pseudo-terminal path: the simulator program streams trace messages as fast as the
// line takes them, the device-link library (loaded as the core loads it) reads, checks and
// unframes them, and hands each to the receive callback. Args: 1 to store the raw stream in
// RecvDump as well; 1 for a stream of dump messages (larger) instead of the usual mix.
// Counters: messages and payload bytes per second from the first message to the last one,
// measured per run of 200,000 messages.
#include "CDevsimProcess.h"
#include "ScratchDir.h"
#include "ZirkTestSupport.h"
#include "core/CXMLAdapter.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/DeviceLinkApi.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kMessages = 200000;

std::string ProgramDir()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "zirk").string();
}

struct Counter {
    std::atomic<uint64_t> messages{0};
    std::atomic<uint64_t> bytes{0};
    Clock::time_point first;
    Clock::time_point last;
    static void On(void* user, int, int protocol, unsigned char*, int length, unsigned, unsigned char)
    {
        auto* c = static_cast<Counter*>(user);
        const auto now = Clock::now();
        if (c->messages.load(std::memory_order_relaxed) == 0)
            c->first = now;
        c->last = now;
        if (protocol == 1)
            c->bytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
        c->messages.fetch_add(1, std::memory_order_release);
    }
};

template <class Fn>
Fn Bind(void* library, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

void BM_PseudoTerminalToCallback(benchmark::State& state)
{
    static ScratchDir data; // goes however the program ends
    setenv("ZIRK_DATA_DIR", data.Path().c_str(), 1);
    CXMLAdapter::Instance().SetInt("Communications\\SaveRecvDump", static_cast<int>(state.range(0)));
    void* library = dlopen((ProgramDir() + "/libCommunications.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        state.SkipWithError("libCommunications.so is not built");
        return;
    }
    auto init = Bind<int (*)(int)>(library, "Init");
    auto term = Bind<int (*)(int)>(library, "Term");
    auto setSettings = Bind<int (*)(CCommProfile)>(library, "global_comm_SetCommSettings");
    auto regMessage = Bind<devicelink::RegMessageFuncFn>(library, "global_comm_RegMessageFunc");
    auto unregMessage = Bind<devicelink::UnregMessageFuncFn>(library, "global_comm_UnregMessageFunc");
    auto enable = Bind<devicelink::EnableDevFn>(library, "global_comm_EnableDev");
    auto disable = Bind<devicelink::DisableDevFn>(library, "global_comm_DisableDev");
    init(0);

    uint64_t totalMessages = 0, totalBytes = 0;
    for (auto _ : state) {
        CDevsimProcess sim;
        std::string error;
        if (!sim.Start(CDevsimProcess::ProgramIn(ProgramDir()),
                       {"--rate", "0", "--count", std::to_string(kMessages), "--seed", "1", "--mix",
                        state.range(1) ? "dump" : "trace:8,string:2,dump:1"},
                       error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        CCommProfile profile;
        profile.device = 0;
        profile.SetComName(sim.Ports()[0].path);
        setSettings(profile);
        Counter counter;
        regMessage(&counter, &Counter::On);
        enable(0);
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        while (counter.messages.load(std::memory_order_acquire) < kMessages + 1 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        disable(0);
        unregMessage();
        const double seconds = std::chrono::duration<double>(counter.last - counter.first).count();
        state.SetIterationTime(seconds);
        totalMessages += counter.messages.load();
        totalBytes += counter.bytes.load();
    }
    term(0);
    state.SetItemsProcessed(static_cast<int64_t>(totalMessages));
    state.SetBytesProcessed(static_cast<int64_t>(totalBytes));
}
BENCHMARK(BM_PseudoTerminalToCallback)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"dump", "large"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
