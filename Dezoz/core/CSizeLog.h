#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The trace-log line of a store that grows as long as a setting keeps it (the viewers' caches
// of rows for their cached exports): "<what>: <rows> rows, <bytes> bytes", at the first note
// and then at most once a period, so that a user's trace log shows where the memory of a long
// capture went.
//
// One thread at a time (the store's owner, under the store's lock).
class CSizeLog {
public:
    static constexpr uint64_t kPeriodMs = 60000;

    explicit CSizeLog(std::string what) : m_what(std::move(what)) {}

    // The store's size now; nowMs of a monotonic clock.
    void Note(size_t rows, size_t bytes, uint64_t nowMs);
    // The store was emptied: the next note logs at once.
    void Reset() { m_logged = false; }

    // Milliseconds of the steady clock, for the callers' nowMs.
    static uint64_t SteadyMs();

private:
    std::string m_what;
    bool m_logged = false;
    uint64_t m_lastMs = 0;
};
