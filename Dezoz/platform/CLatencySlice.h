#pragma once
#include <chrono>

// Asks the scheduler to run the calling thread in short slices. A thread that sleeps until
// the next step of a round trip (a link's reader, a capture waiting for its reply) then gets
// its CPU as it wakes, ahead of threads that would use their whole, longer slice, instead of
// after the running one's slice: on a busy machine that is most of a round trip. The thread's
// priority stays as it is and no privilege is needed. Linux 6.12 and later honour it; older
// kernels take the request and ignore it.
class CLatencySlice {
public:
    // The shortest slice the scheduler grants.
    static constexpr std::chrono::microseconds kShortest{100};

    // For the calling thread, when it runs under the normal policy; false when it runs
    // under another (real-time, idle) or the system refused.
    static bool Request(std::chrono::microseconds slice = kShortest);
    // The calling thread's slice as the scheduler states it; zero when it states none.
    static std::chrono::microseconds Current();
};
