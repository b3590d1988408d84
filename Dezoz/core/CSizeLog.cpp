/*
 * Limits a store's size line to one per period: after a first note at 5000 ms, one at 64999 is
 * dropped and one at 65000 logs.
 */
#include "CSizeLog.h"

#include "CLog.h"

#include <chrono>

void CSizeLog::Note(size_t rows, size_t bytes, uint64_t nowMs)
{
    if (m_logged && nowMs - m_lastMs < kPeriodMs)
        return;
    m_logged = true;
    m_lastMs = nowMs;
    ZLOG_NOTICE("%s: %zu rows, %zu bytes", m_what.c_str(), rows, bytes);
}

uint64_t CSizeLog::SteadyMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
