#include "PlatformTypes.h"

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
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(t.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    st.wDay = static_cast<uint16_t>(t.tm_mday);
    st.wHour = static_cast<uint16_t>(t.tm_hour);
    st.wMinute = static_cast<uint16_t>(t.tm_min);
    st.wSecond = static_cast<uint16_t>(t.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return st;
}
