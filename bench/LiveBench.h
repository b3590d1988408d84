#pragma once
// What the live-road benchmarks of the viewers share: the program folder's sample database,
// a pool of its generated trace messages, a device thread that sends them through the device
// observer at a paced rate, the simulated device on a pseudo-terminal, a bare receiver's
// count, the run's length and the machine's load.
#include "CDevsimProcess.h"
#include "CLogGenerator.h"
#include "CSimCatalog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace livebench {

inline std::string ProgramDir()
{
    // Held rather than returned as a literal: GCC 12 misreads the literal's concatenations
    // (-Warray-bounds) once they are inlined.
    static const std::string dir = ZIRK_PROGRAM_DIR;
    return dir;
}

// The one-minute load average: other builders share this machine.
inline double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// Each live run's length: ZIRK_BENCH_SECONDS, default 60.
inline int Seconds()
{
    const char* text = std::getenv("ZIRK_BENCH_SECONDS");
    return text ? std::max(1, std::atoi(text)) : 60;
}

struct QuietNotifier : INotifier {
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
};

inline std::shared_ptr<const CSimCatalog> Catalog()
{
    std::string error;
    return CSimCatalog::Load(ProgramDir() + "/DB/reports.txt", ProgramDir() + "/config/dbkey", error);
}

// Generated trace messages of the sample database, sent again and again.
inline std::vector<std::string> Pool()
{
    auto catalog = Catalog();
    if (!catalog)
        return {};
    CLogGenerator generator(catalog, CLogGenerator::Options{});
    std::vector<std::string> pool;
    for (int i = 0; i < 4096; ++i) {
        auto m = generator.Next();
        pool.emplace_back(reinterpret_cast<const char*>(m->GetRawData()), m->GetDataLength());
    }
    return pool;
}

// The device: receive callbacks in bursts of 64 at the rate, until running turns false; how
// many it sent goes to sentOut when given. A device thread that wakes late (it got no core)
// catches up in slices of at most 2 ms of messages at no more than twice the rate, as a link
// delivers steadily: dumping the whole backlog at once would test the benchmark's scheduling,
// not the receiver. Catching up keeps the paced total. Its worst lateness behind the paced
// schedule, in milliseconds, goes to worstLateMsOut when given.
inline void Device(CDeviceObserver* observer, const std::vector<std::string>* pool, double rate,
                   std::atomic<bool>* running, std::atomic<uint64_t>* sentOut = nullptr,
                   double* worstLateMsOut = nullptr)
{
    using Clock = std::chrono::steady_clock;
    using Ns = std::chrono::nanoseconds;
    constexpr uint64_t kBurst = 64;
    constexpr double kCatchUpRate = 2.0;
    constexpr double kSliceSeconds = 0.002;
    const uint64_t slice = std::max<uint64_t>(1, static_cast<uint64_t>(rate * kSliceSeconds) / kBurst) * kBurst;
    const auto start = Clock::now();
    uint64_t sent = 0;
    Clock::time_point next = start; // the earliest the next slice may go at twice the rate
    Clock::duration worstLate{};
    while (running->load()) {
        const auto due = start + Ns(static_cast<int64_t>(static_cast<double>(sent) * 1e9 / rate));
        std::this_thread::sleep_until(std::max(due, next));
        const auto woke = Clock::now();
        worstLate = std::max(worstLate, woke - due);
        // What is due by now, in whole bursts, but at most a slice.
        const auto dueNow = static_cast<uint64_t>(std::chrono::duration<double>(woke - start).count() * rate);
        const uint64_t count = std::clamp<uint64_t>((dueNow > sent ? dueNow - sent : 0) / kBurst * kBurst, kBurst, slice);
        for (uint64_t i = 0; i < count; ++i, ++sent) {
            std::string data = (*pool)[sent % pool->size()];
            CDeviceObserver::MessageFunc(observer, 0, 1, reinterpret_cast<unsigned char*>(data.data()),
                                         static_cast<int>(data.size()), static_cast<unsigned>(sent), 0);
        }
        next = woke + Ns(static_cast<int64_t>(static_cast<double>(count) * 1e9 / (rate * kCatchUpRate)));
    }
    if (sentOut)
        sentOut->store(sent);
    if (worstLateMsOut)
        *worstLateMsOut = std::chrono::duration<double, std::milli>(worstLate).count();
}

// The simulated device on a pseudo-terminal: the simulator program streams messages of the
// sample database as fast as the line takes them, and an observer on the program folder's
// device-link library (loaded as the program loads it) hands them to the dispatcher. One per
// process at a time: the library has one receive callback.
class PtyDevice {
public:
    explicit PtyDevice(CMessageDispatcher& dispatcher) : m_observer(ProgramDir() + "/libCommunications.so", dispatcher)
    {
    }
    ~PtyDevice() { Stop(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // False with the reason when the library, the simulator or the device does not come up.
    // The simulator streams as fast as the line takes unless told otherwise.
    bool Start(std::string& error, const std::vector<std::string>& simulatorArgs = {"--rate", "0", "--seed", "1"})
    {
        if (!m_observer.GetLibraryHandle()) {
            error = "libCommunications.so does not load";
            return false;
        }
        if (!m_sim.Start(CDevsimProcess::ProgramIn(ProgramDir()), simulatorArgs, error))
            return false;
        if (m_sim.Ports().empty()) {
            error = "the simulator printed no port";
            return false;
        }
        // Device 0 as a user's configuration names it, and nothing else: the library opens it
        // as the configuration says.
        CXMLAdapter& config = CXMLAdapter::Instance();
        const std::string slot = CCommProfile::Section(0) + "\\";
        config.SetText(slot + "COMName", m_sim.Ports()[0].path);
        config.SetText(slot + "ProtocolType", "RawData");
        config.SetText(slot + "CommunicationType", "Serial");
        config.SetInt(slot + "COMNumber", 0);
        config.SetInt(slot + "BaudRate", 3000000);
        config.SetInt(slot + "Enabled", 0);
        if (!config.Flush()) {
            error = config.GetFlushError();
            return false;
        }
        m_open = m_observer.OpenDevice(0) != 0;
        if (!m_open)
            error = "device 0 on " + m_sim.Ports()[0].path + " does not open";
        return m_open;
    }
    CDeviceObserver& Observer() { return m_observer; }
    void Stop()
    {
        if (m_open)
            m_observer.CloseDevice(0);
        m_open = false;
        if (auto term = reinterpret_cast<int (*)(int)>(m_observer.FindFunction("Term")))
            term(0);
        m_sim.Stop();
    }

private:
    CDeviceObserver m_observer;
    CDevsimProcess m_sim;
    bool m_open = false;
};

// A bare receiver's consumer: counts into the atomic its user data points to.
inline void Bare(void* user, std::shared_ptr<CZIRKMessage>)
{
    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1, std::memory_order_relaxed);
}

} // namespace livebench
