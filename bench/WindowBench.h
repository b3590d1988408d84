#pragma once
// The timed run both viewer-window benchmarks share: on the running event loop, for the run's
// length, either a paced device thread (the caller starts it) or the simulated device on a
// pseudo-terminal (started here) feeds the road while the window's timer and the stall probe
// run. It sets the counter stall_waiting_ms: of the worst lateness, the time the thread was
// ready but had no processor (this machine is shared). User-interface thread only.
#include "LiveBench.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CUiStallProbe.h"

#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace livebench {

// The paced device the caller starts feeds the road for the run's length on the running event
// loop while the stall probe watches (a thread that is not joinable: nothing to start); the
// run's length in seconds.
inline double PacedRun(CUiStallProbe& probe, const std::function<std::thread(std::atomic<bool>&)>& pacedDevice)
{
    probe.Reset();
    probe.Start();
    std::atomic<bool> running{true};
    const auto start = std::chrono::steady_clock::now();
    std::thread device = pacedDevice(running);
    QEventLoop loop;
    QTimer::singleShot(Seconds() * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    running = false;
    if (device.joinable())
        device.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    probe.Stop();
    return seconds;
}

// The run's length in seconds; 0 when the pty device does not come up (the state says why).
inline double TimedWindowRun(benchmark::State& state, bool pty, CMessageDispatcher& dispatcher,
                             std::unique_ptr<PtyDevice>& ptyDevice, CUiStallProbe& probe, QTimer& tick,
                             const std::function<std::thread(std::atomic<bool>&)>& pacedDevice)
{
    if (pty) {
        std::string error;
        ptyDevice = std::make_unique<PtyDevice>(dispatcher);
        if (!ptyDevice->Start(error)) {
            state.SkipWithError(error.c_str());
            return 0;
        }
    }
    tick.start();
    // The pty device runs on its own: no paced thread then.
    const double seconds = PacedRun(
        probe, [&](std::atomic<bool>& running) { return pty ? std::thread() : pacedDevice(running); });
    if (pty)
        ptyDevice->Stop();
    tick.stop();
    state.counters["stall_waiting_ms"] = probe.WorstWaitingMs();
    return seconds;
}

} // namespace livebench
