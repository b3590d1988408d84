/*
 * Counts the processors in the scheduler's affinity mask.
 */
#include "UsableCores.h"

#include <sched.h>

#include <thread>

size_t UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails with EINVAL when the kernel's mask outgrows cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<size_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}
