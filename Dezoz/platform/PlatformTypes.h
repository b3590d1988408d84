#pragma once
#include <cstdint>

// The calendar time record the stored formats carry: eight 16-bit fields.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Local time now, with milliseconds.
SYSTEMTIME GetLocalSystemTime();
// Local time as of the system clock's last tick: up to one tick (a few ms) behind, and cheap
// to read where a precise read is a system call.
SYSTEMTIME GetLocalTickTime();
