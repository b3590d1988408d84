#include "CForwardingClock.h"

#include <ManualClock.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A clock set while another thread reads the time: the reader goes over from the fallback's
// time to the set clock's, and back when it is taken away (the thread sanitizer's tree runs it).
TEST(ForwardingClockTest, SetAndTakenAwayWhileAnotherThreadReads)
{
    zirktest::ManualClock fallback(1000);
    zirktest::ManualClock given(7);
    CForwardingClock clock(fallback);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> seen{0};
    std::thread reader([&] {
        while (!stop)
            seen = clock.NowMs();
    });
    EXPECT_TRUE(zirktest::Eventually([&] { return seen == 1000; }));
    clock.Set(&given);
    EXPECT_TRUE(clock.IsSet());
    EXPECT_TRUE(zirktest::Eventually([&] { return seen == 7; }));
    clock.Set(nullptr);
    EXPECT_TRUE(zirktest::Eventually([&] { return seen == 1000; }));
    stop = true;
    reader.join();
}

} // namespace
