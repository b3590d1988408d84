#include "CReplySpin.h"

#include <sched.h>

#include <algorithm>

namespace {
// Below this many CPUs the spinner would share one with the link's reader or the device.
constexpr int kMinCpus = 4;
// Covers most 10 KiB block replies over a pseudo-terminal (median about 200 µs).
constexpr CReplySpin::Micros kBound{400};
} // namespace

CReplySpin::Micros CReplySpin::Next()
{
    if (m_bound.count() == 0)
        return Micros{0};
    if (m_rest > 0) {
        --m_rest;
        return Micros{0};
    }
    return m_bound;
}

void CReplySpin::Caught()
{
    m_nextRest = 1;
}

void CReplySpin::Missed()
{
    m_rest = m_nextRest;
    m_nextRest = std::min(m_nextRest * 2, kMaxRest);
}

CReplySpin::Micros CReplySpin::ForThisMachine()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < kMinCpus)
        return Micros{0};
    return kBound;
}
