#include "PlatformTypes.h"

#include "CSystemTime.h"

#include <ctime>

namespace {

SYSTEMTIME LocalTimeOf(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // Every message built takes the time; the local date and clock change once a second, so
    // each thread keeps the last second's (localtime_r takes a process-wide lock).
    thread_local time_t second = -1;
    thread_local tm t{};
    if (ts.tv_sec != second) {
        localtime_r(&ts.tv_sec, &t);
        second = ts.tv_sec;
    }
    return SystemTimeFromTm(t, static_cast<unsigned>(ts.tv_nsec / 1000000));
}

} // namespace

SYSTEMTIME GetLocalSystemTime()
{
    return LocalTimeOf(CLOCK_REALTIME);
}

SYSTEMTIME GetLocalTickTime()
{
    return LocalTimeOf(CLOCK_REALTIME_COARSE);
}
