#include "CLatencySlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The kernel's sched_attr (its first version's size); the C library may lack a wrapper.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime; // the normal policy's slice, in ns
    uint64_t deadline;
    uint64_t period;
};

bool Get(SchedAttr& attr)
{
    attr = SchedAttr{};
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

} // namespace

bool CLatencySlice::Request(std::chrono::microseconds slice)
{
    SchedAttr attr;
    if (!Get(attr) || attr.policy != SCHED_OTHER)
        return false;
    // Everything else as it is: the nice value comes along.
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = static_cast<uint64_t>(std::chrono::nanoseconds(slice).count());
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

std::chrono::microseconds CLatencySlice::Current()
{
    SchedAttr attr;
    if (!Get(attr))
        return std::chrono::microseconds{0};
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(attr.runtime));
}
