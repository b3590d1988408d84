#include "CThreadPriority.h"

#include <algorithm>
#include <cstdint>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's struct sched_attr (its first version): the C library declares none.
struct SchedAttr {
    uint32_t size = sizeof(SchedAttr);
    uint32_t policy = 0;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0; // for the normal and batch classes: the time slice, 0 the default
    uint64_t deadline = 0;
    uint64_t period = 0;
};

// Thread id 0: the calling thread only, not the process.
bool Get(SchedAttr& attr)
{
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

bool Set(SchedAttr attr)
{
    attr.size = sizeof attr;
    attr.flags = 0;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace

bool CThreadPriority::SetCurrent(Role role)
{
    if (role != Role::bulk)
        return true;
    SchedAttr attr;
    if (!Get(attr))
        return false;
    if (attr.policy == SCHED_BATCH)
        return true;
    attr.policy = SCHED_BATCH;
    attr.nice = std::min(attr.nice + kBulkNiceStep, 19);
    attr.runtime = 0;
    return Set(attr);
}
