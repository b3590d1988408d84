#include "PlatformTypes.h"

#include "CSystemTime.h"

#include <ctime>

SYSTEMTIME GetLocalSystemTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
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
