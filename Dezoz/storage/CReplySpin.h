#pragma once
#include <chrono>
#include <cstdint>

// How long a capture's run spins for a reply before it sleeps on its queue. A reply that
// comes during the spin is taken at once instead of after the wake-up of a sleeping thread
// (tens of µs on a virtual machine, a large part of a 10 KiB round trip). The run holds a
// real-time priority, so a spin must not outlast the replies: one that runs out without its
// reply is followed by waits without a spin, twice as many after each further miss, so that
// on a busy machine, where replies come late, the run soon sleeps nearly every time.
//
// The run's thread only.
class CReplySpin {
public:
    using Micros = std::chrono::microseconds;
    // The longest run of waits without a spin after misses in a row.
    static constexpr uint32_t kMaxRest = 64;

    // A bound of zero never spins.
    explicit CReplySpin(Micros bound) : m_bound(bound) {}

    // The spin for the next wait: the bound, or zero while resting after a miss.
    Micros Next();
    // The spin of the last Next caught its reply, or ran out without one.
    void Caught();
    void Missed();

    // A spin where the process may use enough CPUs that the run's spinner does not keep the
    // link's reader off its CPU; zero (no spin) below that.
    static Micros ForThisMachine();

private:
    Micros m_bound;
    uint32_t m_rest = 0;     // waits left without a spin
    uint32_t m_nextRest = 1; // the rest after the next miss
};
