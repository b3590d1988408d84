#pragma once
// A busy machine on demand: one spinning thread per core at normal priority, so a benchmark can
// take its loaded figure in the same run as its quiet one and the load is the same every time.
// Start and Stop from the benchmark's thread; the destructor stops. The threads are named
// "bench-load-<n>" so per-thread processor figures can leave them out.
#include <sched.h>
#include <sys/resource.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace benchload {

class LoadGenerator {
public:
    LoadGenerator() = default;
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;
    ~LoadGenerator() { Stop(); }

    // threads 0: one per core the process may run on.
    void Start(unsigned threads = 0)
    {
        Stop();
        if (threads == 0)
            threads = Cores();
        m_stop = false;
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { Spin(i); });
    }
    void Stop()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    bool Running() const { return !m_threads.empty(); }
    unsigned Threads() const { return static_cast<unsigned>(m_threads.size()); }

    static unsigned Cores()
    {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return static_cast<unsigned>(CPU_COUNT(&set));
        const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? n : 1;
    }

    // The first three fields of /proc/loadavg, as `uptime` gives them.
    static std::string LoadAverage()
    {
        std::ifstream in("/proc/loadavg");
        std::string one, five, fifteen;
        in >> one >> five >> fifteen;
        return one + " " + five + " " + fifteen;
    }

private:
    void Spin(unsigned index)
    {
        const std::string name = "bench-load-" + std::to_string(index);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        setpriority(PRIO_PROCESS, 0, 0); // normal priority, whatever the benchmark runs at
        uint64_t x = index + 1;
        while (!m_stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 4096; ++i)
                x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        }
        m_sink.fetch_add(x, std::memory_order_relaxed);
    }

    std::atomic<bool> m_stop{true};
    std::atomic<uint64_t> m_sink{0};
    std::vector<std::thread> m_threads;
};

} // namespace benchload
